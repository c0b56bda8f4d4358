// The help and odds panels, the information pause, and the paged instructions with their
// closing banner.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "host/door_error.h"
#include "pc/text_screen.h"
#include "support/scripted_door.h"

namespace {

using testing_support::Agreement;
using testing_support::Cells;
using testing_support::ScriptedDoor;

// The high digit of an attribute is the background and the low digit the text colour, so 0x71 is
// colour 1 on background 7.
constexpr std::uint8_t kBlackOnWhite = 0x70;
constexpr std::uint8_t kBlueOnWhite = 0x71;
constexpr std::uint8_t kYellowOnBlack = 0x0E;
constexpr std::uint8_t kYellowOnWhite = 0x7E;

// Row 11 of the closing banner, trailing blank trimmed: centred from column 21.
const std::string kBanner = std::string(20, ' ') + " Watch for future Kestrelwood Releases";

// Runs the information screens of a whole game over a remote door whose keys come from a script.
// The script also keeps the screen as it stood before each key, which lets a test look at pages
// that have since been overwritten.
class InfoTest : public ::testing::Test {
 protected:
  InfoTest() { door.OpenRemote(); }

  // An instructions file of n numbered lines.
  static std::string Instructions(int n) {
    std::string text;
    // The last line ends with a line break too, so n lines of text never leave an unfinished line
    // at the end of the file.
    for (int i = 1; i <= n; ++i) text += "Instruction line " + std::to_string(i) + "\r\n";
    return text;
  }
  void WriteInstructions(int n) { door.dir.Write("FIVEDRAW.INS", Instructions(n)); }
  static std::string Line(int i) { return "Instruction line " + std::to_string(i); }

  // Declared before the game, which is built from the door's kit. The constructor body opens the
  // door after both members exist.
  ScriptedDoor door;
  game::Game game{door.kit};
};

TEST_F(InfoTest, HelpPanelListsEveryCommandInItsColours) {
  struct Row {
    const char* key;
    const char* description;
  };
  // The keys are padded to 11 characters, except that the TOGGLE entry has 12 and its description
  // starts without a blank. The words therefore line up, but the colour changes at column 24 in
  // most rows and at column 25 in that one.
  const std::vector<Row> rows = {
      {"H - HELP,  ", " What you are reading now."},
      {"# - TOGGLE, ", "Toggle Hold / Draw for card #."},
      {"D - DRAW,  ", " Replaces drop cards and Keeps Hold cards."},
      {"S - STAY,  ", " Stop hand and take winnings if any."},
      {"O - ODDS,  ", " Displays possible hands and odds for each."},
      {"B - BET,   ", " Allows you to place your bet."},
      {"V - VIEW,  ", " View what cards are still left in the deck."},
      {"R - REDRAW,", " Redraws screen if it gets messed up."},
      {"Q - QUIT,  ", " Ends the game. Present scores will be saved."},
  };
  game.info.ShowHelp();
  const auto& screen = door.screen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int row = 8 + static_cast<int>(i);
    std::string key = rows[i].key;
    std::string description = rows[i].description;
    SCOPED_TRACE(key);
    // Key and description are compared as one stretch, so a gap or an overlap between the two
    // parts would fail.
    EXPECT_EQ(Cells(screen, row, 13, key.size() + description.size()), key + description);
    EXPECT_EQ(screen.At(row, 13).attr, kBlackOnWhite);
    EXPECT_EQ(screen.At(row, 13 + static_cast<int>(key.size())).attr, kBlueOnWhite);
  }
  EXPECT_EQ(Cells(screen, 4, 13, 4), "HELP");
  EXPECT_EQ(screen.At(3, 12).attr, kBlackOnWhite);  // the HELP button is pressed
  EXPECT_EQ(screen.CursorRow(), 19);
  EXPECT_EQ(screen.CursorColumn(), 35);
}

