#pragma once
// The caller's line as a stack: the descriptor at the bottom (standard input and output or
// a serial device), then the filters that each do one thing to the byte stream, then the
// UART on top. Every filter of the caller's line is put in place here and only here.

#include <memory>

#include "platform/charset_line.h"
#include "platform/line.h"

namespace platform {

// The stack over descriptor for a caller of charset. A CP437 caller's line has no charset
// filter: its bytes pass exactly as the descriptor carries them.
std::unique_ptr<Line> StackCallerLine(std::unique_ptr<Line> descriptor, Charset charset);

}  // namespace platform
