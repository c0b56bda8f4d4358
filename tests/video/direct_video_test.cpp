// Direct video: where FastPrint puts a text, with which attribute, and what it leaves alone.

#include "video/direct_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/text_screen.h"

namespace {

using pc::Cell;
using pc::TextScreen;

TEST(FastPrint, PlacesAndClipsAsTheScreenDoes) {
  struct Placed {
    int row, column;
    char ch;
  };
  struct Case {
    const char* name;
    int row, column;
    std::string text;
    std::vector<Placed> cells;  // every cell written, nothing else
  };
  const std::vector<Case> cases = {
      {"time field", 24, 76, "  29", {{24, 76, ' '}, {24, 77, ' '}, {24, 78, '2'}, {24, 79, '9'}}},
      {"row 0 is the last row", 0, 5, "ab", {{25, 5, 'a'}, {25, 6, 'b'}}},
      {"column 0 is the last column", 3, 0, "a", {{3, 80, 'a'}}},
      {"negative values", -1, -300, "a", {{25, 80, 'a'}}},
      {"too large", 26, 81, "a", {{25, 80, 'a'}}},
      {"far too large", 257, 1000, "a", {{25, 80, 'a'}}},
      {"runs on into the next row",
       1,
       79,
       "abcd",
       {{1, 79, 'a'}, {1, 80, 'b'}, {2, 1, 'c'}, {2, 2, 'd'}}},
      {"past the last cell dropped", 25, 79, "abcd", {{25, 79, 'a'}, {25, 80, 'b'}}},
      {"empty text", 10, 10, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    screen.SetWindow(1, 23);
    screen.MoveCursor(7, 9);
    screen.SetColour(14, 1);
    video::DirectVideo video(screen);
    video.FastPrint(c.row, c.column, c.text, 0x14F);  // only the low byte counts

    TextScreen untouched;
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      for (int col = 1; col <= TextScreen::kColumns; ++col) {
        Cell expected = untouched.At(r, col);
        for (const Placed& p : c.cells)
          if (p.row == r && p.column == col) expected = Cell{static_cast<std::uint8_t>(p.ch), 0x4F};
        ASSERT_EQ(screen.At(r, col), expected) << r << "," << col;
      }
    }
    EXPECT_EQ(screen.CursorRow(), 7);
    EXPECT_EQ(screen.CursorColumn(), 9);
    EXPECT_EQ(screen.Attribute(), pc::MakeAttribute(14, 1));
  }
}

TEST(FastPrint, WritesEveryByteAsAGlyph) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  TextScreen screen;
  video::DirectVideo video(screen);
  video.FastPrint(1, 1, every_byte, 0x87);
  // The 256 bytes fill three rows and 16 cells of the fourth: byte 255 belongs at row 1 + 3,
  // column 1 + 15. A byte such as 10 or 13 taken as a control would shift all that follow.
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(screen.At(1 + b / 80, 1 + b % 80), (Cell{static_cast<std::uint8_t>(b), 0x87}));
  }
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

}  // namespace
