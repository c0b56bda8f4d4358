#include "doorkit/drop_forms.h"

#include "doorkit/text.h"

namespace doorkit {

namespace {

bool Digits(const std::string& text) {
  return !text.empty() && text.size() <= 10 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// DOOR32.SYS: eleven lines; the comm type 0, 1 or 2, the descriptor and the rate, then the
// user's record number, names, security level, minutes left, emulation and node.
bool Door32Form(const std::vector<std::string>& l) {
  return l.size() >= 9 && l.size() <= 13 && (l[0] == "0" || l[0] == "1" || l[0] == "2") &&
         Digits(l[1]) && Digits(l[2]) && Digits(l[4]) && Digits(l[7]) && Digits(l[8]);
}

// DOOR.SYS: 20 lines and more; the port ("COM1:", "COM0:" for a local call) and the rate.
bool DoorSysForm(const std::vector<std::string>& l) {
  return l.size() >= 20 && Upper(l[0]).rfind("COM", 0) == 0 && Digits(l[1]);
}

// CALLINFO.BBS: about 30 lines; the name, a rate code 0 to 5, and LOCAL or REMOTE on 28.
bool CallInfoForm(const std::vector<std::string>& l) {
  return l.size() >= 28 && !l[0].empty() && l[1].size() == 1 && l[1][0] >= '0' && l[1][0] <= '5' &&
         (Upper(l[27]) == "LOCAL" || Upper(l[27]) == "REMOTE");
}

// SFDOORS.DAT: the user's number, names, then the rate, the port and the minutes on 5 to 7.
bool SfDoorsForm(const std::vector<std::string>& l) {
  return l.size() >= 7 && Digits(l[0]) && !l[1].empty() && Digits(l[4]) && Digits(l[5]) &&
         Digits(l[6]);
}

}  // namespace

DropKind DropFormOf(const std::vector<std::string>& lines) {
  if (Door32Form(lines)) return DropKind::kDoor32Sys;
  if (DoorSysForm(lines)) return DropKind::kDoorSys;
  if (CallInfoForm(lines)) return DropKind::kCallInfo;
  if (SfDoorsForm(lines)) return DropKind::kSpitfire;
  return DropKind::kNone;
}

}  // namespace doorkit