TEST_F(InfoTest, OddsPanelIsTheFixedTable) {
  game.info.ShowOdds();
  const auto& screen = door.screen;
  EXPECT_EQ(Cells(screen, 7, 14, 53), "Hand              Combinations       Odds      Payoff");
  // The odds are all five-card hands divided by the combinations and rounded: 2,598,960 / 4 =
  // 649,740 for the royal flush, and 2,598,960 / 5,108 = 508.8, shown as 509, for the flush. The
  // payoffs are the multipliers the hand evaluation is tested for, so a change of price has to be
  // made in both places.
  const std::vector<std::string> rows = {
      "Royal Flush                4      649,740 - 1   30 - 1",
      "Straight Flush            36       72,193 - 1   25 - 1",
      "Four Of A Kind           624        4,165 - 1   20 - 1",
      "Full House             3,744          694 - 1   15 - 1",
      "Flush                  5,108          509 - 1   10 - 1",
      "Straight              10,200          255 - 1    5 - 1",
      "Three Of A Kind       54,912           47 - 1    4 - 1",
      "Two Pair             123,552           21 - 1    2 - 1",
      "One Pair           1,098,240            2 - 1    1 - 1",
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int row = 8 + static_cast<int>(i);
    // The blanks between the columns are compared as well, so a figure moved by one cell fails.
    EXPECT_EQ(Cells(screen, row, 14, 54), rows[i]);
    EXPECT_EQ(screen.At(row, 14).attr, kBlueOnWhite);
  }
  EXPECT_EQ(Cells(screen, 17, 14, 53), "   Payoff is ONLY for the FIRST draw of the cards!   ");
  EXPECT_EQ(Cells(screen, 18, 14, 49), "      Subsequent Draws reduce the payoff by 1/2! ");
  EXPECT_EQ(screen.At(17, 14).attr, kBlackOnWhite);
  EXPECT_EQ(Cells(screen, 4, 65, 4), "ODDS");
  EXPECT_EQ(screen.CursorRow(), 19);
  EXPECT_EQ(screen.CursorColumn(), 35);
}

TEST_F(InfoTest, PauseShowsPressAnyKeyAndTellsWhereTheGameGoesOn) {
  struct Case {
    const char* key;
    double bet;
    game::Info::After after;
    std::uint8_t attr;
  };
  const std::vector<Case> cases = {
      {"H", 0, game::Info::After::kReturn, kYellowOnWhite},
      {"H", 5, game::Info::After::kDrawCardArea, kYellowOnWhite},
      {"O", 0, game::Info::After::kReturn, kYellowOnWhite},
      {"O", 5, game::Info::After::kDrawCardArea, kYellowOnWhite},
      {"V", 5, game::Info::After::kReturn, kYellowOnBlack},
  };
  game.cards.ShuffleAndDeal();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " bet " + std::to_string(c.bet));
    game.players.Bet = c.bet;
    std::size_t sent = door.Sent();
    door.Keys("x");
    EXPECT_EQ(game.info.InfoScreen(c.key), c.after);
    EXPECT_EQ(door.Sent(), sent + 1);  // one key was waited for
    const pc::TextScreen& shown = door.Before(sent);
    EXPECT_EQ(Cells(shown, 19, 35, 13), "Press Any Key");
    EXPECT_EQ(shown.At(19, 35).attr, c.attr);
  }
  EXPECT_EQ(Agreement(door), "");
}

TEST_F(InfoTest, FortyFiveLinesArePagesOfTwentyTwentyAndFive) {
  WriteInstructions(45);
  door.Keys("\r\r\r");
  game.info.ShowInstructions();
  ASSERT_TRUE(door.ScriptDone());

  const std::string prompt = "Press ENTER to continue... or E to end.";
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    const pc::TextScreen& shown = door.Before(page);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(ScriptedDoor::Row(shown, i), Line(20 * page + i));
    EXPECT_EQ(ScriptedDoor::Row(shown, 21), prompt);
  }
  const pc::TextScreen& last = door.Before(2);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(ScriptedDoor::Row(last, i), Line(40 + i));
  EXPECT_EQ(ScriptedDoor::Row(last, 6), "Press [Enter] to continue...");
  EXPECT_EQ(ScriptedDoor::Row(last, 7), "");

  // The closing banner, centred on row 11.
  EXPECT_EQ(door.ScreenRow(11), kBanner);
  EXPECT_EQ(door.screen.At(11, 21).attr, 0x1F);
  EXPECT_EQ(Agreement(door), "");
}

