// Whole calls, as a caller makes them: the door runs as a child process in a node folder,
// the test renders every byte it sends in a terminal emulator and types keys.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";
// The output modes a call is played in where both matter.
constexpr const char* kOutputModes[] = {"STANDARD", "COMPACT"};

// What a cell shows. A blinking print sends "bold gives way to blink", so whether a blinking
// cell is bright on the caller's side depends on the print before it; its brightness is
// left out.
std::string Look(const VtermScreen& screen, int row, int column) {
  std::string look = screen.LookAt(row, column);
  std::size_t fg = look.find(" fg");
  if (fg != std::string::npos && look.find(" blink") != std::string::npos) {
    int colour = std::stoi(look.substr(fg + 3));
    look = look.substr(0, fg) + " fg" + std::to_string(colour % 8) + " blink";
  }
  return look;
}

// Rows 1 to 23 of the caller's screen and of the sysop's screen hold the same characters,
// in the same colours and blinking, and both show or hide the cursor.
void ExpectScreensAgree(DoorProcess& door, const std::string& step) {
  door.Pump(0.15);
  EXPECT_EQ(door.caller.CursorVisible(), door.local.CursorVisible()) << "after " << step;
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(door.caller.Row(row), door.local.Row(row)) << "row " << row << " after " << step;
    for (int column = 1; column <= 80; ++column)
      EXPECT_EQ(Look(door.caller, row, column), Look(door.local, row, column))
          << "cell " << row << "," << column << " after " << step;
  }
}

// The whole call in each output mode: STANDARD sends every screen as the door prints it,
// COMPACT only what the caller's screen lacks.
class FullCall : public ::testing::TestWithParam<const char*> {};

TEST_P(FullCall, ThroughEveryScreenWithBothScreensAgreeing) {
  NodeSetup setup;
  setup.output = GetParam();
  Node node(setup);
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ExpectScreensAgree(door, "main menu");
  EXPECT_TRUE(door.local.Contains("F10")) << door.local.Text();
  EXPECT_FALSE(door.caller.Contains("F10"));  // the status rows stay the sysop's

  door.Type("I");  // instructions: pages, then the closing banner
  ASSERT_TRUE(door.WaitForCaller("to continue", 15)) << door.caller.Text();
  ExpectScreensAgree(door, "instructions page");
  door.Type("E\r");
  ASSERT_TRUE(door.WaitForCaller("Watch for future Kestrelwood Releases", 15));
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15)) << door.caller.Text();

  door.Type("S");  // top scores
  ASSERT_TRUE(door.WaitForCaller("Best Score This Year", 15)) << door.caller.Text();
  ExpectScreensAgree(door, "top scores");
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15));

  door.Type("B");  // the game: the odds panel first
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15)) << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("Royal Flush"));
  ExpectScreensAgree(door, "odds panel");
  door.Type("x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
  door.Type("10\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15)) << door.caller.Text();
  ExpectScreensAgree(door, "deal");
  door.Type("13");
  ASSERT_TRUE(door.WaitForCaller("DROP", 15)) << door.caller.Text();
  ExpectScreensAgree(door, "toggles");
  door.Type("D");
  door.Pump(0.5);
  ExpectScreensAgree(door, "draw");
  door.Type("S");  // stay: the hand is paid, the next bet is asked for
  ASSERT_TRUE(door.WaitForCaller("QUIT", 15)) << door.caller.Text();
  door.Pump(0.3);
  ExpectScreensAgree(door, "settle");
  long long money = MoneyLeftShown(door.caller);
  ASSERT_GE(money, 90) << door.caller.Text();

  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15))
      << door.caller.Text();
  door.Type("Y");
  ASSERT_TRUE(door.WaitForCaller("The Top", 15)) << door.caller.Text();
  ExpectScreensAgree(door, "scores at the exit");
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Please wait for the BBS to reload . . .", 15))
      << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("Returning to KESTREL POINT."));
  ASSERT_EQ(door.WaitExit(10), 0);
  EXPECT_TRUE(door.caller.CursorVisible());  // given back shown

  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), money);
  EXPECT_EQ(node.Read("FIVEDRAW.PLY").size() % 52, 0u);
  std::string plain = node.Read("FIVEDRAW.ASC");
  std::string ansi = node.Read("FIVEDRAW.ANS");
  EXPECT_NE(plain.find(kCaller), std::string::npos);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(ansi.find("\x1b[1;41m"), std::string::npos);
  int lines = 0;
  for (std::size_t p = plain.find("\r\n"); p != std::string::npos; p = plain.find("\r\n", p + 2))
    ++lines;
  EXPECT_EQ(lines, 18);
  EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
}

