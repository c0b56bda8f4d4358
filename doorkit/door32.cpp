// DOOR32.SYS, the drop file of today's boards, and the line a remote call is played on: the
// descriptor DOOR32.SYS hands over, standard input and output (--stdio or COMnLINE=STDIO)
// or a configured serial device.

#include <climits>
#include <cstdlib>

#include "doorkit/startup.h"
#include "doorkit/text.h"
#include "lines/inherited_handle.h"

namespace doorkit {

namespace {

// The number a line holds when it is nothing but decimal digits, below INT_MAX; else -1.
int WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return value > INT_MAX ? -1 : static_cast<int>(value);
}

}  // namespace

void StartUp::ParseDoor32Sys(DropTable& table) {
  const DropTable raw = table;
  auto line = [&raw](int k) -> const std::string& { return raw(1, k); };
  // Line 1: 0 local, 1 serial, 2 telnet; line 2: the descriptor of a serial or telnet call.
  // Without the caller's name or the minutes left there is no call to play.
  if (line(6).empty() && line(7).empty()) RefuseNotFound("no caller's name on line 6 or 7");
  if (line(9).empty()) RefuseNotFound("no minutes left on line 9");
  const int comm_type = WholeNumber(line(1));
  if (comm_type < 0 || comm_type > 2) RefuseDropFile("Line 1 is not a comm type of 0, 1 or 2");
  if (comm_type != 0 && !stdio_) {
    const int handle = WholeNumber(line(2));
    if (handle < 0) RefuseDropFile("Line 2 is not a descriptor number");
    const bool socket = comm_type == 2;
    const std::string why = platform::CheckInheritedHandle(
        handle, socket ? platform::HandleKind::kSocket : platform::HandleKind::kSerialDevice);
    // A board that names a descriptor it did not hand over runs the door on standard input
    // and output.
    if (!why.empty())
      RefuseDropFile("Handle " + line(2) + " " + why +
                     "; for a caller on standard input and output start the door with --stdio");
    door32_line_.bottom = socket ? platform::LineSpec::Bottom::kInheritedSocket
                                 : platform::LineSpec::Bottom::kInheritedDevice;
    door32_line_.fd = handle;
    door32_line_.telnet = TelnetOnSocket();
    inherited_line_ = true;
    NoteCallerLine(door32_line_);
  }

  table(0, 2) = "DOOR32.SYS BBS";
  table(1, 7) = line(9);
  // The door's COM1 is wired to the caller's descriptor; the file names no port.
  table(1, 6) = comm_type == 0 ? "0" : "1";
  // The real name, or the handle when the board leaves the real name out.
  table(1, 1) = line(6).empty() ? line(7) : line(6);
  table(1, 10) = Val(line(10)) >= 1 ? "TRUE" : "FALSE";
  table(1, 5) = comm_type == 0 && !stdio_ ? "0" : line(3);
  table(1, 20) = line(3);
  table(1, 11) = line(8);
  // The node, where DOOR.SYS keeps it (line 4).
  table(1, 4) = line(11);
  table(1, 2) = table(1, 1);
  if (session_.settings.caller_names == CallerNames::kAlias && !line(7).empty())
    table(1, 2) = line(7);
}

void StartUp::RefuseDropFile(const std::string& reason) {
  session_.MessageText = drop_file_typed_ + " <=- " + WithDropForm(reason) + Stamp();
  Refuse(10, 71);
}

platform::LineSpec StartUp::CallerLine(int port) const {
  platform::LineSpec wiring;
  if (stdio_) return wiring;
  if (inherited_line_) return door32_line_;
  const std::string setting = Trim(session_.settings.com_line[port - 1]);
  if (!setting.empty() && Upper(setting) != "STDIO") {
    wiring.bottom = platform::LineSpec::Bottom::kDevicePath;
    wiring.path = setting;
  }
  return wiring;
}

}  // namespace doorkit