TEST_F(InfoTest, BannerStaysFiveSecondsAndReadsNoKeys) {
  WriteInstructions(3);
  double paused_at = 0;
  // Called with the number of the key as the script hands it over, counting from 0. Key 0 is the
  // Enter that ends the page of three lines, so the time noted at key 1 is taken during the
  // banner.
  door.on_key = [&](std::size_t k) {
    if (k == 1) paused_at = door.clock.Now();  // the second key comes during the banner
  };
  door.Keys("\rz");
  game.info.ShowInstructions();
  ASSERT_TRUE(door.ScriptDone());
  double pause = door.clock.Now() - paused_at;
  // The wait is measured on the door's clock, with half a second allowed either way around five
  // seconds.
  EXPECT_GE(pause, 4.5);
  EXPECT_LE(pause, 5.5);
  // The key typed during the banner is still waiting for the menu.
  ASSERT_EQ(door.kit.com.ComDataReady(), 1);
  EXPECT_EQ(door.kit.com.ComReadByte(), 'z');
}

TEST_F(InfoTest, TwentyLinesShowOnePageAndNoFurtherPause) {
  WriteInstructions(20);
  door.Keys("\r");  // a further pause would wait for a key the script does not have
  game.info.ShowInstructions();
  EXPECT_TRUE(door.ScriptDone());
  EXPECT_EQ(ScriptedDoor::Row(door.Before(0), 20), Line(20));
  // A full page gets the prompt with the choice to end even if no line follows it. The separate
  // pause after a short last page is then left out, so a single Enter is enough to reach the
  // banner.
  EXPECT_EQ(ScriptedDoor::Row(door.Before(0), 21), "Press ENTER to continue... or E to end.");
  EXPECT_EQ(door.ScreenRow(11), kBanner);
}

TEST_F(InfoTest, OnlyEAloneEndsTheListing) {
  struct Case {
    const char* answer;
    bool ends;
  };
  // The answer counts as a whole and in either letter case: "end" and "E x" begin with the right
  // letter but let the listing go on.
  for (const Case& c :
       std::vector<Case>{{"e", true}, {"E", true}, {"end", false}, {"E x", false}}) {
    SCOPED_TRACE(c.answer);
    // This door and game hide the fixture's members of the same names, so each answer starts with
    // its own script, screen and instructions file.
    ScriptedDoor door;
    door.OpenRemote();
    game::Game game(door.kit);
    door.dir.Write("FIVEDRAW.INS", Instructions(25));
    door.Keys(std::string(c.answer) + "\r");
    if (!c.ends) door.Keys("\r");  // the page pause after the last five lines
    game.info.ShowInstructions();
    EXPECT_TRUE(door.ScriptDone());
    EXPECT_EQ(door.line->Sent().find(Line(21)) != std::string::npos, !c.ends);
    EXPECT_EQ(door.ScreenRow(11), kBanner);
  }
}

TEST_F(InfoTest, EmptyFileGoesStraightToTheBanner) {
  door.dir.Write("FIVEDRAW.INS", "");
  game.info.ShowInstructions();
  // With no lines there is no page to pause after, so not a single key is asked for before the
  // banner.
  EXPECT_EQ(door.Sent(), 0u);
  EXPECT_EQ(door.ScreenRow(11), kBanner);
}

TEST_F(InfoTest, MissingFileIsLoggedAndLeavesTheDoor) {
  door.kit.leave.SetTrap(true);
  EXPECT_THROW(game.info.ShowInstructions(), host::ProgramExit);
  std::string log = door.dir.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("Quintadeal ERROR 53"), std::string::npos) << log;
}

}  // namespace
