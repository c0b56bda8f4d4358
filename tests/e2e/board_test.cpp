// Calls the way today's boards hand them over: DOOR32.SYS with the caller's telnet socket
// (a real telnet client as the caller) or serial device inherited, and --stdio.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"
#include "telnet_board.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";

// Writes a DOOR32.SYS of the given comm type and handle into the node folder.
std::string Door32(const Node& node, const std::string& comm_type, const std::string& handle) {
  const std::string lines[] = {
      comm_type, handle, "38400", "Test Board 1.0", "1", kCaller, "jc", "100", "45", "1", "1"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFile(node.File("DOOR32.SYS"), text);
  return node.File("DOOR32.SYS");
}

// One hand of $10: bet, draw nothing, stay; back at the bet prompt.
void PlayAHand(DoorProcess& door) {
  ASSERT_NO_FATAL_FAILURE(ToBetPrompt(door));
  door.Type("10\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15)) << door.caller.Text();
  door.Type("S");
  ASSERT_TRUE(door.WaitForCaller("QUIT", 15)) << door.caller.Text();
}

// Gives the telnet client a command at its own prompt (after its escape key, Ctrl-]).
void TelnetCommand(DoorProcess& door, const std::string& command) {
  const std::size_t seen = door.caller_bytes.size();
  door.Type("\x1d");
  ASSERT_TRUE(door.WaitUntil(
      [&] { return door.caller_bytes.find("telnet>", seen) != std::string::npos; }, 10))
      << door.caller_bytes.substr(seen);
  door.Type(command + "\r");
}

void QuitAtTheBet(DoorProcess& door, const std::string& board) {
  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15))
      << door.caller.Text();
  door.Type("N");
  ASSERT_TRUE(door.WaitForCaller("Please wait for the BBS to reload . . .", 15))
      << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("Returning to " + board + ".")) << door.caller.Text();
  ASSERT_EQ(door.WaitExit(10), 0);
}

// Debian's telnet client calls the test board, which starts the door on the accepted socket.
// The client negotiates as it likes, sends 0xFF as IAC IAC and gets the board's 0xFF (a
// CP437 blank in the board's name) back undoubled; the call plays as on any line.
TEST(BoardCall, ATelnetClientPlaysOnTheBoardsSocket) {
  NodeSetup setup;
  setup.bbs_name = "Kestrel\xFFPoint";
  Node node(setup);
  TelnetBoard board(node.File("telnet.trace"));
  DoorOptions options;
  options.args = {board.WriteDoor32(node.path(), kCaller, "jc", 45)};
  options.inherited_fd = board.TakeSocket();
  options.caller_end = board.TakeTerminal();
  // The board keeps its own copy of the connection, to take the caller back afterwards.
  const int board_copy = ::dup(options.inherited_fd);
  ASSERT_GE(board_copy, 0);
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.Type("\xFF");  // a 0xFF key reaches the door as one byte and is no menu choice
  // telnet's own commands go out as IAC sequences and negotiations amid the call.
  for (const char* command : {"send ayt", "send nop", "send will status", "send do status"})
    ASSERT_NO_FATAL_FAILURE(TelnetCommand(door, command));
  door.Pump(0.3);
  PlayAHand(door);
  ASSERT_NO_FATAL_FAILURE(QuitAtTheBet(door, "KESTREL\u00a0POINT"));

  EXPECT_NE(door.caller_bytes.find("KESTREL\xFFPOINT"), std::string::npos);
  EXPECT_EQ(door.caller_bytes.find("\xFF\xFF"), std::string::npos);

  // The connection is the board's again, as it handed it over: blocking, and still open.
  EXPECT_EQ(::fcntl(board_copy, F_GETFL) & O_NONBLOCK, 0);
  const std::string back = "\r\nBack at the board\r\n";
  EXPECT_EQ(::write(board_copy, back.data(), back.size()), static_cast<ssize_t>(back.size()));
  EXPECT_TRUE(door.WaitForCaller("Back at the board", 10)) << door.caller.Text();
  ::close(board_copy);  // the board hangs up: the client ends and writes out its record
  ASSERT_TRUE(door.WaitForCaller("Connection closed by foreign host", 10)) << door.caller.Text();
  door.Pump(0.2);

  // The client's record: the door offered echo, go-ahead suppression and binary both ways,
  // read the window size and terminal type, and refused the option it does not speak.
  const std::string trace = node.Read("telnet.trace");
  for (const char* line :
       {"RCVD WILL ECHO", "RCVD WILL SUPPRESS GO AHEAD", "RCVD WILL BINARY", "RCVD DO BINARY",
        "SENT IAC SB TERMINAL-TYPE IS", "SENT WILL STATUS\nRCVD DONT STATUS",
        "SENT DO STATUS\nRCVD WONT STATUS"})
    EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
  EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 90);
  EXPECT_EQ(node.Read("FIVEDRAW.ERR"), "");
}

// A caller that hangs up mid-call: the door notices, saves the money and ends.
TEST(BoardCall, ATelnetCallerWhoHangsUpKeepsTheMoney) {
  Node node;
  TelnetBoard board(node.File("telnet.trace"));
  DoorOptions options;
  options.args = {board.WriteDoor32(node.path(), kCaller, "jc", 45)};
  options.inherited_fd = board.TakeSocket();
  options.caller_end = board.TakeTerminal();
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  PlayAHand(door);
  door.HangUp();  // the client's terminal goes: telnet ends and closes its connection
  ASSERT_EQ(door.WaitExit(20), 0);
  EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 90);
  EXPECT_NE(node.Read("FIVEDRAW.ERR").find("Jane Caller Dropped Carrier on"), std::string::npos)
      << node.Read("FIVEDRAW.ERR");
}

