// DOOR32.SYS at start-up: its lines in the session table, the caller's descriptor handed to
// the line factory, CALLERNAME, --stdio, and the files and handles that are refused.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/text.h"
#include "lines/line_stack.h"
#include "support/drop_expect.h"
#include "support/test_door.h"

namespace {

using lines::LineSpec;
using testing_support::TestDoor;

// Start-up runs end to end here on real descriptors. Handles opens a socket pair, a
// pseudo-terminal and a pipe, Door32 builds the drop file around their numbers, and Start writes
// the configuration and the drop file, runs the kit and notes whether it returned and which
// LineSpec the line factory was given. The accepted cases then read the session table and the
// port, while the refused ones look for the reason in the log and for no line at all. Handles has
// to exist before the drop file is built, because the file carries its descriptor numbers.
const std::string kConfig =
    "BBSNAME=Test Board\r\nDOORTIME=30\r\nANSIBULL=FD.ANS\r\nMONOBULL=FD.ASC\r\n";

// The descriptors a board could hand over, open for the whole test.
struct Handles {
  Handles() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, stream);
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    pipe(pipe_fds);
  }
  ~Handles() {
    // The six descriptors stay owned here: the line factory in Start only notes the spec it is
    // given and takes none of them over.
    for (int fd : {stream[0], stream[1], master, slave, pipe_fds[0], pipe_fds[1]}) close(fd);
  }
  // A drop-file line with {socket}, {pty} and {pipe} put in.
  std::string Fill(std::string text) const {
    const std::pair<const char*, int> names[] = {
        {"{socket}", stream[1]}, {"{pty}", slave}, {"{pipe}", pipe_fds[0]}};
    // The first place each name stands in is replaced, and text without one comes back unchanged.
    // With stream[1] at 5, "Handle {socket} is not a serial device" becomes "Handle 5 is not a
    // serial device", so the refusal cases use this for the messages they expect too.
    for (const auto& [name, fd] : names)
      if (std::size_t at = text.find(name); at != std::string::npos)
        text.replace(at, std::string(name).size(), std::to_string(fd));
    return text;
  }
  int stream[2] = {-1, -1};
  int master = -1, slave = -1;
  int pipe_fds[2] = {-1, -1};
};

// A DOOR32.SYS as Mystic writes it for a telnet caller, changed where changes say so.
std::string Door32(const Handles& handles, const std::map<int, std::string>& changes = {}) {
  std::vector<std::string> lines = {
      "2",  "{socket}", "115200", "Mystic 1.12 A48", "7", "Jane Q Public", "janeq", "30",
      "45", "1",        "2"};
  for (const auto& [number, text] : changes) {
    if (static_cast<int>(lines.size()) < number) lines.resize(number);
    lines[number - 1] = text;
  }
  std::string bytes;
  // The names are filled in after the changes, so a changed line may hold {pty} or {pipe} as well.
  for (const std::string& line : lines) bytes += handles.Fill(line) + "\r\n";
  return bytes;
}

// The two fields are independent: a local call has ran set and no line, and a refused call has
// neither.
struct Started {
  bool ran = false;              // the start-up did not end the program
  std::optional<LineSpec> line;  // what the line factory was given
};

Started Start(TestDoor& door, const std::string& config, const std::string& drop, bool stdio,
              const std::string& name = "node/door32.sys") {
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", config);
  std::filesystem::create_directories(door.dir.path() + "/node");
  door.dir.Write(name, drop);
  Started started;
  door.kit.startup.SetStdio(stdio);
  door.kit.startup.SetLineFactory([&](int com, const LineSpec& line) {
    EXPECT_EQ(com, 1);
    started.line = line;
  });
  try {
    door.kit.Start(name);
    started.ran = true;
  } catch (const host::ProgramExit& exit) {
    EXPECT_EQ(exit.code(), 0);
  }
  return started;
}

struct Door32Case {
  const char* name;
  std::string config_extra;
  std::map<int, std::string> changes;
  bool stdio;
  std::optional<LineSpec::Bottom> line;  // none: a local call
  testing_support::DropExpect read;
};

class Door32Test : public testing::TestWithParam<Door32Case> {};

