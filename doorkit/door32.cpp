// The line a remote call is played on: the descriptor DOOR32.SYS hands over, standard input
// and output (--stdio or COMnLINE=STDIO) or a configured serial device.

#include "doorkit/drop_readers.h"
#include "doorkit/startup.h"
#include "doorkit/text.h"
#include "lines/inherited_handle.h"

namespace doorkit {

void StartUp::TakeDoor32Line(const DropCaller& read) {
  const int handle = WholeNumber(read.handle);
  if (handle < 0) RefuseDropFile("Line 2 is not a descriptor number");
  const bool socket = read.comm_type == 2;
  const std::string why = lines::CheckInheritedHandle(
      handle, socket ? lines::HandleKind::kSocket : lines::HandleKind::kSerialDevice);
  // A board that names a descriptor it did not hand over runs the door on standard input
  // and output.
  if (!why.empty())
    RefuseDropFile("Handle " + read.handle + " " + why +
                   "; for a caller on standard input and output start the door with --stdio");
  door32_line_.bottom = socket ? lines::LineSpec::Bottom::kInheritedSocket
                               : lines::LineSpec::Bottom::kInheritedDevice;
  door32_line_.fd = handle;
  door32_line_.telnet = TelnetOnSocket();
  inherited_line_ = true;
  NoteCallerLine(door32_line_);
}

void StartUp::RefuseDropFile(const std::string& reason) {
  session_.MessageText = drop_file_typed_ + " <=- " + WithDropForm(reason) + Stamp();
  Refuse(10, 71);
}

lines::LineSpec StartUp::CallerLine(int port) const {
  lines::LineSpec wiring;
  if (stdio_) return wiring;
  if (inherited_line_) return door32_line_;
  const std::string setting = Trim(session_.settings.com_line[port - 1]);
  if (!setting.empty() && Upper(setting) != "STDIO") {
    wiring.bottom = lines::LineSpec::Bottom::kDevicePath;
    wiring.path = setting;
  }
  return wiring;
}

}  // namespace doorkit
