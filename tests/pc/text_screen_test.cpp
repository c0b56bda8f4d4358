#include "pc/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

std::string Trimmed(const TextScreen& screen, int row) {
  std::string text = screen.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(TextScreenTest, WritingWrapsAtColumn80AndKeepsTheCursorInside) {
  TextScreen screen;
  screen.Write(std::string(80, 'a'));
  // A full line does not move on until the next character arrives.
  EXPECT_EQ(screen.CursorRow(), 1);
  screen.Write("bc");
  EXPECT_EQ(Trimmed(screen, 1), std::string(80, 'a'));
  EXPECT_EQ(Trimmed(screen, 2), "bc");
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorColumn(), 3);

  screen.Write("\rd\ne\x07");
  EXPECT_EQ(Trimmed(screen, 3), "d");
  EXPECT_EQ(Trimmed(screen, 4), "e");  // BEL shows nothing
  EXPECT_EQ(screen.CursorColumn(), 2);
}

TEST(TextScreenTest, RunsOfGlyphsStopAtControlsAndTheRowsEnd) {
  struct Case {
    int column;  // where the write starts, on row 1
    const char* text;
    const char* row1;  // from column 75
    const char* row2;
    const char* row3;
    int cursor_row, cursor_column;
  };
  const Case cases[] = {
      {75, "abcdefg", "abcdef", "g", "", 2, 2},    // wraps after column 80
      {75, "abcdef\rg", "abcdef", "g", "", 2, 2},  // a full row's CR is one line end
      {78, "a\abc\nd", "   abc", "d", "", 2, 2},   // BEL inside a run shows nothing
      {75, "ab\ncd\r\nef", "ab", "cd", "", 4, 3},  // every CR and LF ends the line
      {80, "xy", "     x", "y", "", 2, 2},
      {80, "x\a\ry", "     x", "y", "", 2, 2},  // BEL past a full row does not wrap it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextScreen screen;
    screen.SetColour(14, 1);
    screen.MoveCursor(1, c.column);
    screen.Write(c.text);
    const std::string row1 = Trimmed(screen, 1);
    EXPECT_EQ(row1.size() > 74 ? row1.substr(74) : "", c.row1);
    EXPECT_EQ(Trimmed(screen, 2), c.row2);
    EXPECT_EQ(Trimmed(screen, 3), c.row3);
    EXPECT_EQ(screen.CursorRow(), c.cursor_row);
    EXPECT_EQ(screen.CursorColumn(), c.cursor_column);
    for (int row = 1; row <= 4; ++row)
      for (int column = 1; column <= TextScreen::kColumns; ++column)
        if (screen.At(row, column).ch != ' ') {
          EXPECT_EQ(screen.At(row, column).attr, 0x1E);
        }
  }
}

TEST(TextScreenTest, ScrollingMovesOnlyTheWindowAndFillsInTheCurrentColour) {
  TextScreen screen;
  screen.PutCell(24, 1, Cell{'S', 0x1F});  // a status row below the window
  screen.SetWindow(1, 23);
  for (int i = 1; i <= 23; ++i) {
    screen.Write("line ");
    screen.Write(std::to_string(i));
    if (i < 23) screen.NewLine();
  }
  screen.SetColour(15, 1);
  screen.NewLine();  // at the window's bottom: scrolls once

  EXPECT_EQ(Trimmed(screen, 1), "line 2");
  EXPECT_EQ(Trimmed(screen, 22), "line 23");
  EXPECT_EQ(screen.At(23, 40), (Cell{' ', 0x1F}));
  EXPECT_EQ(screen.At(24, 1), (Cell{'S', 0x1F}));
  EXPECT_EQ(screen.CursorRow(), 23);

  // Wrapping at the bottom right scrolls as well, and never writes below the window.
  screen.MoveCursor(23, 80);
  screen.Write("xy");
  EXPECT_EQ(screen.At(22, 80).ch, 'x');
  EXPECT_EQ(Trimmed(screen, 23), "y");
  EXPECT_EQ(screen.At(24, 1).ch, 'S');
}

TEST(TextScreenTest, ClearingTheWindowLeavesTheRowsOutsideIt) {
  TextScreen screen;
  screen.Write("top");
  screen.PutCell(25, 80, Cell{'Z', 0x70});
  screen.SetWindow(1, 23);
  screen.MoveCursor(10, 10);
  screen.SetColour(0, 0);
  screen.ClearWindow();
  EXPECT_EQ(Trimmed(screen, 1), "");
  EXPECT_EQ(screen.At(1, 1), (Cell{' ', 0x00}));
  EXPECT_EQ(screen.At(25, 80).ch, 'Z');
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);

  screen.SetColour(7, 0);
  screen.ClearAll();
  EXPECT_EQ(screen.At(25, 80), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.WindowBottom(), 23);
}

TEST(TextScreenTest, DirectCellsMoveNothingAndIgnoreCellsOffTheScreen) {
  TextScreen screen;
  screen.MoveCursor(5, 6);
  std::uint64_t before = screen.Generation();
  screen.PutCell(24, 3, Cell{'Q', 0x4E});
  for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-5, -5}})
    screen.PutCell(row, column, Cell{'!', 0x07});
  EXPECT_EQ(screen.At(24, 3), (Cell{'Q', 0x4E}));
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorColumn(), 6);
  EXPECT_GT(screen.Generation(), before);
  for (int row = 1; row <= TextScreen::kRows; ++row)
    EXPECT_EQ(screen.RowText(row).find('!'), std::string::npos) << "row " << row;
}

TEST(TextScreenTest, ColourPairsFormThePcAttribute) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {15, 0, 0x0F},   // white on black
      {14, 1, 0x1E},   // yellow on blue
      {27, 0, 0x8B},   // light cyan, blinking
      {15, 15, 0x7F},  // background 15 shows as 7
      {1, 8, 0x01},    // background 8 shows as black
      {0, 7, 0x70},
  };
  TextScreen screen;
  for (const Case& c : cases) {
    screen.SetColour(c.fg, c.bg);
    EXPECT_EQ(screen.Attribute(), c.attr) << c.fg << "," << c.bg;
    screen.Write("x");
    EXPECT_EQ(screen.At(screen.CursorRow(), screen.CursorColumn() - 1).attr, c.attr);
  }
}

}  // namespace
}  // namespace pc
