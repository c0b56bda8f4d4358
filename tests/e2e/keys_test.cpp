// Keys and screens as callers and sysops meet them: the cursor and function keys of every
// terminal family are one key that no prompt takes for a letter, whole or split byte by
// byte; a chat gives the screen back, carries code page letters and ends on a hang-up; a
// local terminal too small for the screen can be left; a local player leaves with Ctrl-C at
// any prompt, and with Esc at the name prompt.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"
#include "watcher_process.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";
constexpr const char* kF7 = "\x1b[18~";

struct TerminalKey {
  const char* family;
  const char* name;
  std::string bytes;
};

// What each family sends for its cursor, editing and function keys.
const std::vector<TerminalKey> kTerminalKeys = {
    {"ANSI-BBS (SyncTERM, NetRunner)", "up", "\x1b[A"},
    {"ANSI-BBS (SyncTERM, NetRunner)", "down", "\x1b[B"},
    {"ANSI-BBS (SyncTERM, NetRunner)", "right", "\x1b[C"},
    {"ANSI-BBS (SyncTERM, NetRunner)", "left", "\x1b[D"},
    {"ANSI-BBS (SyncTERM, NetRunner)", "end", "\x1b[K"},
    {"ANSI-BBS (SyncTERM, NetRunner)", "page up", "\x1b[V"},
    {"ANSI-BBS (SyncTERM, NetRunner)", "insert", "\x1b[@"},
    {"xterm, VTE", "ctrl-up", "\x1b[1;5A"},
    {"xterm, VTE", "shift-left", "\x1b[1;2D"},
    {"xterm, VTE", "home", "\x1b[H"},
    {"xterm, VTE", "end", "\x1b[F"},
    {"xterm, VTE", "F1", "\x1bOP"},
    {"xterm, VTE", "ctrl-F5", "\x1b[15;5~"},
    {"VT100 application mode", "up", "\x1bOA"},
    {"VT100 application mode", "down", "\x1bOB"},
    {"VT100 application mode", "left", "\x1bOD"},
    {"VT100 application mode", "F4", "\x1bOS"},
    {"VT220", "insert", "\x1b[2~"},
    {"VT220", "delete", "\x1b[3~"},
    {"VT220", "page down", "\x1b[6~"},
    {"VT220", "F6", "\x1b[17~"},
    {"VT220", "F12", "\x1b[24~"},
    {"PuTTY", "F1", "\x1b[11~"},
    {"PuTTY", "F4", "\x1b[14~"},
    {"PuTTY", "home", "\x1b[1~"},
    {"PuTTY", "end", "\x1b[4~"},
    {"Linux console", "F1", "\x1b[[A"},
    {"Linux console", "F2", "\x1b[[B"},
    {"Linux console", "F5", "\x1b[[E"},
};

// Every key of the table at the prompt the door waits at, each sequence in one write and
// then split into one write per byte: the door sends the caller nothing at all (no echo, no
// screen) and the caller's screen stays as it was.
void ExpectKeysChangeNothing(DoorProcess& door, const std::string& where) {
  door.PumpUntilQuiet(0.4, 5);
  const std::string screen = door.caller.Text();
  const std::size_t sent = door.caller_bytes.size();
  for (bool split : {false, true}) {
    for (const TerminalKey& key : kTerminalKeys) {
      if (split) {
        door.Type(key.bytes);
      } else {
        ASSERT_EQ(door.Send(key.bytes, 5), key.bytes.size());
        door.Pump(0.03);
      }
    }
    door.PumpUntilQuiet(0.5, 5);
    EXPECT_EQ(door.caller_bytes.size(), sent)
        << where << (split ? ", split: " : ", whole: ") << door.caller_bytes.substr(sent);
    EXPECT_EQ(door.caller.Text(), screen) << where << (split ? ", split" : ", whole");
  }
}

