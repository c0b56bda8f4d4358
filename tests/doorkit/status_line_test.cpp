// The sysop's status line: both rows, their attributes, the minutes field and the scroll
// window it leaves behind.

#include "doorkit/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_door.h"

namespace {

using testing_support::TestDoor;

// 219 is outside the range of a signed char, so the cast lets it compare equal to the screen's own
// chars whichever way char is signed.
const char kBlock = static_cast<char>(219);

// An 80-column bar of full blocks with texts laid over it, later ones covering earlier.
std::string Bar(const std::vector<std::pair<int, std::string>>& fields) {
  std::string row(80, kBlock);
  for (const auto& [column, text] : fields) {
    // Columns count from 1 and the string from 0. Text that would pass column 80 is cut, so a row
    // stays 80 characters long.
    for (std::size_t i = 0; i < text.size() && column - 1 + i < row.size(); ++i)
      row[column - 1 + i] = text[i];
  }
  return row;
}

TEST(StatusLine, BothRowsForLocalAndRemoteSessions) {
  struct Case {
    const char* name;
    bool local;
    std::string speed, ansi, security, label;
    std::string row25;
  };
  const std::vector<Case> cases = {
      {"door.sys caller", false, "2400", "TRUE", "100", "DOOR.SYS BBS",
       Bar({{2, "<2400> <ANSI>  Sec<100>   <F7>=Chat (ESC end)"}, {60, "<F10>=DOOR.SYS BBS"}})},
      {"local", true, "0", "TRUE", "N/A", "DOS",
       Bar({{2, "<Local> <ANSI>  Sec<N/A>   <F7>=Chat NOT AVAIL."}, {60, "<F10>=DOS"}})},
      {"plain, speed with a tail", false, "14400/ARQ", "FALSE", "5", "WILDCAT",
       Bar({{2, "<14400/ARQ> <MONO>  Sec<5>   <F7>=Chat (ESC end)"}, {60, "<F10>=WILDCAT"}})},
      {"speed not a number", false, "ARQ", "true", "", "SPITFIRE",
       Bar({{2, "<ARQ> <MONO>  Sec<>   <F7>=Chat NOT AVAIL."}, {60, "<F10>=SPITFIRE"}})},
      {"long fields run under the hot keys", false, "115200", "TRUE", "255 (sysop level)",
       "DOOR.SYS BBS",
       Bar({{2, "<115200> <ANSI>  Sec<255 (sysop level)>   <F7>=Chat (ESC end)"},
            {60, "<F10>=DOOR.SYS BBS"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor door;
    if (c.local)
      door.OpenLocal(30);
    else
      door.OpenRemote(true, 30);
    auto& caller = door.kit.session.caller;
    caller.line_rate = c.speed;
    caller.ansi = c.ansi == "TRUE";
    caller.security = c.security;
    door.kit.session.board.drop_kind = doorkit::DropKindNamed(c.label);
    door.kit.status.DrawStatusLine();

    const std::string name = door.kit.session.CallerName();
    EXPECT_EQ(door.screen.RowText(24),
              Bar({{2, name}, {29, "Quintadeal Ver. 1.0f"}, {60, "Time left -=>"}, {76, " 29"}}));
    EXPECT_EQ(door.screen.RowText(25), c.row25);
    EXPECT_EQ(door.TakeSent(), "");
  }
}

TEST(StatusLine, Attributes) {
  TestDoor door;
  door.OpenRemote(true, 30);
  // The speed's width fixes the columns checked below: four digits fill 3 to 6 and put the closing
  // bracket at 7.
  door.kit.session.caller.line_rate = "2400";
  door.kit.status.DrawStatusLine();
  struct Cell {
    int row, column, attr;
  };
  // An attribute is background * 16 + foreground. Text at 79 (4 * 16 + 15) has the blocks' colour
  // 4 as its background, so the bar looks unbroken. On row 25 the brackets and key names are 27,
  // the values 30.
  const std::vector<Cell> cells = {
      {24, 1, 4},   {24, 80, 4},  {24, 2, 79},  {24, 29, 79}, {24, 60, 79},
      {24, 78, 79}, {25, 1, 1},   {25, 80, 1},  {25, 2, 27},  {25, 3, 30},
      {25, 7, 27},  {25, 10, 30}, {25, 14, 27}, {25, 21, 30}, {25, 24, 27},
      {25, 33, 30}, {25, 38, 30}, {25, 60, 27}, {25, 66, 30},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    EXPECT_EQ(door.screen.At(c.row, c.column).attr, c.attr);
  }
}

TEST(StatusLine, MinutesLeftRoundDownWithALeadingBlank) {
  struct Case {
    double seconds_left;
    std::string shown;
  };
  // Minutes round towards minus infinity: -61 seconds gives -2, where truncation would give -1. A
  // minus sign takes the place of the leading blank.
  const std::vector<Case> cases = {
      {29 * 60.0, " 29"}, {29 * 60 + 59.9, " 29"}, {30, " 0"}, {-1, "-1"}, {-60, "-1"},
      {-61, "-2"},        {998 * 60.0, " 998"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TestDoor door;
    door.OpenLocal();
    door.kit.session.TimeLimitEnd = door.clock.Now() + c.seconds_left;
    door.kit.status.DrawStatusLine();
    // Index 75 is column 76, leaving five cells; those the number does not use must still hold
    // blocks.
    std::string field = door.screen.RowText(24).substr(75);
    EXPECT_EQ(field, c.shown + std::string(5 - c.shown.size(), kBlock));
  }
}

TEST(StatusLine, EmptyNameBecomesNoNameInTheTable) {
  TestDoor door;
  door.OpenRemote();
  // CallerName() gives a reference, so this empties the stored name; drawing must then put the
  // replacement into the caller's record as well as on the row.
  door.kit.session.CallerName() = "";
  door.kit.status.DrawStatusLine();
  EXPECT_EQ(door.kit.session.caller.name, "No Name");
  EXPECT_EQ(door.screen.RowText(24).substr(1, 7), "No Name");
}

TEST(StatusLine, ClearsAboveAndConfinesPrintingToRowsOneToTwentyThree) {
  TestDoor door;
  door.OpenLocal();
  door.kit.output.PrintWhite("old text");
  // Hidden first, so that the visible cursor below can only come from the draw.
  door.screen.ShowCursor(false);
  door.kit.status.DrawStatusLine();
  EXPECT_EQ(door.ScreenRow(1), "");
  EXPECT_EQ(door.screen.WindowTop(), 1);
  EXPECT_EQ(door.screen.WindowBottom(), 23);
  EXPECT_EQ(door.screen.CursorRow(), 1);
  EXPECT_EQ(door.screen.CursorColumn(), 1);
  EXPECT_TRUE(door.screen.CursorVisible());

  const std::string row24 = door.screen.RowText(24);
  const std::string row25 = door.screen.RowText(25);
  // Forty lines overrun the 23-row window and force it to scroll.
  for (int i = 0; i < 40; ++i) door.kit.output.NewLine("scrolling line");
  door.kit.output.ClearScreen();
  // 2000 characters are 25 rows of 80, enough to reach both status rows if printing were not
  // confined.
  door.kit.output.PrintWhite(std::string(2000, 'w'));
  EXPECT_EQ(door.screen.RowText(24), row24);
  EXPECT_EQ(door.screen.RowText(25), row25);
}

}  // namespace
