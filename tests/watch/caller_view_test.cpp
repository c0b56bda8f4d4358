#include "watch/caller_view.h"

#include <gtest/gtest.h>

#include <string>

namespace watch {
namespace {

TEST(CallerView, AnsiColoursBecomeThePcsAttributes) {
  const struct {
    std::uint8_t ansi;
    std::uint8_t pc;
  } kCases[] = {
      {0x07, 0x07},  // grey on black
      {0x01, 0x04},  // red
      {0x04, 0x01},  // blue
      {0x0B, 0x0E},  // bold yellow: bright yellow
      {0x36, 0x63},  // cyan on yellow: cyan on brown
      {0xC7, 0x97},  // blinking grey on blue
      {0x1F, 0x4F},  // bold white on red
  };
  for (const auto& c : kCases) EXPECT_EQ(PcAttribute(c.ansi), c.pc) << int(c.ansi);
}

// The caller's rows 1 to 23 over the local screen, whose status rows stay; a cell the
// model cannot know keeps the local one.
TEST(CallerView, RowsOneTo23AreTheCallersAndTheStatusRowsTheLocalOnes) {
  platform::TextScreen local;
  for (int row = 1; row <= 25; ++row) local.PutCell(row, 1, platform::Cell{'L', 0x1F});
  CallerView view;
  EXPECT_EQ(view.Compose(local).At(1, 1), (platform::Cell{'L', 0x1F}));  // nothing sent yet

  // A line end before the text remotely, a sequence split between two sends, a glyph in
  // bold red, and 26 lines that scroll the caller's whole screen twice.
  view.Follow("\x1b[2J\x1b[H\x1b[1;3");
  view.Follow("1mR\x1b[0m");
  for (int line = 0; line < 26; ++line) view.Follow("\n\r" + std::to_string(line));
  const platform::TextScreen& shown = view.Compose(local);
  EXPECT_EQ(shown.At(1, 1), (platform::Cell{'1', 0x07}));  // "R" and "0" have scrolled off
  EXPECT_EQ(shown.RowText(23).substr(0, 3), "23 ");
  EXPECT_EQ(shown.At(24, 1), (platform::Cell{'L', 0x1F}));  // the caller's "24" is under it
  EXPECT_EQ(shown.At(25, 1), (platform::Cell{'L', 0x1F}));
  EXPECT_EQ(shown.CursorRow(), 25);
  EXPECT_EQ(shown.CursorColumn(), 3);

  CallerView red;
  red.Follow("\x1b[2J\x1b[H\x1b[1;31mR");
  EXPECT_EQ(red.Compose(local).At(1, 1), (platform::Cell{'R', 0x0C}));
  red.Follow(
      "\x1b[?1049h\x1b"
      "7");  // a sequence the model does not follow
  EXPECT_EQ(red.Compose(local).At(1, 1), (platform::Cell{'L', 0x1F}));
  red.Stop();
  red.Follow("\x1b[2J\x1b[HX");
  EXPECT_EQ(red.Compose(local).At(1, 1), (platform::Cell{'L', 0x1F}));
}

}  // namespace
}  // namespace watch