TEST(TerminalKeys, CursorAndFunctionKeysOfEveryFamilyActAsNoLetter) {
  Node node;
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ExpectKeysChangeNothing(door, "main menu");  // B, D, C... would start a game or leave

  door.Type("I");
  ASSERT_TRUE(door.WaitForCaller("to continue", 15)) << door.caller.Text();
  ExpectKeysChangeNothing(door, "instructions pager");  // ESC [ [ E would end them
  door.Type("E\r");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15)) << door.caller.Text();

  door.Type("B");
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15)) << door.caller.Text();
  door.Type("\x1b");  // a lone ESC is still a key
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
  ExpectKeysChangeNothing(door, "bet prompt");  // digits of ESC [ 1 5 ; 5 ~ would bet
  door.Type("10\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15)) << door.caller.Text();
  ExpectKeysChangeNothing(door, "table");  // D would draw, 1 to 5 toggle, H and R redraw
  EXPECT_FALSE(door.caller.Contains("DROP")) << door.caller.Text();

  door.Type("S");
  ASSERT_TRUE(door.WaitForCaller("QUIT", 15)) << door.caller.Text();
  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15));
  door.Type("N");
  ASSERT_EQ(door.WaitExit(10), 0);
}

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

// A screen: every row's glyphs and colours, and the cursor.
struct ScreenShot {
  explicit ScreenShot(const VtermScreen& screen) {
    for (int row = 1; row <= 23; ++row) {
      std::string cells = screen.Row(row) + "|";
      for (int column = 1; column <= 80; ++column) cells += Look(screen, row, column) + ",";
      rows.push_back(cells);
    }
    cursor = std::to_string(screen.CursorRow()) + "," + std::to_string(screen.CursorColumn()) +
             (screen.CursorVisible() ? " shown" : " hidden");
  }
  std::vector<std::string> rows;
  std::string cursor;
};

void ExpectSameScreen(const ScreenShot& before, const VtermScreen& now, const std::string& what) {
  const ScreenShot after(now);
  for (int row = 0; row < 23; ++row)
    EXPECT_EQ(after.rows[row], before.rows[row]) << what << ", row " << row + 1;
  EXPECT_EQ(after.cursor, before.cursor) << what << ", cursor";
}

// F7 from the console, a few words each way, Esc, and the page pause's Enter.
void Chat(DoorProcess& door) {
  door.SysopType(kF7);
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
  door.Type("hello sysop\r");
  ASSERT_TRUE(door.WaitForLocal("hello sysop", 10)) << door.local.Text();
  door.SysopType("hi caller");
  ASSERT_TRUE(door.WaitForCaller("hi caller", 10)) << door.caller.Text();
  door.SysopType("\x1b");
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Ended>", 10)) << door.caller.Text();
  ASSERT_TRUE(door.WaitForCaller("to continue", 10));
  door.Type("\r");
  door.PumpUntilQuiet(0.5, 5);
}

class ChatScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(ChatScreen, AChatGivesBothScreensBackAsTheyWereBeforeIt) {
  NodeSetup setup;
  setup.output = GetParam();
  Node node(setup);
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.PumpUntilQuiet(0.5, 5);
  ScreenShot caller_menu(door.caller);
  ScreenShot local_menu(door.local);
  Chat(door);
  ExpectSameScreen(caller_menu, door.caller, "caller at the main menu");
  ExpectSameScreen(local_menu, door.local, "local screen at the main menu");
  door.Type("S");  // the menu still takes its keys
  ASSERT_TRUE(door.WaitForCaller("Best Score This Year", 15)) << door.caller.Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15));

  // A pending "Press [Enter] to continue..." is back, with the cursor after it.
  door.Type("I");
  ASSERT_TRUE(door.WaitForCaller("to continue", 15)) << door.caller.Text();
  door.PumpUntilQuiet(0.5, 5);
  ScreenShot caller_pager(door.caller);
  Chat(door);
  ExpectSameScreen(caller_pager, door.caller, "caller at the pager");
  door.Type("E\r");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15)) << door.caller.Text();
  QuitFromMenu(door);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChatScreen, ::testing::Values("STANDARD", "COMPACT"));

// The idle warning scrolls the menu up; a chat after it gives both screens back as they
// stood, the warning where it was and the cursor hidden again.
class ChatAfterIdleWarning : public ::testing::TestWithParam<const char*> {};

TEST_P(ChatAfterIdleWarning, TheWarningStaysWhereItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs faketime, which the sanitizer runtime bypasses";
#endif
  NodeSetup setup;
  setup.output = GetParam();
  Node node(setup);
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  options.faketime = "+0 x20";  // the warning after six seconds, three more to the limit
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_TRUE(door.WaitForCaller("or you will be returned to the BBS!!", 20)) << door.caller.Text();
  door.PumpUntilQuiet(0.2, 1);
  ScreenShot caller_warned(door.caller);
  ScreenShot local_warned(door.local);
  door.SysopType(kF7);
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
  door.SysopType("\x1b");
  ASSERT_TRUE(door.WaitForCaller("to continue", 10)) << door.caller.Text();
  door.Type("\r");
  door.PumpUntilQuiet(0.3, 2);
  ExpectSameScreen(caller_warned, door.caller, "caller after the idle warning");
  ExpectSameScreen(local_warned, door.local, "local screen after the idle warning");
}

