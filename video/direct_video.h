#pragma once
// Direct video: a text with one colour attribute written straight into the local text
// screen at a row and column, without moving the cursor, without scrolling and without
// sending anything to the caller.

#include <cstdint>
#include <string_view>

#include "pc/text_screen.h"

namespace video {

// What the display adapter answers to the video-mode, font and EGA questions.
struct AdapterInfo {
  int mode;          // current video mode; 7 is monochrome
  int columns;       // text columns of the mode
  int rows;          // text rows, from the font query
  int page;          // displayed page
  bool ega_present;  // an EGA or VGA BIOS answered; without one a CGA needs retrace waits
};

// The local screen's answer: colour text mode 3, 80 x 25, page 0, EGA/VGA present. The
// screen model has no snow, so no write ever waits for a retrace.
AdapterInfo QueryAdapter();

class DirectVideo {
 public:
  explicit DirectVideo(pc::TextScreen& screen) : screen_(screen) {}

  // Rows and columns from 1; 0, negative and too-large values land on the last row or
  // column. The text runs on into the next row past the last column; cells past the last
  // one of the screen are dropped. The cursor and the current colours are not touched.
  void FastPrint(int row, int column, std::string_view text, int attribute);

 private:
  pc::TextScreen& screen_;
};

}  // namespace video
