#pragma once
// The stack of a COM port's line: a descriptor at the bottom (the door's standard input and
// output, a serial device the door opens, or a descriptor inherited from the board), then
// the filters the bottom needs (telnet on a raw socket), then the caller's charset (CP437
// to UTF-8 and back), then the UART. Every way of building a line goes through
// MakeLineStack, so a new filter is added in one place.

#include <memory>
#include <string>

#include "lines/charset_line.h"
#include "lines/line.h"
#include "lines/telnet_line.h"

namespace lines {

struct LineSpec {
  enum class Bottom {
    kStdio,            // standard input and output
    kDevicePath,       // a serial device the door opens at path
    kInheritedSocket,  // the board's telnet socket at fd
    kInheritedDevice,  // the board's open serial device at fd
  };
  Bottom bottom = Bottom::kStdio;
  std::string path;
  int fd = -1;
  // For the board's socket: whether the telnet filter stands over it. Off for a socket
  // whose peer speaks no telnet (a bridge, an SSH passthrough): the bytes pass as they are.
  bool telnet = true;

  // True when the caller is not on the door's standard input and output, which are then
  // left to the sysop's console.
  bool CallerElsewhere() const;
  bool operator==(const LineSpec&) const = default;
};

// The line for that wiring, for a caller of charset; throws DoorError when a device cannot be
// opened or set up.
std::unique_ptr<Line> MakeLineStack(const LineSpec& wiring, Charset charset = Charset::kCp437);

// The filters over a bottom line that belong to no particular bottom: the charset filter,
// left out for CP437, so that a CP437 caller's bytes pass exactly as the bottom carries them.
std::unique_ptr<Line> StackCallerLine(std::unique_ptr<Line> bottom, Charset charset);

// The telnet filter in the stack whose top is line, or nullptr when it has none.
TelnetLine* TelnetLineIn(Line* line);

}  // namespace lines
