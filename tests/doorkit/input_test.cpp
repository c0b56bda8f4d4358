// WaitKey and InputLine with their watches, on the fake clock: the idle warning and
// timeout, the time limit and its tag, the carrier, type-ahead, editing and the chunk rule.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "host/door_error.h"
#include "lines/stdio_line.h"
#include "pc/keyboard.h"
#include "support/test_door.h"
#include "support/timed_door.h"

namespace {

using testing_support::Count;
using testing_support::TimedDoor;

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    door.OpenRemote();
    door.kit.input.SetExitGame([this] {
      exit_at = door.clock.Now();
      exit_sleeps = door.clock.Sleeps();
      ++exits;
    });
  }

  // Runs step; true when it ended the program.
  bool Ends(const std::function<void()>& step) {
    try {
      step();
      return false;
    } catch (const host::ProgramExit&) {
      return true;
    }
  }

  TimedDoor door;
  doorkit::Input& input = door.kit.input;
  double exit_at = -1;
  int exit_sleeps = 0;
  int exits = 0;
};

struct IdleCase {
  const char* name;
  bool line;                                         // InputLine, else WaitKey
  double start;                                      // the clock when the input starts
  std::vector<std::pair<double, std::string>> keys;  // keys typed meanwhile (not Enter)
};

class IdleTest : public InputTest, public testing::WithParamInterface<IdleCase> {};

// Warned after two minutes, returned after three, typing or not: the deadlines are set when
// the input starts. Nothing oversleeps a deadline, and a wait sleeps until the next one.
TEST_P(IdleTest, WarnsAtTwoMinutesAndReturnsAtThree) {
  const IdleCase& c = GetParam();
  door.clock.Set(c.start);
  door.kit.session.TimeLimitEnd = c.start + 3600;
  for (const auto& [at, keys] : c.keys) door.TypeAt(at, keys);
  std::string before_warning;
  std::string after_warning;
  door.keyboard.At(c.start + 119.9, [&] { before_warning = door.line->Sent(); });
  door.keyboard.At(c.start + 120.3, [&] { after_warning = door.line->Sent(); });
  int sleeps = door.clock.Sleeps();

  EXPECT_TRUE(Ends([&] { c.line ? input.InputLine() : input.WaitKey(); }));
  EXPECT_EQ(exits, 1);
  EXPECT_GT(exit_at, c.start + 180);
  EXPECT_LT(exit_at, c.start + 180.01);
  // One sleep per moment something can happen (the minutes shown change, the warning, the
  // timeout, a key), never a slice of its own.
  EXPECT_LE(door.clock.Sleeps() - sleeps, 6 + static_cast<int>(c.keys.size()));

  const std::string warning = "You have 1 minute to enter a command ";
  EXPECT_EQ(before_warning.find(warning), std::string::npos);
  EXPECT_NE(after_warning.find(warning), std::string::npos);
  const std::string& sent = door.line->Sent();
  std::size_t warned = sent.find(warning);
  std::size_t timeout = sent.find("You have not input anything in 3 minutes!!");
  ASSERT_NE(timeout, std::string::npos);
  EXPECT_LT(warned, timeout);
  EXPECT_NE(sent.find("or you will be returned to the BBS!!"), std::string::npos);
  EXPECT_NE(sent.find("You are now being returned to the BBS."), std::string::npos);
  EXPECT_TRUE(door.kit.session.SessionOver);
}

