#include "game/table.h"

#include <gtest/gtest.h>

#include <string>

#include "card_text.h"
#include "support/test_door.h"

namespace {

using card_text::BlackOnWhite;
using card_text::BlueOnWhite;
using card_text::Cells;
using card_text::Cp437;
using card_text::GreyOnWhite;
using card_text::ParseCard;
using card_text::RedOnWhite;
using card_text::WhiteOnWhite;

// Each sequence starts with 0, a reset, so a colour never depends on the one before it. This one
// names no foreground: 1 brightens the default that the reset restored.
const std::string kLight = "\x1b[0;1;47m";  // PrintWhiteOnWhite
const std::string kDark = "\x1b[0;30;47m";  // PrintBlackOnWhite
const std::string kBlue = "\x1b[0;34;47m";  // PrintBlueOnWhite

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { door.OpenRemote(); }

  // Rows top..top+6 of a card face from a column, as glyph texts.
  void ExpectFace(int top, int column, const std::vector<std::string>& rows) {
    // Eight cells is the full width of a card with both borders, so each expected row must hold
    // exactly eight glyphs.
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
      EXPECT_EQ(Cells(door.screen, top + k, column, 8), Cp437(rows[k])) << "row " << top + k;
    }
  }

  // Members are built in declaration order, and both cards and table take door.kit, so the door
  // must stay first.
  testing_support::TestDoor door;
  game::Cards cards{door.kit};
  game::Table table{door.kit, cards};
};

// The arguments are row, column, width, height and style: here rows 3 to 5 and columns 19 to 24.
// Style 0 is raised; 7 shows that a value beyond 1 draws just as 1 does.
TEST_F(TableTest, DrawBoxLightsAndShadesByStyle) {
  struct Case {
    int style;
    bool raised;
  };
  for (const Case c : {Case{0, true}, Case{1, false}, Case{7, false}}) {
    SCOPED_TRACE(c.style);
    table.DrawBox(3, 19, 6, 3, c.style);
    const std::uint8_t light = c.raised ? WhiteOnWhite() : BlackOnWhite();
    const std::uint8_t dark = c.raised ? BlackOnWhite() : WhiteOnWhite();

    EXPECT_EQ(Cells(door.screen, 3, 19, 6), Cp437("┌────┐"));
    EXPECT_EQ(Cells(door.screen, 4, 19, 6), Cp437("│␣␣␣␣│"));
    EXPECT_EQ(Cells(door.screen, 5, 19, 6), Cp437("└────┘"));
    for (int col = 19; col <= 23; ++col) EXPECT_EQ(door.screen.At(3, col).attr, light) << col;
    EXPECT_EQ(door.screen.At(3, 24).attr, dark);
    // The blank inside carries the left edge's colour, because the colour changes only at the
    // right border.
    for (int col = 19; col <= 23; ++col) EXPECT_EQ(door.screen.At(4, col).attr, light) << col;
    EXPECT_EQ(door.screen.At(4, 24).attr, dark);
    EXPECT_EQ(door.screen.At(5, 19).attr, light);
    for (int col = 20; col <= 24; ++col) EXPECT_EQ(door.screen.At(5, col).attr, dark) << col;

    const std::string& l = c.raised ? kLight : kDark;
    const std::string& d = c.raised ? kDark : kLight;
    // Each row costs one cursor move and two colour changes, so an extra or missing sequence fails
    // here even when the screen looks right.
    EXPECT_EQ(door.TakeSent(), "\x1b[3;19H" + l + Cp437("┌────") + d + Cp437("┐") + "\x1b[4;19H" +
                                   l + Cp437("│␣␣␣␣") + d + Cp437("│") + "\x1b[5;19H" + l +
                                   Cp437("└") + d + Cp437("────┘"));
  }
}

