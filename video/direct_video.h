#pragma once
// Direct video: a text with one colour attribute written straight into the local text
// screen at a row and column, without moving the cursor, without scrolling and without
// sending anything to the caller.

#include <cstdint>
#include <string_view>

#include "platform/text_screen.h"

namespace video {

class DirectVideo {
 public:
  explicit DirectVideo(platform::TextScreen& screen) : screen_(screen) {}

  // Rows and columns from 1; 0, negative and too-large values land on the last row or
  // column. The text runs on into the next row past the last column.
  void FastPrint(int row, int column, std::string_view text, int attribute);

 private:
  platform::TextScreen& screen_;
};

}  // namespace video