INSTANTIATE_TEST_SUITE_P(Call, FullCall, ::testing::Values("STANDARD", "COMPACT"));

TEST(Call, HangingUpMidHandSavesTheMoneyHeldBeforeIt) {
  Node node;
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_NO_FATAL_FAILURE(ToBetPrompt(door));
  door.Type("25\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15));
  door.Pump(0.2);
  door.HangUp();
  ASSERT_EQ(door.WaitExit(2.0), 0);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 100);
  EXPECT_TRUE(node.Exists("FIVEDRAW.ANS"));
  EXPECT_TRUE(node.Exists("FIVEDRAW.ASC"));
  EXPECT_NE(node.Read("FIVEDRAW.ERR").find(std::string(kCaller) + " Dropped Carrier on "),
            std::string::npos);
}

TEST(Call, TimeLimitEndsTheCall) {
  NodeSetup setup;
  setup.door_time = 1;  // one minute held back: the time is up at once
  Node node(setup);
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  door.Start();
  ASSERT_TRUE(door.WaitForCaller("*****", 20));
  door.Type(" ");
  ASSERT_TRUE(door.WaitForCallerBytes(">< Time Limit Exceeded ><", 20)) << door.caller.Text();
  ASSERT_EQ(door.WaitExit(10), 0);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
}

TEST(Call, IdleCallerIsWarnedAndReturned) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime answers the clock calls itself, so faketime cannot speed up the
  // door's clock; the release pass plays this call, and the unit tests cover the idle limit.
  GTEST_SKIP() << "needs faketime, which the sanitizer runtime bypasses";
#endif
  Node node;
  DoorOptions options = DoorSysCall(node, kCaller);
  options.faketime = "+0 x40";  // the door's clock runs forty times as fast
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_TRUE(door.WaitForCallerBytes("You have 1 minute to enter a command", 20))
      << door.caller.Text();
  ASSERT_TRUE(door.WaitForCallerBytes("You have not input anything in 3 minutes!!", 20));
  ASSERT_TRUE(door.WaitForCallerBytes("You are now being returned to the BBS.", 5));
  ASSERT_EQ(door.WaitExit(20), 0);
}

TEST(Call, PlainCallerAnswersTheAnsiQuestion) {
  // No, yes, and yes with OUTPUT=COMPACT: the compact mode starts once the caller has ANSI.
  for (int run = 0; run < 3; ++run) {
    const bool yes = run > 0;
    const bool compact = run == 2;
    NodeSetup setup;
    if (compact) setup.output = "COMPACT";
    Node node(setup);
    DoorOptions options;
    options.args = {node.DoorSys(kCaller, 45, false)};
    options.sysop_terminal = compact;
    DoorProcess door(node.path(), options);
    door.Start();
    ASSERT_TRUE(door.WaitForCaller("Can you display ANSI Color AND ANSI Graphics <y/N>", 20));
    EXPECT_EQ(door.caller_bytes.find("\x1b[1;37;40m"), std::string::npos);  // no colour yet
    if (!yes) {
      door.Type("n");
      ASSERT_TRUE(door.WaitForCallerBytes("Please come back when you have upgraded to color!", 10));
      ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 10));
      door.Type("n");
      ASSERT_EQ(door.WaitExit(10), 0);
    } else {
      door.Type("y");
      ToMenu(door);
      if (compact)
        ExpectScreensAgree(door, "main menu after the ANSI question");
      else
        EXPECT_NE(door.caller_bytes.find("\x1b[0;34;47m"), std::string::npos);
      QuitFromMenu(door);
    }
  }
}

