// The sysop's hot keys on the fake clock: the F7 chat with the caller's time frozen, its
// echo and word wrap, held presses, the F10 recall, and F7 in a local session.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <string>

#include "host/door_error.h"
#include "lines/stdio_line.h"
#include "pc/keyboard.h"
#include "support/test_door.h"
#include "support/timed_door.h"

namespace {

using testing_support::Count;
using testing_support::TimedDoor;

class HotKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    door.OpenRemote(true, 30.5);
    door.kit.hotkeys.Wire();
    door.kit.input.SetExitGame([this] { ++exits; });
  }

  // WaitKey (its key in key); true when it ended the program.
  bool WaitEnds() {
    try {
      key = door.kit.input.WaitKey();
      return false;
    } catch (const host::ProgramExit&) {
      return true;
    }
  }

  // The first row of a local screen holding text, or 0.
  static int RowWith(const pc::TextScreen& screen, const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (screen.RowText(row).find(text) != std::string::npos) return row;
    return 0;
  }
  // The local screen as it stands seconds from now.
  void KeepScreenAt(double seconds) {
    door.keyboard.At(door.clock.Now() + seconds, [this] { kept = door.screen; });
  }

  TimedDoor door;
  int exits = 0;
  std::string key;  // what the last WaitEnds gave
  pc::TextScreen kept;
};

TEST_F(HotKeysTest, TenMinuteChatLeavesTheMinutesUnchanged) {
  EXPECT_TRUE(door.kit.hotkeys.F7Trapped());
  double left = door.kit.session.TimeLimitEnd - door.clock.Now();
  door.PressAt(0, pc::kKeyF7);
  door.FeedAt(100, "\x1b");  // the caller cannot end the chat
  door.TypeAt(600, "\x1b");
  door.TypeAt(601, "\r");  // the page pause after the chat
  door.TypeAt(602, "x");
  ASSERT_FALSE(WaitEnds());
  EXPECT_EQ(key, "X");
  EXPECT_GE(door.clock.Now(), 36602.0);  // the chat lasted until the sysop's ESC
  // Only the page pause and the last key were charged.
  EXPECT_NEAR(door.kit.session.TimeLimitEnd - door.clock.Now(), left - 2, 0.5);
  EXPECT_EQ(door.kit.session.ShownMinutes, " 29");
  const std::string& sent = door.line->Sent();
  EXPECT_EQ(Count(sent, "<Chat Mode Engaged>"), 1u);
  EXPECT_LT(sent.find("<Chat Mode Ended>"), sent.find("to continue..."));
}