INSTANTIATE_TEST_SUITE_P(
    Input, IdleTest,
    testing::Values(IdleCase{"WaitKey", false, 36000, {}},
                    IdleCase{"WaitKeyAcrossMidnight", false, 86350, {}},
                    IdleCase{"SlowTypist", true, 36000, {{10, "a"}, {100, "b"}, {170, "c"}}},
                    IdleCase{"LineAcrossMidnight", true, 86300, {{150, "x"}}}),
    [](const testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

TEST_F(InputTest, TimeLimitHoldsAcrossMidnight) {
  door.clock.Set(86390);
  door.kit.session.TimeLimitEnd = 86390 + 60;
  door.TypeAt(30, "k");
  std::string key;
  ASSERT_FALSE(Ends([&] { key = input.WaitKey(); }));
  EXPECT_EQ(key, "K");
  EXPECT_EQ(door.kit.session.ShownMinutes, " 0");
  EXPECT_TRUE(Ends([&] { input.WaitKey(); }));
  EXPECT_GT(exit_at, 86450);
  EXPECT_LT(exit_at, 86450.01);
  EXPECT_NE(door.line->Sent().find(">< Time Limit Exceeded ><"), std::string::npos);
}

TEST_F(InputTest, MinutesTagOnlyInTheLastThreeMinutes) {
  door.kit.session.TimeLimitEnd = door.clock.Now() + 200;
  door.TypeAt(0, "k");
  input.WaitKey();
  EXPECT_EQ(door.kit.session.ShownMinutes, " 3");
  EXPECT_TRUE(door.kit.session.TimeWarnDue);
  EXPECT_EQ(door.ScreenRow(24).substr(75), " 3");
  door.TypeAt(1, "\r");
  input.InputLine();
  EXPECT_EQ(door.line->Sent().find("min>"), std::string::npos);

  door.TypeAt(25, "k");  // 175 seconds left
  input.WaitKey();
  EXPECT_EQ(door.ScreenRow(24).substr(75), " 2");
  door.TypeAt(1, "\r");
  door.line->TakeSent();
  input.InputLine();
  EXPECT_EQ(door.line->TakeSent().find("\x1b[1;37;41m <2 min> "), 0u);
  EXPECT_TRUE(door.kit.session.TimeWarnDue);  // due again: every pass sets it
}

struct CarrierCase {
  const char* name;
  bool line;
  bool trap_on_after;  // WaitKey ends through EndSession, InputLine through CheckCarrier
};

class CarrierTest : public InputTest, public testing::WithParamInterface<CarrierCase> {};

TEST_P(CarrierTest, LostCarrierClosesThePortLogsAndEnds) {
  door.kit.leave.SetTrap(true);
  door.keyboard.At(door.clock.Now() + 5, [&] { door.line->SetCarrier(false); });
  EXPECT_TRUE(Ends([&] { GetParam().line ? input.InputLine() : input.WaitKey(); }));
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(door.kit.com.IsOpen());
  EXPECT_TRUE(door.kit.session.LocalMode);
  EXPECT_EQ(door.kit.leave.TrapOn(), GetParam().trap_on_after);
  // TEST BBS has 8 letters: the notice starts at column (51 - 8) / 2.
  EXPECT_EQ(door.screen.RowText(13).substr(20, 41), " Carrier Dropped - Returning to TEST BBS ");
  EXPECT_EQ(door.dir.Read("FIVEDRAW.ERR"),
            "Test Caller Dropped Carrier on 12-22-2026 at 10:00:05\r\n");
  // Nothing goes to the caller after the loss.
  EXPECT_EQ(door.line->Sent().find("Closing the"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Input, CarrierTest,
                         testing::Values(CarrierCase{"WaitKey", false, true},
                                         CarrierCase{"InputLine", true, false}),
                         [](const testing::TestParamInfo<CarrierCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(InputLocalTest, HangupSignalEndsTheSessionThroughTheExit) {
  TimedDoor local;
  local.OpenLocal();
  int local_exits = 0;
  local.kit.input.SetExitGame([&] { ++local_exits; });
  lines::InstallHangupSignals();
  std::raise(SIGTERM);
  bool ended = false;
  try {
    local.kit.input.WaitKey();
  } catch (const host::ProgramExit&) {
    ended = true;
  }
  lines::ResetHangupForTests();
  EXPECT_TRUE(ended);
  EXPECT_EQ(local_exits, 1);
}

TEST_F(InputTest, TypeAheadFeedsTheNextLinesButNotWaitKey) {
  door.keyboard.Type("b;10;d\rx");
  EXPECT_EQ(input.InputLine(), "b");
  EXPECT_EQ(input.TypeAhead, "10\rd\r");
  EXPECT_EQ(input.WaitKey(), "X");
  double before = door.clock.Now();
  EXPECT_EQ(input.InputLine(), "10");
  EXPECT_EQ(input.InputLine(), "d");
  EXPECT_EQ(input.TypeAhead, "");
  EXPECT_EQ(door.clock.Now(), before);  // queued lines need no waiting
}

TEST_F(InputTest, ThePromptGoesBeforeTheLineWithABlankAfterIt) {
  door.keyboard.Type("ab\r");
  EXPECT_EQ(input.InputLine("Bet?"), "ab");
  const std::string& sent = door.line->Sent();
  const std::size_t prompt = sent.find("Bet? ");
  ASSERT_NE(prompt, std::string::npos) << sent;
  EXPECT_LT(prompt, sent.find('a'));
  EXPECT_EQ(door.ScreenRow(1), "Bet? ab");
}

struct EditCase {
  const char* name;
  std::vector<std::string> keys;  // Enter follows
  std::string line;
  std::size_t backspaces;  // BS, blank, BS sent to the caller
};

class EditTest : public InputTest, public testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, EditsAndEchoes) {
  for (const std::string& key : GetParam().keys) door.keyboard.Press(key);
  door.keyboard.Press("\r");
  EXPECT_EQ(input.InputLine(), GetParam().line);
  EXPECT_EQ(Count(door.line->Sent(), "\b \b"), GetParam().backspaces);
  EXPECT_EQ(input.KeyText, "");
}

INSTANTIATE_TEST_SUITE_P(
    Input, EditTest,
    testing::Values(EditCase{"Backspace", {"a", "b", "\b"}, "a", 1},
                    EditCase{"BackspaceOnEmptyLine", {"\b", "\b", "x"}, "x", 0},
                    EditCase{"BelActsAsBackspace", {"a", "b", "\a", "c"}, "ac", 1},
                    EditCase{"DelIsAppended", {"a", "\x7f"}, "a\x7f", 0},
                    EditCase{"BlanksTrimmed", {" ", " ", "h", "i", " "}, "hi", 1},
                    EditCase{"BlankRunsCollapse", {"a", " ", " ", " ", "b"}, "a b", 2},
                    EditCase{"ControlAndExtendedKeysIgnored",
                             {"a", "\x01", "\x1b", pc::kKeyF10, "\x80", "b"},
                             "ab",
                             0}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(InputTest, KeyAfterTheLimitEndsTheLine) {
  door.keyboard.Type(std::string(254, 'x') + "yz");
  EXPECT_EQ(input.InputLine(), std::string(253, 'x') + "\r");
  EXPECT_EQ(Count(door.line->Sent(), "x"), 253u);
  EXPECT_EQ(door.line->Sent().find('y'), std::string::npos);
}

struct SpeedCase {
  const char* name;
  std::string bytes;  // what the caller sends during a line input and the key wait after it
  std::string line;   // the line the input returns
  std::string key;    // the key the wait returns
};

class TypingSpeedTest : public InputTest, public testing::WithParamInterface<SpeedCase> {};

// The same bytes sent all at once or one at a time give the same line and the same key:
// a chunk is taken apart, and the LF or NUL of a telnet Enter is never a key of its own.
TEST_P(TypingSpeedTest, SameKeysGiveTheSameLines) {
  const SpeedCase& c = GetParam();
  for (bool one_at_a_time : {false, true}) {
    SCOPED_TRACE(one_at_a_time ? "one at a time" : "all at once");
    testing_support::TimedDoor fresh;
    fresh.OpenRemote();
    fresh.kit.input.SetExitGame([] {});
    if (one_at_a_time) {
      for (std::size_t i = 0; i < c.bytes.size(); ++i)
        fresh.FeedAt(1 + 0.1 * static_cast<double>(i), c.bytes.substr(i, 1));
    } else {
      fresh.FeedAt(1, c.bytes);
    }
    doorkit::Input& in = fresh.kit.input;
    std::string line;
    ASSERT_FALSE(Ends([&] { line = in.InputLine(); }));
    EXPECT_EQ(line, c.line);
    std::string key;
    ASSERT_FALSE(Ends([&] { key = in.WaitKey(); }));
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(fresh.line->Sent().find('\r' + c.line), std::string::npos) << "CR echoed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Input, TypingSpeedTest,
    testing::Values(SpeedCase{"LetterAndCr", "z\rq", "z", "Q"},
                    SpeedCase{"CrLf", "E\r\nq", "E", "Q"},
                    SpeedCase{"CrNul", std::string("E\r\0q", 4), "E", "Q"},
                    SpeedCase{"LineModeClient", "10 d\r\n\r\n", "10 d", "\r"},
                    SpeedCase{"ControlBytesInALine",
                              "a\x01"
                              "b\x7f\bc\r\n\n",
                              "abc", "\n"},
                    SpeedCase{"CursorKeysIgnored", "\x1b[A5\x1bOB\x1b[1;5C\r\nx", "5", "X"},
                    SpeedCase{"EscapeCutShortByEnter", "ab\x1b[\r\nx", "ab", "X"},
                    SpeedCase{"LoneLfIsAKey", "k\r\r\n", "k", "\r"},
                    SpeedCase{"LoneEscIsAKey", "k\r\x1b", "k", "\x1b"},
                    SpeedCase{"FunctionKeysIgnored", "\x1b[[E\x1b[15~7\x1bOP\r\x1b[Dz", "7", "Z"}),
    [](const testing::TestParamInfo<SpeedCase>& info) { return std::string(info.param.name); });

struct HeldCase {
  const char* name;
  double time_left;   // seconds to the time limit when the caller sends XOFF
  double ends_after;  // seconds after the XOFF at which the call ends
  const char* shown;  // what the caller gets once the XOFF is let go
};

class HeldOutputTest : public InputTest, public testing::WithParamInterface<HeldCase> {};

// A caller's XOFF that never gets its XON holds the node only until the idle limit (three
// minutes from the hold) or the time limit, whichever comes first; the exit sequence runs
// with the output flowing again.
TEST_P(HeldOutputTest, XoffWithoutXonEndsAtTheFirstLimit) {
  const HeldCase& c = GetParam();
  const double start = door.clock.Now();
  door.kit.session.TimeLimitEnd = start + c.time_left;
  door.line->Feed("\x13");
  door.bus.Service();
  door.line->TakeSent();
  const int sleeps = door.clock.Sleeps();
  EXPECT_TRUE(Ends([&] { door.kit.output.PrintWhite("held"); }));
  EXPECT_EQ(exits, 1);
  EXPECT_GT(exit_at - start, c.ends_after);
  EXPECT_LT(exit_at - start, c.ends_after + 0.01);
  // The held wait sleeps once, to the limit, never in slices.
  EXPECT_EQ(exit_sleeps - sleeps, 1);
  const std::string sent = door.line->Sent();
  EXPECT_NE(sent.find(c.shown), std::string::npos) << sent;
  EXPECT_NE(sent.find("Please wait for the BBS to reload . . ."), std::string::npos);
  EXPECT_EQ(sent.find("held"), std::string::npos);
  EXPECT_FALSE(door.kit.com.OutputHeld());
}

INSTANTIATE_TEST_SUITE_P(
    Input, HeldOutputTest,
    testing::Values(HeldCase{"IdleLimit", 3600, 180, "You have not input anything in 3 minutes!!"},
                    HeldCase{"TimeLimit", 60, 60, ">< Time Limit Exceeded ><"}),
    [](const testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

struct HeldEventCase {
  const char* name;
  std::vector<std::pair<double, std::string>> bytes;  // from the caller, seconds after XOFF
  double goes_on_at;                                  // the XON's moment: output goes on then
};

class HeldEventTest : public InputTest, public testing::WithParamInterface<HeldEventCase> {};

// While the caller's XOFF holds the output, the door sleeps until the caller's next byte
// (one sleep each, whatever their spacing) and goes on at the XON's moment.
TEST_P(HeldEventTest, HeldWaitSleepsUntilTheCallersNextByte) {
  const HeldEventCase& c = GetParam();
  const double start = door.clock.Now();
  door.kit.session.TimeLimitEnd = start + 3600;
  door.line->Feed("\x13");
  door.bus.Service();
  door.line->TakeSent();
  for (const auto& [at, bytes] : c.bytes) door.FeedAt(at, bytes);
  const int sleeps = door.clock.Sleeps();
  EXPECT_FALSE(Ends([&] { door.kit.output.PrintWhite("held"); }));
  EXPECT_EQ(exits, 0);
  EXPECT_FALSE(door.kit.com.OutputHeld());
  EXPECT_NE(door.line->Sent().find("held"), std::string::npos);
  EXPECT_GE(door.clock.Now() - start, c.goes_on_at);
  EXPECT_LT(door.clock.Now() - start, c.goes_on_at + 0.01);
  EXPECT_EQ(door.clock.Sleeps() - sleeps, static_cast<int>(c.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Input, HeldEventTest,
    testing::Values(HeldEventCase{"XonAfterAMinute", {{60, "\x11"}}, 60},
                    HeldEventCase{
                        "KeysWhileHeldThenXon", {{20, "a"}, {90, "bc"}, {170, "\x11"}}, 170}),
    [](const testing::TestParamInfo<HeldEventCase>& info) { return std::string(info.param.name); });

TEST_F(InputTest, AnyByteStreamFromTheCallerIsSafe) {
  // Every byte value but XON and XOFF, which hold the door's output as the caller asks.
  std::string noise;
  for (int i = 0; i < 6000; ++i) {
    char c = static_cast<char>((i * 131 + 7) % 256);
    if (c != 17 && c != 19) noise += c;
  }
  door.FeedAt(1, noise);
  door.FeedAt(2, noise);
  door.TypeAt(3, "\r");
  EXPECT_LE(input.InputLine().size(), 252u + serial::ComDriver::kRingSize + 1);
  EXPECT_FALSE(door.kit.session.SessionOver);
}

TEST_F(InputTest, EveryTwentyThirdPagedLinePauses) {
  door.keyboard.Type("\r");
  for (int i = 0; i < 22; ++i) {
    door.kit.session.MessageText = "line";
    input.PagedNewLine();
  }
  EXPECT_EQ(door.line->Sent().find("to continue..."), std::string::npos);
  EXPECT_EQ(door.kit.session.PageLines, 22);
  door.kit.session.MessageText = "line";
  input.PagedNewLine();
  EXPECT_NE(door.line->Sent().find("to continue..."), std::string::npos);
  EXPECT_EQ(door.kit.session.PageLines, 0);
  EXPECT_FALSE(door.keyboard.HasKey());  // the Enter was read by the pause
}

TEST_F(InputTest, PagedLineAfterTheSessionIsOverOnlyEndsTheLine) {
  door.kit.session.SessionOver = true;
  door.kit.session.MessageText = "kept";
  input.PagedNewLine();
  EXPECT_EQ(door.line->TakeSent(), "\n\r\x1b[1;37;40m ");
  EXPECT_EQ(door.kit.session.MessageText, "kept");
}

}  // namespace
