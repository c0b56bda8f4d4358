#include "doorkit/drop_readers.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "doorkit/text.h"

namespace doorkit {

namespace {

// Line k (1 for the first); a line the file does not have reads as empty.
class Lines {
 public:
  explicit Lines(const std::vector<std::string>& lines) : lines_(lines) {}
  const std::string& operator()(std::size_t k) const {
    static const std::string kNone;
    return k >= 1 && k <= lines_.size() ? lines_[k - 1] : kNone;
  }

 private:
  const std::vector<std::string>& lines_;
};

// The port a text names as a number ("2" or "2.0"), rounded as the driver's numbers are.
int PortNumber(const std::string& text) { return RoundHalfEven(Val(text)); }

// One line a call cannot do without, and what it holds.
struct NeededLine {
  std::size_t number;
  const char* what;
};

// The refusal naming the first needed line that is empty or missing; none when all stand.
DropRefusal FirstMissing(const Lines& line, std::initializer_list<NeededLine> needed) {
  for (const NeededLine& n : needed)
    if (line(n.number).empty())
      return {DropRefusal::Shown::kNotFound,
              std::string("no ") + n.what + " on line " + std::to_string(n.number)};
  return {};
}

// The leading digits of a speed line ("38400 BAUD,N,8,1" gives "38400"); "0" for none.
std::string SpeedOf(const std::string& text) {
  const std::size_t end = text.find_first_not_of("0123456789");
  std::string digits = text.substr(0, end);
  return Val(digits) == 0 ? std::string("0") : digits;
}

}  // namespace

int WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return value > INT_MAX ? -1 : static_cast<int>(value);
}

DropCaller ReadSfDoors(const std::vector<std::string>& lines) {
  const Lines line(lines);
  DropCaller caller;
  caller.kind = DropKind::kSpitfire;
  caller.name = line(2);
  caller.line_rate = line(5);
  caller.port = PortNumber(line(6));
  caller.minutes = Val(line(7));
  caller.ansi = line(10) == "TRUE";
  caller.security = line(11);
  caller.locked_rate = Val(line(20));
  return caller;
}

DropCaller ReadCallInfo(const std::vector<std::string>& lines) {
  const Lines line(lines);
  DropCaller caller;
  caller.kind = DropKind::kCallInfo;
  caller.minutes = Val(line(5));
  // A speed code out of range leaves the speed where SFDOORS.DAT keeps it (line 5).
  caller.line_rate = line(5);
  caller.locked_rate = Val(line(20));
  if (line(28) == "LOCAL") {
    caller.line_rate = "0";
  } else {
    static constexpr const char* kSpeeds[] = {"2400", "300", "1200", "9600", "19200", "0"};
    const double code = Val(line(2));
    for (int i = 0; i < 6; ++i)
      if (code == i) caller.line_rate = kSpeeds[i];
    if (Val(line(31)) >= Val(caller.line_rate)) caller.locked_rate = Val(line(31));
  }
  caller.ansi = line(6).rfind("CO", 0) == 0;
  caller.security = line(4);
  caller.port = line(29).empty() ? 0 : PortNumber(line(29).substr(line(29).size() - 1));
  caller.name = line(1);
  return caller;
}

DropCaller ReadDoorSys(const std::vector<std::string>& lines) {
  const Lines line(lines);
  DropCaller caller;
  caller.kind = DropKind::kDoorSys;
  caller.minutes = Val(line(19));
  // "COM1:", "com1:" and "Com1" all name COM1.
  const std::size_t com = Upper(line(1)).find("COM");
  caller.port = com == std::string::npos ? 0 : PortNumber(line(1).substr(com + 3, 1));
  caller.name = line(10);
  caller.alias = line(36);
  caller.ansi = line(20).rfind("GR", 0) == 0;
  caller.locked_rate = Val(line(5)) >= Val(line(2)) ? Val(line(5)) : Val(line(20));
  caller.line_rate = line(2);
  caller.security = line(15);
  caller.node = line(4);
  return caller;
}

