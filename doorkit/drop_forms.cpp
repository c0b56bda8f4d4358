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

// DORINFO1.DEF: 12 or 13 lines; the port COM0 to COM9 on 4, a speed line on 5, graphics
// 0, 1 or 2 on 10, then the security level and the minutes.
bool DorInfoForm(const std::vector<std::string>& l) {
  if (l.size() < 12 || l.size() > 13) return false;
  const std::string port = Upper(l[3]);
  const std::string speed = Upper(l[4]);
  return port.size() == 4 && port.rfind("COM", 0) == 0 && Digits(port.substr(3)) &&
         (Digits(speed) || speed.find(" BAUD") != std::string::npos) &&
         (l[9] == "0" || l[9] == "1" || l[9] == "2") && Digits(l[10]) && Digits(l[11]);
}

// CHAIN.TXT: 31 lines and more; the user's number, the age, the screen's columns and rows,
// the security level, ANSI and remote as 0 or 1, the seconds left.
bool ChainForm(const std::vector<std::string>& l) {
  const auto flag = [](const std::string& text) { return text == "0" || text == "1"; };
  const std::string seconds = l.size() > 15 ? l[15].substr(0, l[15].find('.')) : std::string();
  return l.size() >= 31 && Digits(l[0]) && Digits(l[4]) && Digits(l[8]) && Digits(l[9]) &&
         Digits(l[10]) && flag(l[13]) && flag(l[14]) && Digits(seconds);
}

bool HasForm(DropKind kind, const std::vector<std::string>& lines) {
  switch (kind) {
    case DropKind::kDoor32Sys:
      return Door32Form(lines);
    case DropKind::kDoorSys:
      return DoorSysForm(lines);
    case DropKind::kCallInfo:
      return CallInfoForm(lines);
    case DropKind::kSpitfire:
      return SfDoorsForm(lines);
    case DropKind::kDorInfo:
      return DorInfoForm(lines);
    case DropKind::kChain:
      return ChainForm(lines);
    case DropKind::kNone:
    case DropKind::kLocal:
      return false;
  }
  return false;
}

}  // namespace

std::vector<DropKind> DropFormsOf(const std::vector<std::string>& lines) {
  std::vector<DropKind> kinds;
  for (DropKind kind : kDropKinds)
    if (HasForm(kind, lines)) kinds.push_back(kind);
  return kinds;
}

DropKind DropFormOf(const std::vector<std::string>& lines) {
  const std::vector<DropKind> kinds = DropFormsOf(lines);
  return kinds.empty() ? DropKind::kNone : kinds.front();
}

}  // namespace doorkit