INSTANTIATE_TEST_SUITE_P(Modes, ChatAfterIdleWarning, ::testing::Values("STANDARD", "COMPACT"));

TEST(ChatLetters, AUtf8CallersLettersReachTheChat) {
  NodeSetup setup;
  setup.charset = "UTF8";
  Node node(setup);
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  options.caller_terminal = VtermScreen::Input::kUtf8;
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.SysopType(kF7);
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
  door.Send(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xC3\xA9!",
      5);  // "Grüße é!" in one chunk
  ASSERT_TRUE(door.WaitForLocal("Grüße é!", 10)) << door.local.Text();
  ASSERT_TRUE(door.WaitForCaller("Grüße é!", 10)) << door.caller.Text();
  door.Type("\xE2\x94\x80 ok");  // a box line, byte by byte
  ASSERT_TRUE(door.WaitForLocal("Grüße é!─ ok", 10)) << door.local.Text();
  door.SysopType("\x1b");
  ASSERT_TRUE(door.WaitForCaller("to continue", 10));
  door.Type("\r");
  QuitFromMenu(door);
}

// Lines typed on both sides of a chat scroll the caller's rows 1 to 23 as they scroll the
// local text window: none falls on the caller's rows 24 and 25, where a watcher shows the
// status line, and the newest is always in sight.
TEST(ChatRows, NoChatLineFallsOnTheCallersRows24And25) {
  Node node;
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.SysopType(kF7);
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
  for (int line = 1; line <= 16; ++line) {
    const std::string text = "line " + std::to_string(line);
    if (line % 2 == 0) {
      door.Type(text + "\r");
    } else {
      door.SysopType(text + "\r");
    }
    ASSERT_TRUE(door.WaitForCaller(text, 10)) << door.caller.Text();
    door.PumpUntilQuiet(0.1, 2);
    EXPECT_EQ(door.caller.Row(24), "") << text << "\n" << door.caller.Text();
    EXPECT_EQ(door.caller.Row(25), "") << text << "\n" << door.caller.Text();
  }
  door.SysopType("\x1b");
  ASSERT_TRUE(door.WaitForCaller("to continue", 10)) << door.caller.Text();
  EXPECT_EQ(door.caller.Row(24), "");
  EXPECT_EQ(door.caller.Row(25), "");
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 10)) << door.caller.Text();
  QuitFromMenu(door);
}

TEST(ChatHangUp, ACallerWhoHangsUpInAChatEndsTheCallAtOnce) {
  Node node;
  // Headless: the sysop chats from a watcher.
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_NO_FATAL_FAILURE(ToBetPrompt(door));  // staked to $100
  WatcherProcess watcher(node.path());
  ASSERT_TRUE(watcher.WaitFor("your keys are the door's keyboard")) << watcher.screen.Text();
  watcher.Type(kF7);
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
  door.Type("bye");
  ASSERT_TRUE(watcher.WaitFor("bye")) << watcher.screen.Text();
  door.HangUp();
  ASSERT_EQ(door.WaitExit(3), 0);  // no Esc from the sysop needed
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 100);
  EXPECT_NE(node.Read("FIVEDRAW.ERR").find(std::string(kCaller) + " Dropped Carrier on "),
            std::string::npos)
      << node.Read("FIVEDRAW.ERR");
  EXPECT_EQ(watcher.WaitExit(10), 0);
}

struct LeaveKey {
  const char* name;
  const char* bytes;
};

class SmallTerminal : public ::testing::TestWithParam<LeaveKey> {};

