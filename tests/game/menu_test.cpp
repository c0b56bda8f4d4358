// The program's spine: the ANSI question, the title screen, the main menu, and a whole
// call from the command line to the closing lines.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "game/game.h"
#include "host/door_error.h"
#include "lines/stdio_line.h"
#include "pc/text_screen.h"
#include "support/card_rig.h"
#include "support/scripted_door.h"

namespace {

using testing_support::Agreement;
using testing_support::Cells;
using testing_support::SameRows;
using testing_support::ScriptedDoor;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A door with a caller whose record in the player file holds money.
struct Caller {
  explicit Caller(bool ansi = true, int money = 250) {
    door.OpenRemote(ansi);
    game.NameProgram();
    game.players.LoadPlayer();
    game.players.record.SetMoney(money);
    game.players.SavePlayer();
  }

  ScriptedDoor door;
  game::Game game{door.kit};
};

TEST(AnsiQuestion, YesInEitherCaseGoesOnToTheTitle) {
  for (const char* answer : {"Y", "y"}) {
    SCOPED_TRACE(answer);
    Caller c(false);
    c.door.Keys(answer);
    c.door.Keys(" QN");  // ends the title, quits at the menu, no scores
    EXPECT_THROW(c.game.menu.Enter(), host::ProgramExit);
    EXPECT_TRUE(c.door.ScriptDone());
    const pc::TextScreen& asked = c.door.Before(0);
    EXPECT_EQ(ScriptedDoor::Row(asked, 2), "This program REQUIRES ANSI Color AND ANSI Graphics!!");
    EXPECT_EQ(ScriptedDoor::Row(asked, 3), "Can you display ANSI Color AND ANSI Graphics <y/N>");
    EXPECT_TRUE(c.door.kit.session.caller.ansi);
    EXPECT_NE(ScriptedDoor::Row(c.door.Before(1), 25), "");  // the status line was drawn
    EXPECT_EQ(Cells(c.door.Before(1), 7, 27, 25), " Kestrelwood Productions ");
    EXPECT_EQ(c.door.StoredMoney(), 250);
  }
}

TEST(AnsiQuestion, AnyOtherAnswerLeavesWithTheMoneyUnchanged) {
  for (const char* answer : {"N", "\r", "x", "\x1b"}) {
    SCOPED_TRACE(static_cast<int>(answer[0]));
    Caller c(false);
    c.door.Keys(answer);
    c.door.Keys("N");
    EXPECT_THROW(c.game.menu.Enter(), host::ProgramExit);
    EXPECT_TRUE(c.door.ScriptDone());
    const std::string& sent = c.door.line->Sent();
    EXPECT_TRUE(Contains(sent, "Please come back when you have upgraded to color!"));
    EXPECT_FALSE(Contains(sent, "Kestrelwood Productions"));
    EXPECT_FALSE(Contains(sent, "\x1b[1;37;40m"));  // a plain caller gets no colours
    EXPECT_EQ(c.game.players.QuitFlag, 2);
    EXPECT_EQ(c.door.StoredMoney(), 250);
  }
}

TEST(TitleScreen, RunsTenSecondsThroughBannerAndCredits) {
  Caller c;
  c.door.kit.session.board.name = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  c.door.Keys("ab");  // typed during the banner: taken and dropped
  double start = c.door.clock.Now();
  c.game.menu.TitleScreen();
  EXPECT_TRUE(c.door.ScriptDone());
  EXPECT_EQ(c.door.kit.com.ComDataReady(), 0);
  double took = c.door.clock.Now() - start;
  EXPECT_GE(took, 10);
  EXPECT_LE(took, 11);

  const pc::TextScreen& banner = c.door.Before(0);
  struct Line {
    int row;
    int column;
    std::string text;
  };
  const std::vector<Line> lines = {
      {6, 20, std::string(39, '*')},
      {7, 27, " Kestrelwood Productions "},
      {8, 38, "and"},
      {9, 28, " ABCDEFGHIJKLMNOPQRST "},
      {10, 34, "  Present  "},
      {11, 34, "Quintadeal"},
      {12, 35, "Ver. 1.0f"},
      {13, 20, std::string(39, '*')},
  };
  for (const Line& line : lines) {
    SCOPED_TRACE(line.row);
    EXPECT_EQ(Cells(banner, line.row, line.column, line.text.size()), line.text);
  }
  EXPECT_NE(banner.At(11, 34).attr & 0x80, 0);  // the title blinks
  EXPECT_EQ(banner.At(12, 35).attr & 0x80, 0);

  // The stars: only the six kinds, on rows 1 to 23 and columns 1 to 78.
  const std::string kinds = "*.+\xF8\xF9\xFA";
  int stars = 0;
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      bool in_banner = row >= 6 && row <= 13 && column >= 20 && column <= 58;
      char cell = static_cast<char>(banner.At(row, column).ch);
      if (in_banner || cell == ' ') continue;
      EXPECT_NE(kinds.find(cell), std::string::npos) << row << "," << column;
      EXPECT_LE(column, 78);
      ++stars;
    }
  }
  EXPECT_GT(stars, 50);

  // The credits panel on top of it all, when the door returns.
  const pc::TextScreen& credits = c.door.screen;
  EXPECT_EQ(Cells(credits, 5, 20, 1), "\xDA");
  EXPECT_EQ(Cells(credits, 6, 22, 1), "\xDA");
  for (int i = 0; i < 4; ++i) {
    std::string line(game::Menu::kCredits[i]);
    int column = static_cast<int>((79 - line.size()) / 2);
    EXPECT_EQ(Cells(credits, 8 + i, column, line.size()), line);
    EXPECT_EQ(credits.At(8 + i, column).attr, 0x71);
  }
  EXPECT_EQ(Agreement(c.door), "");
}