TEST(Call, EveryDropFileKindPlays) {
  for (int kind = 0; kind < 2; ++kind) {
    Node node;
    DoorOptions options;
    options.args = {kind == 0 ? node.CallInfo(kCaller, 40, true) : node.SfDoors(kCaller, 40, true)};
    DoorProcess door(node.path(), options);
    ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
    QuitFromMenu(door);
    EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0) << kind;
  }
}

TEST(Call, CallerOnASerialDeviceWithTheDoorStartedAtTheSysopsTerminal) {
  Node node;
  DoorOptions options;
  options.caller_on_device = true;
  options.sysop_terminal = true;
  options.args = {node.DoorSys(kCaller, 45, true)};
  DoorProcess device_door(node.path(), options);
  NodeSetup setup;
  setup.com1_line = device_door.DevicePath();
  node.WriteConfig(setup);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(device_door));
  // The caller is on the device, so the terminal the door was started at is the sysop's.
  ExpectScreensAgree(device_door, "main menu");
  EXPECT_TRUE(device_door.local.Contains("<F10>=DOOR.SYS BBS")) << device_door.local.Text();
  QuitFromMenu(device_door);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
}

TEST(Call, LocalModeWithoutATerminalSaysSoAndEnds) {
  Node node;
  DoorOptions options;  // no argument: local mode; no controlling terminal, input a socket
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_EQ(door.WaitExit(10), 0);
  EXPECT_NE(ReadFile(node.File("stderr.txt")).find("No terminal to ask the caller's name at"),
            std::string::npos);
  EXPECT_NE(node.Read("FIVEDRAW.ERR").find("No terminal to ask the caller's name at"),
            std::string::npos);
}

TEST(Call, APortOutsideComOneToFourIsRefusedBeforeTheCallerSeesAnything) {
  Node node;
  DoorOptions options;
  options.args = {node.DoorSys(kCaller, 45, true, 7)};
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_EQ(door.WaitExit(10), 0);
  EXPECT_TRUE(door.caller_bytes.empty()) << door.caller_bytes;
  EXPECT_NE(node.Read("FIVEDRAW.ERR").find("COM port 7 is not 1 to 4"), std::string::npos)
      << node.Read("FIVEDRAW.ERR");
}

TEST(Call, SysopRecallsTheCallerWithF10) {
  Node node;
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.SysopType("\x1b[21~");  // F10
  ASSERT_TRUE(door.WaitForCaller("has requested that you return to KESTREL POINT . . .", 10))
      << door.caller.Text();
  ASSERT_EQ(door.WaitExit(10), 0);
}

TEST(Call, SysopChatsWithF7AndBothSidesSeeIt) {
  for (const char* output : kOutputModes) {
    SCOPED_TRACE(output);
    NodeSetup setup;
    setup.output = output;
    Node node(setup);
    DoorOptions options = DoorSysCall(node, kCaller);
    options.sysop_terminal = true;
    DoorProcess door(node.path(), options);
    ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
    EXPECT_FALSE(door.caller.CursorVisible());  // hidden under the menu, as locally
    door.SysopType("\x1b[18~");                 // F7
    ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
    ASSERT_TRUE(door.WaitForLocal("<Chat Mode Engaged>", 10));
    // Both sides type in the chat, and both see where.
    EXPECT_TRUE(door.local.CursorVisible());
    EXPECT_TRUE(door.caller.CursorVisible());
    door.Type("hello sysop");
    ASSERT_TRUE(door.WaitForLocal("hello sysop", 10)) << door.local.Text();
    door.SysopType("hi caller");
    ASSERT_TRUE(door.WaitForCaller("hi caller", 10)) << door.caller.Text();
    door.Type("\x1b");  // the caller cannot end the chat
    door.Pump(0.3);
    EXPECT_FALSE(door.caller.Contains("<Chat Mode Ended>"));
    door.SysopType("\x1b");
    ASSERT_TRUE(door.WaitForCaller("<Chat Mode Ended>", 10));
    ASSERT_TRUE(door.WaitForCaller("to continue", 10));
    door.Type("\r");
    QuitFromMenu(door);
  }
}