TEST_F(HotKeysTest, ChatShowsEachSideInItsColour) {
  door.PressAt(0, pc::kKeyF7);
  door.FeedAt(1, "hi\r");
  door.TypeAt(2, "ok\r");
  KeepScreenAt(2.5);
  door.TypeAt(3, "\x1b");
  door.TypeAt(4, "\r");
  door.TypeAt(5, "x");
  const pc::TextScreen before = door.screen;
  ASSERT_FALSE(WaitEnds());
  const std::string& sent = door.line->Sent();
  EXPECT_NE(sent.find("\x1b[1;36;40mh\x1b[1;36;40mi\n\r\x1b[1;37;40m\n\x1b[1;36;40m\r"),
            std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;37;40mo\x1b[1;37;40mk\n\r\x1b[1;37;40m\n\x1b[1;37;40m\r"),
            std::string::npos);
  EXPECT_EQ(sent.find("Sysop, press"), std::string::npos);  // the local screen's alone
  EXPECT_NE(RowWith(kept, "Sysop, press ESC to exit."), 0);
  // Once the chat and its page pause are over, the local screen is given back.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(door.screen.RowText(row), before.RowText(row));
  EXPECT_EQ(door.screen.CursorRow(), before.CursorRow());
  EXPECT_EQ(door.screen.CursorColumn(), before.CursorColumn());
}

struct WrapCase {
  const char* name;
  bool caller;
  char after;  // typed once the cursor stands past column 72
  bool wraps;
};

class WrapTest : public HotKeysTest, public testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, BlankPastColumn72StartsANewLine) {
  const WrapCase& c = GetParam();
  std::string text = std::string(72, 'a') + c.after + "b";
  door.PressAt(0, pc::kKeyF7);
  if (c.caller)
    door.FeedAt(1, text);
  else
    door.TypeAt(1, text);
  KeepScreenAt(50);
  door.TypeAt(100, "\x1b");
  door.TypeAt(101, "\r");
  door.TypeAt(102, "x");
  ASSERT_FALSE(WaitEnds());
  int row = RowWith(kept, std::string(72, 'a'));
  ASSERT_NE(row, 0);
  std::string line = kept.RowText(row);
  if (c.wraps) {
    EXPECT_EQ(kept.RowText(row + 1)[0], 'b');
    EXPECT_EQ(line.substr(72, 2), "  ");
  } else {
    EXPECT_EQ(line.substr(72, 2), std::string(1, c.after) + "b");
  }
}

INSTANTIATE_TEST_SUITE_P(HotKeys, WrapTest,
                         testing::Values(WrapCase{"CallerBlank", true, ' ', true},
                                         WrapCase{"CallerLetter", true, 'c', false},
                                         WrapCase{"SysopBlank", false, ' ', true},
                                         WrapCase{"SysopLetter", false, 'c', false}),
                         [](const testing::TestParamInfo<WrapCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HotKeysTest, F10DuringAChatLeavesAtOnce) {
  door.PressAt(0, pc::kKeyF7);
  door.PressAt(5, pc::kKeyF10);
  EXPECT_TRUE(WaitEnds());
  EXPECT_EQ(exits, 0);  // the recall does not run the game's exit
  const std::string& sent = door.line->Sent();
  EXPECT_NE(sent.find("<Chat Mode Engaged>"), std::string::npos);
  EXPECT_EQ(sent.find("<Chat Mode Ended>"), std::string::npos);
  EXPECT_LT(sent.find("has requested that you "), sent.find("Closing the "));
  EXPECT_LT(door.clock.Now(), 36006);
}

TEST_F(HotKeysTest, F7PressesDuringAChatGiveOneMoreChatAfterIt) {
  door.PressAt(0, pc::kKeyF7);
  for (double at : {5.0, 6.0, 7.0}) door.PressAt(at, pc::kKeyF7);
  door.TypeAt(10, "\x1b");
  door.TypeAt(11, "\r");
  door.TypeAt(20, "\x1b");
  door.TypeAt(21, "\r");
  door.TypeAt(22, "x");
  ASSERT_FALSE(WaitEnds());
  EXPECT_EQ(key, "X");
  const std::string& sent = door.line->Sent();
  EXPECT_EQ(Count(sent, "<Chat Mode Engaged>"), 2u);
  EXPECT_EQ(Count(sent, "<Chat Mode Ended>"), 2u);
  // The second chat opens only after the first one's page pause.
  EXPECT_GT(sent.rfind("<Chat Mode Engaged>"), sent.find("to continue..."));
}

TEST_F(HotKeysTest, HangupSignalEndsTheChat) {
  lines::InstallHangupSignals();
  door.PressAt(0, pc::kKeyF7);
  door.keyboard.At(door.clock.Now() + 5, [] { std::raise(SIGTERM); });
  bool ended = WaitEnds();
  lines::ResetHangupForTests();
  EXPECT_TRUE(ended);
  EXPECT_NE(door.line->Sent().find("<Chat Mode Ended>"), std::string::npos);
  EXPECT_LT(door.clock.Now(), 36006);
  EXPECT_EQ(exits, 1);  // the money is saved
  EXPECT_NE(door.dir.Read("FIVEDRAW.ERR").find("Test Caller Dropped Carrier on"),
            std::string::npos);
}

TEST(HotKeysLocalTest, F7IsAnOrdinaryKeyAndF10NamesDos) {
  TimedDoor door;
  door.OpenLocal();
  door.kit.hotkeys.Wire();
  EXPECT_FALSE(door.kit.hotkeys.F7Trapped());
  door.keyboard.Press(pc::kKeyF7);
  EXPECT_EQ(door.kit.input.WaitKey(), pc::kKeyF7);

  door.keyboard.Press(pc::kKeyF10);
  EXPECT_THROW(door.kit.input.WaitKey(), host::ProgramExit);
  bool shown = false;
  for (int row = 1; row <= 25; ++row)
    shown |= door.screen.RowText(row).find(std::string(17, ' ') +
                                           "Sysop has requested that you return to DOS . . .") == 0;
  EXPECT_TRUE(shown);
  EXPECT_EQ(door.line->Sent(), "");
}

// The blanks are half of what the name leaves of 37, rounded down: 8 letters give 29 / 2 = 14, and
// an empty name gives 18. From 37 letters on there are none, and a longer name must not make the
// count negative.
struct RecallCase {
  const char* name;
  std::string bbs;
  std::size_t blanks;
};

class RecallTest : public HotKeysTest, public testing::WithParamInterface<RecallCase> {};

TEST_P(RecallTest, CentresTheRecallLine) {
  door.kit.session.board.name = GetParam().bbs;
  // The recall is called directly, without a key or a wait, so the board's name has to be set
  // before it.
  door.kit.hotkeys.SysopRecall();
  EXPECT_NE(door.line->Sent().find("\x1b[1;33;40m" + std::string(GetParam().blanks, ' ') +
                                   "Sysop \x1b[1;31;40mhas requested that you \x1b[1;37;40mreturn "
                                   "\x1b[1;31;40mto \x1b[1;33;40m" +
                                   GetParam().bbs + " . . ."),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(HotKeys, RecallTest,
                         testing::Values(RecallCase{"Short", "TEST BBS", 14},
                                         RecallCase{"Empty", "", 18},
                                         RecallCase{"ThirtySeven", std::string(37, 'N'), 0},
                                         RecallCase{"Longer", std::string(40, 'N'), 0}),
                         [](const testing::TestParamInfo<RecallCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// The keys of a door kit beyond chat and recall: the caller's time, hanging up, locking
// out, the caller's keyboard and the list of keys.

TEST_F(HotKeysTest, UpAndDownMoveTheMinutesByFiveAtOnce) {
  door.kit.status.DrawStatusLine();
  door.kit.input.UpdateTimeLeft(door.kit.session.TimeLimitEnd);
  EXPECT_EQ(door.kit.session.ShownMinutes, " 29");
  const double end = door.kit.session.TimeLimitEnd;
  door.PressAt(1, pc::kKeyUp);
  KeepScreenAt(1.5);
  door.PressAt(2, pc::kKeyDown);
  door.PressAt(2, pc::kKeyDown);
  door.TypeAt(3, "x");
  ASSERT_FALSE(WaitEnds());
  EXPECT_EQ(kept.RowText(24).substr(75, 3), " 34");  // the status line at once
  EXPECT_EQ(door.kit.session.ShownMinutes, " 24");
  EXPECT_NEAR(door.kit.session.TimeLimitEnd, end - 300, 1e-6);
  EXPECT_EQ(door.screen.RowText(24).substr(75, 3), " 24");
}

TEST(HotKeysWarningTest, TheWarningsFollowTheNewTime) {
  // 29.5 minutes less 25 leaves 4.5: a line started 100 seconds on is in the last three
  // minutes, unless Up gave five more first.
  for (bool up : {false, true}) {
    TimedDoor door;
    door.OpenRemote(true, 30.5);
    door.kit.hotkeys.Wire();
    for (int press = 0; press < 5; ++press) door.PressAt(1, pc::kKeyDown);
    if (up) door.PressAt(99, pc::kKeyUp);
    door.FeedAt(100, "y");
    EXPECT_EQ(door.kit.input.WaitKey(), "Y");
    door.line->TakeSent();
    door.FeedAt(1, "\r");
    door.kit.input.InputLine("Bet?");
    EXPECT_EQ(door.line->Sent().find(" <2 min> ") != std::string::npos, !up) << up;
  }
}

TEST_F(HotKeysTest, ATakeBelowOneMinuteEndsTheCallAsTheTimeLimitDoes) {
  for (int press = 0; press < 6; ++press) door.PressAt(1, pc::kKeyDown);
  EXPECT_TRUE(WaitEnds());
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(door.kit.session.ended_by, doorkit::CallEnd::kTimeLimit);
  EXPECT_NE(door.line->Sent().find(">< Time Limit Exceeded ><"), std::string::npos);
  EXPECT_EQ(door.kit.session.ShownMinutes, " 4");  // five presses took it to 4.5 minutes
}

TEST_F(HotKeysTest, UpAndDownDuringAChatChangeTheFrozenTime) {
  const double left = door.kit.session.TimeLimitEnd - door.clock.Now();
  door.PressAt(0, pc::kKeyF7);
  door.PressAt(100, pc::kKeyUp);
  door.TypeAt(600, "\x1b");
  door.TypeAt(601, "\r");
  door.TypeAt(602, "x");
  ASSERT_FALSE(WaitEnds());
  EXPECT_NEAR(door.kit.session.TimeLimitEnd - door.clock.Now(), left + 300 - 2, 0.5);
}

TEST_F(HotKeysTest, AltHHangsUpAndSavesTheMoney) {
  door.PressAt(1, pc::kKeyAltH);
  EXPECT_TRUE(WaitEnds());
  EXPECT_EQ(exits, 1);  // the game's exit saves the call's money
  EXPECT_EQ(door.kit.session.ended_by, doorkit::CallEnd::kSysopHangUp);
  EXPECT_TRUE(door.kit.session.LocalMode);
  EXPECT_FALSE(door.line->Dtr());
  // The line is dropped: the closing lines reach the local screen alone.
  EXPECT_EQ(door.line->Sent().find("Closing the "), std::string::npos);
  EXPECT_FALSE(door.dir.Exists("FIVEDRAW.BAR"));
}

TEST_F(HotKeysTest, AltLLocksTheCallerOutAndHangsUp) {
  door.dir.Write("FIVEDRAW.BAR", "Someone Else\r\n");
  door.PressAt(1, pc::kKeyAltL);
  EXPECT_TRUE(WaitEnds());
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(door.kit.session.ended_by, doorkit::CallEnd::kSysopHangUp);
  EXPECT_EQ(door.dir.Read("FIVEDRAW.BAR"), "Someone Else\r\nTest Caller\r\n");
}

TEST_F(HotKeysTest, AltLWithABarFileThatCannotBeWrittenStillHangsUp) {
  ASSERT_EQ(::mkfifo((door.dir.path() + "/FIVEDRAW.BAR").c_str(), 0600), 0);
  door.PressAt(1, pc::kKeyAltL);
  EXPECT_TRUE(WaitEnds());
  EXPECT_EQ(exits, 1);
  EXPECT_NE(door.dir.Read("FIVEDRAW.ERR").find("Test Caller was not locked out"),
            std::string::npos);
}

TEST_F(HotKeysTest, AltKDropsTheCallersKeysUntilPressedAgain) {
  door.PressAt(1, pc::kKeyAltK);
  door.FeedAt(2, "a");
  KeepScreenAt(2.5);
  door.PressAt(3, pc::kKeyAltK);
  door.FeedAt(4, "b");
  ASSERT_FALSE(WaitEnds());
  EXPECT_EQ(key, "B");  // the a came while the keys were off
  EXPECT_NE(kept.RowText(24).find("KEYS OFF"), std::string::npos);
  EXPECT_EQ(door.screen.RowText(24).find("KEYS OFF"), std::string::npos);
}

TEST_F(HotKeysTest, AltKLeavesTheWatchesRunning) {
  door.PressAt(1, pc::kKeyAltK);
  door.FeedAt(100, "a");
  EXPECT_TRUE(WaitEnds());  // the idle limit, though the caller typed
  EXPECT_EQ(door.kit.session.ended_by, doorkit::CallEnd::kIdleLimit);
}

TEST_F(HotKeysTest, F1ShowsTheSysopsKeysForTenSeconds) {
  door.kit.status.DrawStatusLine();
  const std::string status = door.screen.RowText(25);
  door.PressAt(1, pc::kKeyF1);
  KeepScreenAt(10.5);
  pc::TextScreen after;
  door.keyboard.At(door.clock.Now() + 11.5, [&] { after = door.screen; });
  door.TypeAt(30, "x");
  ASSERT_FALSE(WaitEnds());
  EXPECT_NE(kept.RowText(25).find("Alt-K=Caller's keys off/on"), std::string::npos);
  EXPECT_NE(kept.RowText(24).find("Alt-H=Hang up"), std::string::npos);
  EXPECT_NE(kept.RowText(24).find("Time left -=>"), std::string::npos);
  EXPECT_EQ(after.RowText(25), status);  // back without a key from anyone
}

TEST(HotKeysLocalTest, TheCallersKeysAreNoneOfALocalSessionButTheTimeIs) {
  TimedDoor door;
  door.OpenLocal(30);
  door.kit.hotkeys.Wire();
  door.keyboard.Press(pc::kKeyAltH);
  EXPECT_EQ(door.kit.input.WaitKey(), pc::kKeyAltH);
  const double end = door.kit.session.TimeLimitEnd;
  door.keyboard.Press(pc::kKeyUp);
  door.keyboard.Type("x");
  EXPECT_EQ(door.kit.input.WaitKey(), "X");
  EXPECT_NEAR(door.kit.session.TimeLimitEnd, end + 300, 1e-6);
}

// A caller the sysop locked out: told so, back to the board after a key or 10 seconds, the
// program over the kit never started (its exit never runs).
class BarredCallTest : public testing::Test {
 protected:
  void SetUp() override { door.OpenRemote(true, 30.5); }
  // TurnAwayIfBarred; true when it ended the program.
  bool TurnsAway() {
    try {
      door.kit.barred.TurnAwayIfBarred();
      return false;
    } catch (const host::ProgramExit&) {
      return true;
    }
  }
  TimedDoor door;
};

TEST_F(BarredCallTest, ABarredCallerIsToldAndSentBack) {
  struct Case {
    const char* name;
    std::string bar;
    bool turned_away;
  };
  const Case cases[] = {
      {"the name as stored", "Test Caller\r\n", true},
      {"any case and blanks", "Somebody\n  tEST   caller \n", true},
      {"another name", "Test Callers\r\n", false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    TimedDoor fresh;
    fresh.OpenRemote(true, 30.5);
    fresh.dir.Write("FIVEDRAW.BAR", c.bar);
    const double start = fresh.clock.Now();
    bool ended = false;
    try {
      fresh.kit.barred.TurnAwayIfBarred();
    } catch (const host::ProgramExit&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.turned_away) << c.name;
    EXPECT_EQ(fresh.line->Sent().find("You are locked out of Quintadeal by the sysop.") !=
                  std::string::npos,
              c.turned_away)
        << c.name;
    if (c.turned_away) {
      EXPECT_NEAR(fresh.clock.Now() - start, 10, 0.1) << c.name;
    }
  }
}

TEST_F(BarredCallTest, AKeyEndsTheWait) {
  door.dir.Write("FIVEDRAW.BAR", "Test Caller\r\n");
  const double start = door.clock.Now();
  door.line->Feed("\r");  // typed before the lock-out line: no key of the wait
  door.FeedAt(2, "x");
  EXPECT_TRUE(TurnsAway());
  EXPECT_NEAR(door.clock.Now() - start, 2, 0.1);
  EXPECT_NE(door.line->Sent().find("Closing the "), std::string::npos);
}

TEST_F(BarredCallTest, ABarFileThatIsNoFileIsLoggedAndTheCallGoesOn) {
  ASSERT_EQ(::mkfifo((door.dir.path() + "/FIVEDRAW.BAR").c_str(), 0600), 0);
  EXPECT_FALSE(TurnsAway());  // a FIFO nobody writes never holds the call
  EXPECT_NE(door.dir.Read("FIVEDRAW.ERR").find("FIVEDRAW.BAR <=- Not read"), std::string::npos);
}
