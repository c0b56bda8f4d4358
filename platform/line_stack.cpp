/*
 * Moves ownership inward: the returned pointer is the outermost line, the descriptor itself for
 * CP437.
 */
#include "platform/line_stack.h"

namespace platform {

std::unique_ptr<Line> StackCallerLine(std::unique_ptr<Line> descriptor, Charset charset) {
  std::unique_ptr<Line> line = std::move(descriptor);
  if (charset != Charset::kCp437) line = std::make_unique<CharsetLine>(std::move(line), charset);
  return line;
}

}  // namespace platform
