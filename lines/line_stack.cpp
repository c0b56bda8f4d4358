#include "lines/line_stack.h"

#include "lines/device_line.h"
#include "lines/stdio_line.h"
#include "lines/telnet_line.h"

namespace lines {

bool LineSpec::CallerElsewhere() const {
  switch (bottom) {
    case Bottom::kStdio:
      return false;
    case Bottom::kDevicePath:
      return true;
    case Bottom::kInheritedSocket:
    case Bottom::kInheritedDevice:
      // A board may hand over standard input or output itself as the caller's descriptor.
      return fd > 2;
  }
  return false;
}

namespace {

// The descriptor of a line's wiring with the filters that descriptor needs.
std::unique_ptr<Line> MakeBottom(const LineSpec& wiring) {
  switch (wiring.bottom) {
    case LineSpec::Bottom::kStdio:
      return std::make_unique<StdioLine>(0, 1);
    case LineSpec::Bottom::kDevicePath:
      return std::make_unique<DeviceLine>(wiring.path);
    case LineSpec::Bottom::kInheritedSocket:
      // The socket works like standard input and output on one descriptor; the board left
      // the telnet protocol on it to the door, unless the sysop says it carries none.
      if (!wiring.telnet) return std::make_unique<StdioLine>(wiring.fd, wiring.fd);
      return std::make_unique<TelnetLine>(std::make_unique<StdioLine>(wiring.fd, wiring.fd));
    case LineSpec::Bottom::kInheritedDevice:
      return std::make_unique<DeviceLine>(DeviceLine::Inherited{wiring.fd});
  }
  return std::make_unique<StdioLine>(0, 1);
}

}  // namespace

std::unique_ptr<Line> MakeLineStack(const LineSpec& wiring, Charset charset) {
  return StackCallerLine(MakeBottom(wiring), charset);
}

std::unique_ptr<Line> StackCallerLine(std::unique_ptr<Line> bottom, Charset charset) {
  if (charset == Charset::kCp437) return bottom;
  return std::make_unique<CharsetLine>(std::move(bottom), charset);
}

TelnetLine* TelnetLineIn(Line* line) {
  while (line != nullptr) {
    if (auto* telnet = dynamic_cast<TelnetLine*>(line)) return telnet;
    auto* filter = dynamic_cast<FilterLine*>(line);
    line = filter != nullptr ? &filter->lower() : nullptr;
  }
  return nullptr;
}

}  // namespace lines