TEST_P(Door32Test, ReadsTheCallerAndHandsOverTheLine) {
  const Door32Case& c = GetParam();
  Handles handles;
  TestDoor door;
  Started started = Start(door, kConfig + c.config_extra, Door32(handles, c.changes), c.stdio);
  ASSERT_TRUE(started.ran) << door.dir.Read("FIVEDRAW.ERR");
  const auto& s = door.kit.session;
  EXPECT_EQ(s.board.drop_kind, doorkit::DropKind::kDoor32Sys);
  testing_support::ExpectDropRead(door, c.read);
  EXPECT_EQ(s.LocalMode, !c.line);
  EXPECT_EQ(door.kit.com.IsOpen(), c.line.has_value());
  ASSERT_EQ(started.line.has_value(), c.line.has_value());
  if (!c.line) return;
  EXPECT_EQ(started.line->bottom, *c.line);
  if (*c.line == LineSpec::Bottom::kInheritedSocket) {
    EXPECT_EQ(started.line->fd, handles.stream[1]);
  }
  if (*c.line == LineSpec::Bottom::kInheritedDevice) {
    EXPECT_EQ(started.line->fd, handles.slave);
  }
}

using Bottom = LineSpec::Bottom;

INSTANTIATE_TEST_SUITE_P(
    StartUp, Door32Test,
    testing::Values(Door32Case{"TelnetSocket",
                               "",
                               {},
                               false,
                               Bottom::kInheritedSocket,
                               {.kind = doorkit::DropKind::kDoor32Sys,
                                .real_name = "Jane Q Public",
                                .alias = "janeq",
                                .shown_name = "Jane Q Public",
                                .line_rate = "115200",
                                .locked_rate = 115200,
                                .port = 1,
                                .minutes = 30,  // DOORTIME 30 below the 45 minutes left
                                .ansi = true,
                                .security = "30",
                                .node = "2",
                                .open_rate = 115200}},
                    Door32Case{"SerialDevice",
                               "COM1LINE=/dev/ttyS0\r\n",  // the board's descriptor wins
                               {{1, "1"}, {2, "{pty}"}, {3, "19200"}, {9, "12"}},
                               false,
                               Bottom::kInheritedDevice,
                               {.line_rate = "19200", .minutes = 12, .open_rate = 19200}},
                    Door32Case{"LocalCall",
                               "",
                               {{1, "0"}, {2, "0"}},
                               false,
                               std::nullopt,
                               {.shown_name = "Jane Q Public", .line_rate = "0"}},
                    Door32Case{"NoRealNameTakesTheHandle",
                               "",
                               {{6, ""}},
                               false,
                               Bottom::kInheritedSocket,
                               {.real_name = "janeq", .shown_name = "Janeq"}},
                    Door32Case{"AsciiEmulationIsMono",
                               "",
                               {{10, "0"}},
                               false,
                               Bottom::kInheritedSocket,
                               {.ansi = false}},
                    Door32Case{"AvatarAndAboveAreAnsi",
                               "",
                               {{10, "4"}},
                               false,
                               Bottom::kInheritedSocket,
                               {.ansi = true}},
                    Door32Case{"CallerNameAlias",
                               "CALLERNAME = alias ; the board's handles\r\n",
                               {},
                               false,
                               Bottom::kInheritedSocket,
                               {.real_name = "Jane Q Public", .shown_name = "Janeq"}},
                    Door32Case{"AliasFallsBackToTheRealName",
                               "CALLERNAME=ALIAS\r\n",
                               {{7, ""}},
                               false,
                               Bottom::kInheritedSocket,
                               {.shown_name = "Jane Q Public"}},
                    Door32Case{"CallerNameRealIsTheDefault",
                               "CALLERNAME=REAL\r\n",
                               {},
                               false,
                               Bottom::kInheritedSocket,
                               {.shown_name = "Jane Q Public"}},
                    Door32Case{"StdioPlaysALocalFileRemotely",
                               "",
                               {{1, "0"}, {2, "0"}},
                               true,
                               Bottom::kStdio,
                               {.line_rate = "115200", .port = 1}},
                    Door32Case{"StdioWithoutASpeed",
                               "",
                               {{1, "0"}, {2, "0"}, {3, "0"}},
                               true,
                               Bottom::kStdio,
                               {.line_rate = "38400"}},
                    Door32Case{"StdioWinsOverTheHandle",
                               "",
                               {{2, "not a number"}},
                               true,
                               Bottom::kStdio,
                               {.shown_name = "Jane Q Public"}}),
    [](const testing::TestParamInfo<Door32Case>& info) { return std::string(info.param.name); });

// The changes are made first and the cut comes after them. The logged text is a fragment that may
// stand anywhere in FIVEDRAW.ERR, once its descriptor names are filled in.
struct RefusalCase {
  const char* name;
  std::map<int, std::string> changes;
  std::string logged;  // after the path and " <=- "; empty: the trap's line
  // The default keeps the usual file whole; a case that adds lines has to raise it, or its own
  // addition is cut off.
  int lines = 11;      // the file is cut to this many lines
};