// Local play in a terminal of 70 x 20: the notice says how to leave, and the key leaves with
// the terminal given back.
TEST_P(SmallTerminal, LocalPlayInASmallTerminalLeavesOnItsKey) {
  Node node;
  DoorOptions options;  // no drop file: local play at the sysop's terminal
  options.sysop_terminal = true;
  options.sysop_rows = 20;
  options.sysop_columns = 70;
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitForLocal("Terminal is 70x20; the door's screen needs 80x25", 10))
      << door.local.Text();
  ASSERT_TRUE(door.WaitForLocal("Press q, Esc or Ctrl-C to leave the door", 10))
      << door.local.Text();
  door.SysopType(GetParam().bytes);
  ASSERT_EQ(door.WaitExit(5), 0) << door.local.Text();
  // ncurses leaves the alternate screen and shows the cursor again.
  EXPECT_NE(door.local_bytes.rfind("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(door.local_bytes.rfind("\x1b[?25h"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Keys, SmallTerminal,
                         ::testing::Values(LeaveKey{"q", "q"}, LeaveKey{"Esc", "\x1b"},
                                           LeaveKey{"CtrlC", "\x03"}),
                         [](const ::testing::TestParamInfo<LeaveKey>& info) {
                           return std::string(info.param.name);
                         });

TEST(SmallTerminalResize, AResizeTo80x25GoesOnAtOnce) {
  Node node;
  DoorOptions options;
  options.sysop_terminal = true;
  options.sysop_rows = 24;
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitForLocal("Terminal is 80x24; the door's screen needs 80x25", 10))
      << door.local.Text();
  door.ResizeSysopTerminal(25, 80);
  ASSERT_TRUE(door.WaitForLocal("Enter your name -=> ?", 2)) << door.local.Text();
  EXPECT_FALSE(door.local.Contains("Terminal is"));
  ASSERT_TRUE(door.Running());
}

// Where a local player stands when the key is typed.
enum class Prompt { kName, kMenu, kBet, kHold };

struct LocalLeave {
  const char* name;
  Prompt prompt;
  const char* bytes;
  // The money the exit sequence saves (a player who has not sat at the table yet has none
  // loaded), or -1: no player made.
  long long money_saved;
};

class LocalLeaving : public ::testing::TestWithParam<LocalLeave> {};

// Local play at the sysop's terminal: Ctrl-C leaves from every prompt as an interrupt does
// (the exit sequence saves the money); Esc at the name prompt leaves with no player made.
TEST_P(LocalLeaving, TheKeyEndsTheDoorAtThePrompt) {
  const LocalLeave& leave = GetParam();
  Node node;
  DoorOptions options;  // no drop file: local play
  options.sysop_terminal = true;
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitForLocal("Enter your name -=> ?", 10)) << door.local.Text();
  if (leave.prompt != Prompt::kName) {
    door.SysopType("Sam Local\r");
    ASSERT_TRUE(door.WaitForLocal("*****", 15)) << door.local.Text();
    door.SysopType(" ");
    ASSERT_TRUE(door.WaitForLocal("Choice -=>", 15)) << door.local.Text();
  }
  if (leave.prompt == Prompt::kBet || leave.prompt == Prompt::kHold) {
    door.SysopType("B");
    ASSERT_TRUE(door.WaitForLocal("Press Any Key", 15)) << door.local.Text();
    door.SysopType("x");
    ASSERT_TRUE(door.WaitForLocal("Insert your bet", 15)) << door.local.Text();
  }
  if (leave.prompt == Prompt::kHold) {
    door.SysopType("5\r");
    ASSERT_TRUE(door.WaitForLocal("STAY", 15)) << door.local.Text();
  }
  door.PumpUntilQuiet(0.3, 3);
  door.SysopType(leave.bytes);
  ASSERT_EQ(door.WaitExit(10), 0) << door.local.Text();
  if (leave.money_saved >= 0) {
    EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), "Sam Local"), leave.money_saved);
  } else {
    EXPECT_TRUE(!node.Exists("FIVEDRAW.PLY") || node.Read("FIVEDRAW.PLY").empty());
  }
  EXPECT_NE(door.local_bytes.rfind("\x1b[?1049l"), std::string::npos);  // the terminal back
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LocalLeaving,
    ::testing::Values(LocalLeave{"EscAtTheName", Prompt::kName, "\x1b", -1},
                      LocalLeave{"CtrlCAtTheName", Prompt::kName, "\x03", -1},
                      LocalLeave{"CtrlCAtTheMenu", Prompt::kMenu, "\x03", 0},
                      LocalLeave{"CtrlCAtTheBet", Prompt::kBet, "\x03", 100},
                      LocalLeave{"CtrlCAtTheHold", Prompt::kHold, "\x03", 100}),
    [](const ::testing::TestParamInfo<LocalLeave>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