TEST(Call, AFloodOfRandomBytesAtALinePromptChangesNothing) {
  Node node;
  std::string pages;
  for (int i = 1; i <= 2000; ++i)
    pages += "Line " + std::to_string(i) + " of the long instructions\r\n";
  WriteFile(node.File("FIVEDRAW.INS"), pages);
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.Type("I");
  ASSERT_TRUE(door.WaitForCaller("to continue", 15));
  std::mt19937 random(7);
  std::string flood;
  for (int i = 0; i < 100000; ++i) {
    char c = static_cast<char>(random() & 0xFF);
    // XON and XOFF are the caller's flow control, not noise: a caller who sends XOFF is
    // asking the door to wait (a test of its own below). A CR is the caller's Enter: it
    // ends the line and turns the page, so one that follows an "E" would end the pager
    // and leave the rest of the flood to the menu as keys.
    if (c == 17 || c == 19 || c == '\r') c = 'x';
    flood.push_back(c);
  }
  flood += "\x1b[A\x1b[2J\x1b]0;title\x07\x1b[6n";
  EXPECT_EQ(door.Send(flood, 60), flood.size());
  door.PumpUntilQuiet(1.0, 30);
  ASSERT_TRUE(door.Running());
  door.Type("\r");  // ends whatever the flood left of the line; the next page comes
  door.PumpUntilQuiet(0.5, 15);
  ASSERT_TRUE(door.WaitForCaller("to continue", 15));
  door.Type("E");
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 20)) << door.caller.Text();
  QuitFromMenu(door);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
}

// In the compact mode the screens go out at the waits; a caller who holds them back with XOFF
// for good is let go at the idle limit, and sees the way out painted whole.
TEST(Call, CompactCallerHoldingTheOutputForGoodSeesTheWayOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs faketime, which the sanitizer runtime bypasses";
#endif
  NodeSetup setup;
  setup.output = "COMPACT";
  Node node(setup);
  DoorOptions options = DoorSysCall(node, kCaller);
  options.faketime = "+0 x40";  // three minutes in under five seconds
  DoorProcess door(node.path(), options);
  door.Start();
  HoldOutputForGoodAtTheBetPrompt(door);
  door.Pump(0.2);
  // The idle notice is cleared by the exit sequence before the output flows again; the
  // compact mode sends screens, not prints, so the caller sees the screen the call ends on.
  EXPECT_TRUE(door.caller.Contains("Making door bulletins, please standby..."))
      << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("Closing the Quintadeal door . . .")) << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("Please wait for the BBS to reload . . ."))
      << door.caller.Text();
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 100);  // the stake, saved
}

TEST(Call, XoffFromTheCallerHoldsTheDoorUntilXon) {
  for (const char* output : kOutputModes) {
    SCOPED_TRACE(output);
    NodeSetup setup;
    setup.output = output;
    Node node(setup);
    DoorProcess door(node.path(), DoorSysCall(node, kCaller));
    ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
    door.Send("\x13", 5);  // XOFF
    door.Pump(0.3);
    door.Type("S");
    door.Pump(1.0);
    EXPECT_FALSE(door.caller.Contains("Best Score This Year"));
    door.Send("\x11", 5);  // XON
    ASSERT_TRUE(door.WaitForCaller("Best Score This Year", 10)) << door.caller.Text();
    door.Type("\r");
    ASSERT_TRUE(door.WaitForCaller("Choice -=>", 10));
    QuitFromMenu(door);
  }
}

TEST(Call, APeerThatStopsReadingStillEndsTheCallOnHangUp) {
  Node node;
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.StopReading(true);
  // Every key redraws the menu; the door's output soon fills the connection.
  EXPECT_GT(door.Send(std::string(2000, 'x'), 3), 0u);
  door.HangUp();
  ASSERT_EQ(door.WaitExit(5), 0);
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
  EXPECT_NE(node.Read("FIVEDRAW.ERR").find("Dropped Carrier"), std::string::npos);
}

}  // namespace
}  // namespace e2e