TEST(TitleScreen, SpaceBarEndsItAtOnce) {
  struct Case {
    const char* waiting;  // keys already typed when the title begins
    const char* script;   // keys typed at its waits
    bool banner;
    bool credits;
  };
  const std::vector<Case> cases = {
      {" ", "", false, false},    // during the star field
      {"xy ", "", false, false},  // other keys first are swallowed
      {"", " ", true, false},     // during the banner's wait
      {"", "x ", true, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(std::string(t.waiting) + "|" + t.script);
    Caller c;
    c.door.line->Feed(t.waiting);
    c.door.Keys(t.script);
    double start = c.door.clock.Now();
    c.game.menu.TitleScreen();
    EXPECT_TRUE(c.door.ScriptDone());
    EXPECT_EQ(c.door.kit.com.ComDataReady(), 0);
    EXPECT_LT(c.door.clock.Now() - start, 2);
    const std::string& sent = c.door.line->Sent();
    EXPECT_EQ(Contains(sent, " Kestrelwood Productions "), t.banner);
    EXPECT_EQ(Contains(sent, std::string(game::Menu::kCredits[0])), t.credits);
    // No blink is left for the next print.
    c.door.kit.output.PrintWhite("z");
    EXPECT_EQ(c.door.screen.Attribute(), pc::MakeAttribute(15, 0));
    EXPECT_TRUE(c.door.line->Sent().ends_with("\x1b[1;37;40mz"));
  }
}

// A caller who hangs up during a timed wait (the title's, the instructions' closing banner) ends
// the call within a fraction of a second, the money saved.
TEST(TimedWaits, AHangUpEndsTheCallAtOnceWithTheMoneySaved) {
  enum class Wait { kTitle, kInstructions };
  enum class End { kCarrier, kSignal };
  for (Wait wait : {Wait::kTitle, Wait::kInstructions}) {
    for (End end : {End::kCarrier, End::kSignal}) {
      SCOPED_TRACE(static_cast<int>(wait) * 10 + static_cast<int>(end));
      Caller c;
      c.door.kit.input.SetExitGame([&] { c.game.scores.ExitGame(); });
      c.game.players.record.SetMoney(300);  // won in this call, not yet saved
      c.door.dir.Write("FIVEDRAW.INS", "One line\r\n");
      // The caller's last key arrives in the wait; the hang-up comes with it.
      c.door.Keys(wait == Wait::kInstructions ? "\ry" : "y");
      double hung_up_at = -1;
      c.door.on_key = [&](std::size_t k) {
        if (k + 1 != c.door.Queued()) return;
        hung_up_at = c.door.clock.Now();
        if (end == End::kCarrier) c.door.line->SetCarrier(false);
        if (end == End::kSignal) std::raise(SIGHUP);
      };
      if (end == End::kSignal) lines::InstallHangupSignals();
      EXPECT_THROW(
          wait == Wait::kInstructions ? c.game.info.ShowInstructions() : c.game.menu.TitleScreen(),
          host::ProgramExit);
      lines::ResetHangupForTests();
      ASSERT_GE(hung_up_at, 0);
      EXPECT_LT(c.door.clock.Now() - hung_up_at, 0.5);
      EXPECT_EQ(c.door.StoredMoney(), 300);
    }
  }
}

TEST(MainMenu, ShowsTheEntriesAndPointsANewPlayerAtTheInstructions) {
  for (int money : {0, 250}) {
    SCOPED_TRACE(money);
    Caller c(true, money);
    c.door.Keys("QN");
    EXPECT_THROW(c.game.menu.MainMenu(), host::ProgramExit);
    const pc::TextScreen& menu = c.door.Before(0);
    EXPECT_EQ(Cells(menu, 8, 24, 12), "B Begin game");
    EXPECT_EQ(Cells(menu, 9, 24, 25), "I Instructions on playing");
    EXPECT_EQ(Cells(menu, 10, 24, 20), "S See the top scores");
    EXPECT_EQ(Cells(menu, 11, 24, 13), "Q Quit to BBS");
    EXPECT_EQ(menu.At(8, 24).attr, 0x70);
    EXPECT_EQ(menu.At(8, 26).attr, 0x71);
    EXPECT_EQ((menu.At(9, 26).attr & 0x80) != 0, money == 0);
    EXPECT_EQ(menu.At(10, 26).attr & 0x80, 0);
    EXPECT_EQ(Cells(menu, 12, 30, 11), "Choice -=> ");
    EXPECT_EQ(menu.At(12, 40).attr, 0x0F);  // the prompt's last blank, erased in black
    EXPECT_EQ(menu.CursorColumn(), 40);
    EXPECT_EQ(c.door.StoredMoney(), money);
    EXPECT_EQ(c.game.players.QuitFlag, 2);
  }
}

TEST(MainMenu, OtherKeysRedrawThePanelsWithoutClearing) {
  Caller c;
  c.door.kit.output.Locate(2, 2);
  c.door.kit.output.PrintWhite("MARK");
  c.door.Keys("X\x1b\x03\t");
  std::size_t quit = c.door.Queued();
  c.door.Keys("QN");
  EXPECT_THROW(c.game.menu.MainMenu(), host::ProgramExit);
  EXPECT_EQ(Cells(c.door.Before(quit), 2, 2, 4), "MARK");
  for (std::size_t k = 1; k < quit; ++k) {
    EXPECT_TRUE(SameRows(c.door.Before(0), c.door.Before(k))) << k;
  }
  EXPECT_EQ(Agreement(c.door), "");
}

TEST(MainMenu, TheLastInputOfTheInstructionsIsTestedAsAChoice) {
  struct Case {
    const char* answer;  // typed at the instructions' page prompt
    const char* then;    // keys after the instructions
    const char* shows;   // sent after the instructions
    int menus;           // times the menu was drawn
  };
  const std::vector<Case> cases = {
      {"Q", "N", "Would you like to see the scores <y/N>?", 1},
      {"S", "\rQN", "Best Score This Year", 2},
      {"B", "xQN", "Royal Flush", 1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.answer);
    Caller c;
    std::string text;
    for (int i = 1; i <= 20; ++i) text += "Line " + std::to_string(i) + "\r\n";
    c.door.dir.Write("FIVEDRAW.INS", text);
    c.door.Keys("I");
    c.door.Keys(std::string(t.answer) + "\r");
    c.door.Keys(t.then);
    EXPECT_THROW(c.game.menu.MainMenu(), host::ProgramExit);
    EXPECT_TRUE(c.door.ScriptDone());
    const std::string& sent = c.door.line->Sent();
    std::size_t banner = sent.find("Watch for future Kestrelwood Releases");
    ASSERT_NE(banner, std::string::npos);
    EXPECT_NE(sent.find(t.shows, banner), std::string::npos);
    int menus = 0;
    for (std::size_t at = sent.find("Choice -=> "); at != std::string::npos;
         at = sent.find("Choice -=> ", at + 1))
      ++menus;
    EXPECT_EQ(menus, t.menus);
    EXPECT_FALSE(Contains(sent, "You have 1 minute"));  // no key was left waiting for
  }
}

// A whole call: the BBS starts the door with a DOOR.SYS, the caller plays one hand and
// quits at the next bet.
TEST(WholeCall, FromTheCommandLineToTheClosingLines) {
  ScriptedDoor door;
  door.dir.Write("FIVEDRAW.CFG",
                 "BBSNAME=Kestrelwood Point\r\nDOORTIME=30\r\nDRAWS=3\r\nANSIBULL=FIVEDRAW.ANS\r\n"
                 "MONOBULL=FIVEDRAW.ASC\r\n");
  std::vector<std::string> drop(21, "");
  drop[1] = "COM1:";
  drop[2] = "19200";
  drop[3] = "8";
  drop[4] = "1";
  drop[5] = "19200";
  drop[10] = "JOHN  smith";
  drop[15] = "100";
  drop[19] = "45";
  drop[20] = "GR";
  std::string text;
  for (std::size_t i = 1; i < drop.size(); ++i) text += drop[i] + "\r\n";
  door.dir.Write("DOOR.SYS", text);

  game::Game game(door.kit);
  door.Keys(" B");  // ends the title; begins the game
  std::size_t odds = door.Queued();
  door.Keys("x10\rSQN");
  door.on_key = [&](std::size_t k) {
    if (k == odds) testing_support::RigCards(game.cards, testing_support::kThreeKings);
  };
  int code = -1;
  try {
    game.Run("door.sys");
  } catch (const host::ProgramExit& exit) {
    code = exit.code();
  }
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(door.ScriptDone());
  EXPECT_EQ(door.kit.session.CallerName(), "John Smith");

  contest::Players reader(door.kit);
  std::vector<contest::PlayerRecord> records = reader.ReadAll();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].Name(), "John Smith");
  EXPECT_EQ(records[2].Money(), 130);  // staked 100, bet 10, three of a kind pays 40
  EXPECT_TRUE(door.dir.Exists("FIVEDRAW.ASC"));
  EXPECT_TRUE(Contains(door.line->Sent(), "Please wait for the BBS to reload . . ."));
  EXPECT_EQ(Agreement(door), "");
}

}  // namespace