DropCaller ReadDoor32Sys(const std::vector<std::string>& lines, bool stdio) {
  const Lines line(lines);
  DropCaller caller;
  caller.kind = DropKind::kDoor32Sys;
  // Without the caller's name or the minutes left there is no call to play.
  if (line(6).empty() && line(7).empty()) {
    caller.refusal = {DropRefusal::Shown::kNotFound, "no caller's name on line 6 or 7"};
    return caller;
  }
  if (line(9).empty()) {
    caller.refusal = {DropRefusal::Shown::kNotFound, "no minutes left on line 9"};
    return caller;
  }
  // Line 1: 0 local, 1 serial, 2 telnet; line 2: the descriptor of a serial or telnet call.
  caller.comm_type = WholeNumber(line(1));
  if (caller.comm_type < 0 || caller.comm_type > 2) {
    caller.refusal = {DropRefusal::Shown::kUnusable, "Line 1 is not a comm type of 0, 1 or 2"};
    return caller;
  }
  caller.handle = line(2);
  caller.minutes = Val(line(9));
  // The door's COM1 is wired to the caller's descriptor; the file names no port.
  caller.port = caller.comm_type == 0 ? 0 : 1;
  // The real name, or the handle when the board leaves the real name out.
  caller.name = line(6).empty() ? line(7) : line(6);
  caller.alias = line(7);
  caller.ansi = Val(line(10)) >= 1;
  caller.line_rate = caller.comm_type == 0 && !stdio ? "0" : line(3);
  caller.locked_rate = Val(line(3));
  caller.security = line(8);
  caller.node = line(11);
  return caller;
}

DropCaller ReadDorInfo(const std::vector<std::string>& lines, const std::string& node) {
  const Lines line(lines);
  DropCaller caller;
  caller.kind = DropKind::kDorInfo;
  caller.refusal = FirstMissing(line, {{4, "COM port"},
                                       {5, "speed"},
                                       {7, "caller's name"},
                                       {10, "graphics"},
                                       {11, "security level"},
                                       {12, "minutes left"}});
  if (caller.refusal.shown != DropRefusal::Shown::kNone) return caller;
  caller.name = Trim(line(7) + " " + line(8));
  // "COM0" is a local call, as is a speed of 0; COM1 to COM4 name the port.
  const std::string port = Upper(line(4));
  caller.port = port.rfind("COM", 0) == 0 ? PortNumber(port.substr(3)) : 0;
  caller.line_rate = port == "COM0" ? std::string("0") : SpeedOf(line(5));
  caller.ansi = Val(line(10)) >= 1;
  caller.security = line(11);
  caller.minutes = Val(line(12));
  caller.node = node;
  return caller;
}

DropCaller ReadChainTxt(const std::vector<std::string>& lines) {
  const Lines line(lines);
  DropCaller caller;
  caller.kind = DropKind::kChain;
  if (line(2).empty() && line(3).empty()) {
    caller.refusal = {DropRefusal::Shown::kNotFound, "no caller's name on line 2 or 3"};
    return caller;
  }
  caller.refusal = FirstMissing(line, {{11, "security level"},
                                       {14, "ANSI"},
                                       {15, "remote or local"},
                                       {16, "seconds left"},
                                       {20, "speed"},
                                       {21, "COM port"}});
  if (caller.refusal.shown != DropRefusal::Shown::kNone) return caller;
  caller.alias = line(2);
  // The real name, or the alias when the board leaves the real name out.
  caller.name = line(3).empty() ? line(2) : line(3);
  caller.security = line(11);
  caller.ansi = Val(line(14)) >= 1;
  // Whole minutes of the seconds left, as the other kinds give them.
  caller.minutes = std::floor(Val(line(16)) / 60);
  // A local call: line 15 is 0, or the speed is 0 (some boards write "KB").
  const bool local = line(15) == "0" || Val(line(20)) == 0;
  caller.line_rate = local ? std::string("0") : line(20);
  caller.port = PortNumber(line(21));
  caller.locked_rate = Val(line(31));
  caller.node = line(32);
  return caller;
}

std::string DorInfoNode(const std::string& path) {
  for (std::size_t at = path.find("DORINFO"); at != std::string::npos;
       at = path.find("DORINFO", at + 1)) {
    const std::size_t digits = at + 7;
    const std::size_t end = path.find_first_not_of("0123456789", digits);
    if (end != std::string::npos && end > digits && path.compare(end, 4, ".DEF") == 0)
      return path.substr(digits, end - digits);
  }
  return {};
}

}  // namespace doorkit
