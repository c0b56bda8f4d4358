#pragma once
// The window into a line's output buffer that the UART may store bytes in (see
// FastPathReplies::SendInto), for a line whose Send appends to an FdOutput and writes it out
// once it holds buffer_size bytes. Shared by the lines that work so (standard input and
// output, a serial device).

#include <algorithm>
#include <cstddef>

#include "host/fd_output.h"

namespace lines {

// The end of the window: a byte stored below it leaves Send nothing to do (the buffer
// neither grows nor reaches buffer_size). No room at all while the line is not open, so
// that every byte then goes through Send, which drops it.
inline char* SendWindowEnd(host::FdOutput& output, std::size_t buffer_size, bool open) {
  char* tail = *output.TailSlot();
  if (!open) return tail;
  const std::size_t size = output.Size();
  const std::size_t room = size + 1 < buffer_size ? buffer_size - 1 - size : 0;
  return tail + std::min(room, output.Spare());
}

}  // namespace lines