struct CallerWindowCase {
  const char* name;
  int rows;
  int columns;
  bool told;  // the caller is told before the title
};

class CallerWindowSize : public ::testing::TestWithParam<CallerWindowCase> {};

// Debian's telnet in a window of the case's size: one smaller than 80 x 25 is told before the
// title, a larger one is not; a window that shrinks below 80 x 25 during the call is told
// then, and the screen comes back as it was after the caller's key.
TEST_P(CallerWindowSize, ASmallWindowIsToldBeforeTheTitleAndWhenItShrinks) {
  const CallerWindowCase& window = GetParam();
  Node node;
  TelnetBoard board(node.File("telnet.trace"), window.rows, window.columns);
  DoorOptions options;
  options.args = {board.WriteDoor32(node.path(), kCaller, "jc", 45)};
  options.inherited_fd = board.TakeSocket();
  options.caller_end = board.TakeTerminal();
  DoorProcess door(node.path(), options);
  door.Start();
  const std::string told = "Your window is " + std::to_string(window.columns) + "x" +
                           std::to_string(window.rows) + "; the door's screen needs 80x25.";
  if (window.told) {
    ASSERT_TRUE(door.WaitForCaller(told, 15)) << door.caller.Text();
    EXPECT_TRUE(door.caller.Contains("Make the window larger, then press a key."));
    door.Pump(0.5);
    EXPECT_FALSE(door.caller.Contains("*****")) << "the title waits for the key";
    door.Type("x");
  }
  ToMenu(door);
  EXPECT_EQ(door.caller_bytes.find("Your window is"),
            window.told ? door.caller_bytes.find(told) : std::string::npos);
  const std::size_t sent = door.caller_bytes.size();

  // A window made 80 x 25 or larger changes nothing; one made smaller than that is told.
  door.ResizeCallerTerminal(30, 100);
  door.PumpUntilQuiet(0.5, 3);
  EXPECT_EQ(door.caller_bytes.find("Your window is", sent), std::string::npos);
  door.PumpUntilQuiet(0.3, 3);
  const std::string menu = door.caller.Text();
  door.ResizeCallerTerminal(22, 70);
  ASSERT_TRUE(door.WaitForCaller("Your window is 70x22; the door's screen needs 80x25.", 10))
      << door.caller.Text();
  door.Type("x");
  ASSERT_TRUE(door.WaitUntil([&] { return door.caller.Text() == menu; }, 10))
      << door.caller.Text() << "\n--- before:\n"
      << menu;
  QuitFromMenu(door);
}

INSTANTIATE_TEST_SUITE_P(Windows, CallerWindowSize,
                         ::testing::Values(CallerWindowCase{"Small", 20, 60, true},
                                           CallerWindowCase{"Large", 30, 100, false}),
                         [](const ::testing::TestParamInfo<CallerWindowCase>& info) {
                           return std::string(info.param.name);
                         });

// A serial call: the board's open device (here a pty) is the caller's line; the terminal
// the door was started at is the sysop's.
TEST(BoardCall, ASerialCallOnTheBoardsDevice) {
  Node node;
  DoorOptions options;
  options.caller_inherits_pty = true;
  options.sysop_terminal = true;
  DoorProcess door(node.path(), options);
  door.SetArgs({Door32(node, "1", std::to_string(door.InheritedFd()))});
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  EXPECT_TRUE(door.local.Contains("<F10>=DOOR32.SYS BBS")) << door.local.Text();
  PlayAHand(door);
  ASSERT_NO_FATAL_FAILURE(QuitAtTheBet(door, "KESTREL POINT"));
  EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 90);
}

// ENiGMA-style: a local DOOR32.SYS for a door run on a pipe or pty; --stdio plays it there.
TEST(BoardCall, StdioPlaysALocalDoor32OnStandardInputAndOutput) {
  Node node;
  DoorOptions options;
  options.args = {"--stdio", Door32(node, "0", "0")};
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  PlayAHand(door);
  ASSERT_NO_FATAL_FAILURE(QuitAtTheBet(door, "KESTREL POINT"));
  EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 90);
}

struct RefusedCase {
  const char* name;
  bool on_pty;            // the caller on an inherited pty instead of standard input/output
  std::string comm_type;  // DOOR32.SYS line 1
  std::string handle;     // line 2; "pty" for the inherited pty's number
  std::string logged;
};

// A garbage file or a handle that is not the caller's kind of descriptor ends the door
// before a byte reaches any stream, with the reason in FIVEDRAW.ERR.
TEST(BoardCall, GarbageFilesAndWrongHandlesAreRefused) {
  const RefusedCase cases[] = {
      {"garbage", false, "\x01 hello", "world", "DOOR32.SYS <=- Line 1 is not a comm type"},
      {"handle not open", false, "2", "77", "<=- Handle 77 is not an open descriptor"},
      {"pty for telnet", true, "2", "pty", "is not a socket"},
      {"socket for serial", false, "1", "0", "<=- Handle 0 is not a serial device"},
  };
  for (const RefusedCase& c : cases) {
    Node node;
    DoorOptions options;
    options.caller_inherits_pty = c.on_pty;
    DoorProcess door(node.path(), options);
    const std::string handle = c.handle == "pty" ? std::to_string(door.InheritedFd()) : c.handle;
    door.SetArgs({Door32(node, c.comm_type, handle)});
    door.Start();
    ASSERT_EQ(door.WaitExit(10), 0) << c.name;
    EXPECT_TRUE(door.caller_bytes.empty()) << c.name << ": " << door.caller_bytes;
    EXPECT_NE(node.Read("FIVEDRAW.ERR").find(c.logged), std::string::npos)
        << c.name << ": " << node.Read("FIVEDRAW.ERR");
  }
}

}  // namespace
}  // namespace e2e