TEST_F(TableTest, DrawBoxOfDegenerateSizesStaysInPlace) {
  // A box one cell wide still gets both corners, in columns 5 and 6, and with height 1 the bottom
  // edge is what remains on row 10.
  table.DrawBox(10, 5, 1, 1, 0);
  table.DrawBox(12, 5, -4, 0, 1);
  EXPECT_EQ(Cells(door.screen, 10, 5, 2), Cp437("└┘"));
  EXPECT_EQ(door.ScreenRow(9), "");
  EXPECT_EQ(door.ScreenRow(13), "");
}

TEST_F(TableTest, ButtonAndLabelsUseTheirColours) {
  table.DrawButton(1);
  EXPECT_EQ(Cells(door.screen, 4, 19, 6), Cp437("│DRAW│"));
  EXPECT_EQ(door.screen.At(4, 20).attr, BlueOnWhite());
  EXPECT_EQ(door.screen.At(3, 19).attr, BlackOnWhite());  // pressed: dark top-left
  door.TakeSent();

  struct Case {
    game::HoldMark hold;
    std::string sent;
  };
  for (const Case& c :
       {Case{game::HoldMark::kHold, kBlue + "HOLD"}, Case{game::HoldMark::kDrop, kDark + "DROP"}}) {
    table.HoldLabel(c.hold);
    EXPECT_EQ(door.TakeSent(), c.sent) << c.sent;
  }
  for (int full : {0, 2}) {
    table.FramePrint("X", full);
    EXPECT_EQ(door.TakeSent(), "") << full;
  }
  table.FramePrint("X", 1);
  EXPECT_EQ(door.TakeSent(), kBlue + "X");
}

TEST_F(TableTest, CardFacesShowRankAndSuitInTwoCorners) {
  cards.HandCards[1] = ParseCard("KS");
  cards.HandCards[2] = ParseCard("TH");
  table.DrawCardFace(cards.HandCards, 8, 15, 1, 1);
  table.DrawCardFace(cards.HandCards, 8, 40, 2, 1);

  ExpectFace(8, 15,
             {"┌──────┐", "│K␣␣␣␣␣│", "│♠␣␣␣␣␣│", "│␣␣␣␣␣␣│", "│␣␣␣␣␣♠│", "│␣␣␣␣␣K│", "└──────┘"});
  // A ten needs two cells, so in the lower corner it starts one column earlier, at 45 instead of
  // 46, to end beside the border.
  ExpectFace(8, 40,
             {"┌──────┐", "│10␣␣␣␣│", "│♥␣␣␣␣␣│", "│␣␣␣␣␣␣│", "│␣␣␣␣␣♥│", "│␣␣␣␣10│", "└──────┘"});
  EXPECT_EQ(door.screen.At(9, 16).attr, BlackOnWhite());
  EXPECT_EQ(door.screen.At(12, 21).attr, BlackOnWhite());
  EXPECT_EQ(door.screen.At(13, 45).attr, RedOnWhite());
  EXPECT_EQ(door.screen.At(13, 46).attr, RedOnWhite());
  for (int col = 15; col <= 22; ++col) EXPECT_EQ(door.screen.At(8, col).attr, BlueOnWhite());
  EXPECT_EQ(door.screen.At(10, 22).attr, BlueOnWhite());
}