class Door32RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(Door32RefusalTest, EndsBeforeAnythingReachesTheCaller) {
  const RefusalCase& c = GetParam();
  Handles handles;
  TestDoor door;
  std::string drop = Door32(handles, c.changes);
  std::string cut;
  std::size_t at = 0;
  for (int n = 0; n < c.lines && at < drop.size(); ++n) {
    // Door32 ends its lines with CR LF, so the search succeeds while at is inside the file, and
    // the 2 takes the line end along. For "2\r\n" at the start, the CR is at 1 and the next line
    // begins at 3.
    std::size_t end = drop.find("\r\n", at) + 2;
    cut += drop.substr(at, end - at);
    at = end;
  }
  Started started = Start(door, kConfig, cut, false);
  EXPECT_FALSE(started.ran);
  EXPECT_FALSE(started.line.has_value()) << "a line was made for a refused call";
  EXPECT_FALSE(door.kit.com.IsOpen());
  EXPECT_TRUE(door.TakeSent().empty());
  const std::string log = door.dir.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find(handles.Fill(c.logged)), std::string::npos) << log;
  // The screen is checked where the fragment has a blank before the arrow, as in "node/door32.sys
  // <=- Not found on". A fragment that begins with the arrow is looked for in the log alone.
  if (c.logged.find(" <=- ") != std::string::npos) {
    EXPECT_NE(door.screen.RowText(13).find(handles.Fill(c.logged)), std::string::npos)
        << door.screen.RowText(13);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, Door32RefusalTest,
    testing::Values(
        RefusalCase{"CommTypeThree",
                    {{1, "3"}},
                    "node/door32.sys <=- Line 1 is not a comm type of 0, 1 or 2 on"},
        RefusalCase{"CommTypeEmpty", {{1, ""}}, "<=- Line 1 is not a comm type of 0, 1 or 2"},
        RefusalCase{"GarbageFile",
                    {{1, "\x01\xFE garbage"}, {2, "\xFF\xFF"}},
                    "<=- Line 1 is not a comm type of 0, 1 or 2"},
        RefusalCase{"HandleNotANumber", {{2, "COM1"}}, "<=- Line 2 is not a descriptor number"},
        RefusalCase{"NegativeHandle", {{2, "-1"}}, "<=- Line 2 is not a descriptor number"},
        RefusalCase{"HandleNotOpen", {{2, "999"}}, "<=- Handle 999 is not an open descriptor"},
        RefusalCase{"PipeForATelnetCall", {{2, "{pipe}"}}, "<=- Handle {pipe} is not a socket"},
        RefusalCase{
            "SocketForASerialCall", {{1, "1"}}, "<=- Handle {socket} is not a serial device"},
        RefusalCase{"OneLine", {}, "node/door32.sys <=- Not found on", 1},
        // Comm type, handle and speed alone: no caller and no minutes to play with.
        RefusalCase{"ThreeLines", {}, "node/door32.sys <=- Not found (no caller's name", 3},
        RefusalCase{"NoName", {{6, ""}, {7, "  "}}, "<=- Not found (no caller's name on line 6"},
        RefusalCase{"NoMinutes", {}, "<=- Not found (no minutes left on line 9)", 8},
        RefusalCase{"EmptyMinutes", {{9, ""}}, "<=- Not found (no minutes left on line 9)"},
        RefusalCase{"SixtyOneLines",
                    {{61, "extra"}},
                    "Quintadeal ERROR 9 (subscript out of range) reading node/door32.sys",
                    61}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The alias of DOOR.SYS is line 36; the real name (line 10) stays when it is empty.
TEST(CallerNameTest, DoorSysAliasIsLineThirtySix) {
  for (const auto& [alias, shown] :
       {std::pair<std::string, std::string>{"sKy walker", "Sky Walker"}, {"", "John Smith"}}) {
    TestDoor door;
    std::vector<std::string> lines(52, "");
    lines[0] = "COM1:";
    lines[1] = "19200";
    lines[9] = "JOHN SMITH";
    lines[18] = "45";
    lines[35] = alias;
    std::string drop;
    for (const std::string& line : lines) drop += line + "\r\n";
    Started started = Start(door, kConfig + "CALLERNAME=ALIAS\r\n", drop, false, "node/door.sys");
    ASSERT_TRUE(started.ran);
    EXPECT_EQ(door.kit.session.CallerName(), shown);
    testing_support::ExpectDropRead(door, {.real_name = "JOHN SMITH", .alias = alias});
  }
}

}  // namespace