// The second argument 0 asks for a partial redraw. The king is one cell narrower than the ten, so
// the spare digit must be blanked in both corners.
TEST_F(TableTest, TenReplacedByKingRedrawsOnlyTheContents) {
  cards.HandCards[2] = ParseCard("TH");
  table.DrawCardSlot(2, 1);
  door.TakeSent();

  cards.HandCards[2] = ParseCard("KS");
  table.DrawCardSlot(2, 0);

  ExpectFace(8, 26,
             {"┌──────┐", "│K␣␣␣␣␣│", "│♠␣␣␣␣␣│", "│␣␣␣␣␣␣│", "│␣␣␣␣␣♠│", "│␣␣␣␣␣K│", "└──────┘"});
  const std::string sent = door.TakeSent();
  // Neither the frame box (rows 7 and 15) nor the outline rows (8, 11 and 14) went out again.
  for (const char* frame :
       {"\x1b[7;25H", "\x1b[8;26H", "\x1b[11;26H", "\x1b[14;26H", "\x1b[15;25H"}) {
    // Adding 1 skips the escape byte, which keeps the failure message readable.
    EXPECT_EQ(sent.find(frame), std::string::npos) << frame + 1;
  }
  EXPECT_EQ(sent.find(Cp437("┌──────┐")), std::string::npos);
  // The button, its label and the number always do.
  EXPECT_NE(sent.find("\x1b[16;25H"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[17;28H" + kBlue + "HOLD"), std::string::npos);
  // Slot 2 starts at column 25, so its number stands at 25 + 5 = 30.
  EXPECT_NE(sent.find("\x1b[20;30H\x1b[1;30;47m2"), std::string::npos);
}

TEST_F(TableTest, CardSlotsStandInTheirColumns) {
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    // Slots are ten cells wide with one column between them, so they start at 14, 25, 36, 47 and
    // 58.
    const int column = 14 + 11 * (i - 1);
    cards.HandCards[i] = ParseCard("9D");
    table.DrawCardSlot(i, 1);
    EXPECT_EQ(Cells(door.screen, 7, column, 10), Cp437("┌────────┐"));
    EXPECT_EQ(Cells(door.screen, 8, column, 10), Cp437("│┌──────┐│"));
    EXPECT_EQ(Cells(door.screen, 9, column, 10), Cp437("││9␣␣␣␣␣││"));
    EXPECT_EQ(Cells(door.screen, 15, column, 10), Cp437("└────────┘"));
    EXPECT_EQ(Cells(door.screen, 17, column, 10), Cp437("│␣␣HOLD␣␣│"));
    EXPECT_EQ(door.screen.At(20, column + 5).ch, '0' + i);
    EXPECT_EQ(door.screen.At(20, column + 5).attr, GreyOnWhite());
  }
  door.TakeSent();
  // Slots outside 1 to 5 must send nothing at all, not even a cursor move.
  for (int i : {0, 6, -1}) table.DrawCardSlot(i, 1);
  EXPECT_EQ(door.TakeSent(), "");
}

TEST_F(TableTest, DropShowsAPressedButtonAndHoldARaisedOne) {
  cards.HandCards[3] = ParseCard("5C");
  cards.HandCards[3].Hold = game::HoldMark::kDrop;
  table.DrawCardSlot(3, 1);
  EXPECT_EQ(Cells(door.screen, 17, 39, 4), "DROP");
  EXPECT_EQ(door.screen.At(17, 39).attr, BlackOnWhite());
  EXPECT_EQ(door.screen.At(16, 36).attr, BlackOnWhite());  // dark top-left: pressed
  EXPECT_EQ(door.screen.At(18, 45).attr, WhiteOnWhite());  // light bottom-right

  cards.HandCards[3].Hold = game::HoldMark::kHold;
  table.DrawCardSlot(3, 0);
  EXPECT_EQ(Cells(door.screen, 17, 39, 4), "HOLD");
  EXPECT_EQ(door.screen.At(17, 39).attr, BlueOnWhite());
  EXPECT_EQ(door.screen.At(16, 36).attr, WhiteOnWhite());
  EXPECT_EQ(door.screen.At(18, 45).attr, BlackOnWhite());
}

TEST_F(TableTest, AnEmptyEntryShowsABlankFace) {
  table.DrawCardSlot(1, 1);  // entry 1 holds no card
  ExpectFace(8, 15,
             {"┌──────┐", "│␣␣␣␣␣␣│", "│␣␣␣␣␣␣│", "│␣␣␣␣␣␣│", "│␣␣␣␣␣␣│", "│␣␣␣␣␣␣│", "└──────┘"});
}

}  // namespace
