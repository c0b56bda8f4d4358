// A sysop's first hour with the door, in whole runs of the program: every mistake is named
// in the log with the path as it was typed, nothing is made by mistake, a case twin does not
// shadow the file the sysop wrote, no log line reaches a caller on standard error, and a
// board's socket without telnet gets no negotiation.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A DOOR32.SYS of the given lines (11 as boards write it unless cut shorter).
std::string Door32(const Node& node, const std::string& comm_type, const std::string& handle,
                   std::size_t lines = 11) {
  const std::vector<std::string> all = {
      comm_type, handle, "38400", "Test Board 1.0", "1", kCaller, "jc", "100", "45", "1", "1"};
  std::string text;
  for (std::size_t i = 0; i < lines && i < all.size(); ++i) text += all[i] + "\r\n";
  WriteFile(node.File("DOOR32.SYS"), text);
  return node.File("DOOR32.SYS");
}

// Options of a door started with these arguments.
DoorOptions Args(std::vector<std::string> args) {
  DoorOptions options;
  options.args = std::move(args);
  return options;
}

// A connected socket the door inherits as the board's (its number stays the same in the
// door), and the caller's end of it.
void BoardSocket(DoorOptions& options) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  options.caller_end = pair[0];
  options.inherited_fd = pair[1];
}

// The sample FIVEDRAW.CFG the sysop copied, beside the empty FIVEDRAW.cfg a first start made;
// the player file likewise beside a stray lower-case one.
TEST(FirstHour, ACaseTwinDoesNotShadowTheFileAndIsLoggedOnce) {
  Node node;
  WriteFile(node.File("FIVEDRAW.cfg"), "");
  const std::string players = Record("No One", 0) + Record("No One", 0) + Record(kCaller, 250);
  const std::string stray = Record("No One", 0) + Record("No One", 0) + Record(kCaller, 9999);
  WriteFile(node.File("FIVEDRAW.PLY"), players);
  WriteFile(node.File("fivedraw.ply"), stray);
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));  // a remote call: the configuration was read
  QuitFromMenu(door);

  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 250);
  EXPECT_EQ(node.Read("fivedraw.ply"), stray);
  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_EQ(Count(log, "FIVEDRAW.CFG <=- Used, not FIVEDRAW.cfg"), 1u) << log;
  EXPECT_EQ(Count(log, "FIVEDRAW.PLY <=- Used, not fivedraw.ply"), 1u) << log;
  EXPECT_EQ(Count(log, "\r\n"), 2u) << log;
}

// Help, the version, a mistyped option and mistyped drop-file paths in a folder that is not
// a node folder leave nothing behind, not even a log or a configuration.
TEST(FirstHour, NothingIsCreatedByAMistypedPathOrAnOption) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* said;  // on standard output or standard error
  } cases[] = {
      {{"-h"}, 0, "Usage: fivedraw"},
      {{"-V"}, 0, "fivedraw 1."},
      {{"--STDIO"}, 2, "unknown option '--STDIO'\nUsage: fivedraw"},
      {{"-x", "DOOR.SYS"}, 2, "unknown option '-x'\nUsage: fivedraw"},
      {{"DOOR.SYS", "--charset=latin1"},
       2,
       "unknown charset 'latin1' (cp437, utf8 or auto)\nUsage: "},
      {{"--remove"}, 2, "--remove takes a player's name and one folder\nUsage: "},
      {{"--players", "a", "b"}, 2, "--players takes --tsv and one folder\nUsage: "},
      {{"nope.sys"}, 0, "FIVEDRAW.CFG not found in"},
      {{"missing/folder/DOOR.SYS"}, 0, "FIVEDRAW.CFG not found in"},
      {{"bad\x1b[2J\nname.sys"}, 0, "FIVEDRAW.CFG not found in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const TempFolder temp;
    const std::string& folder = temp.path();
    DoorProcess door(folder, Args(c.args));
    door.Start();
    ASSERT_EQ(door.WaitExit(10), c.exit);
    const std::string said = door.caller_bytes + ReadFile(folder + "/stderr.txt");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // A bad command line gets its line and the short usage, not the whole help.
    if (c.exit == 2) {
      EXPECT_EQ(said.find("--raw"), std::string::npos) << said;
      EXPECT_NE(said.find("fivedraw --help"), std::string::npos) << said;
    }
    EXPECT_EQ(Names(folder), std::vector<std::string>{"stderr.txt"});
  }
}

// In the node folder a mistyped drop file is not made: it is refused, and the log names it
// as typed (control bytes left out, so the event stays one line of text); a path in a
// missing folder is logged with the error's meaning, step and path.
TEST(FirstHour, AnErrorLineNamesItsPathAsTyped) {
  struct Case {
    const char* typed;  // below the node folder
    const char* logged;
  } cases[] = {
      {"node1/nope.sys", "{path} <=- Not found on "},
      {"node1/bad\x1b[2J\nname.sys", "{path} <=- Not found on "},
      {"Node9/Door.Sys", "Quintadeal ERROR 76 (path not found) reading {path} on "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Node node;
    std::filesystem::create_directory(node.File("node1"));
    const std::string path = node.File(c.typed);
    DoorProcess door(node.path(), Args({path}));
    door.Start();
    ASSERT_EQ(door.WaitExit(10), 0);
    EXPECT_TRUE(door.caller_bytes.empty()) << door.caller_bytes;
    std::string shown = path;
    std::erase_if(shown, [](char ch) { return ch == '\x1b' || ch == '\n'; });
    std::string logged = c.logged;
    logged.replace(logged.find("{path}"), 6, shown);
    const std::string log = node.Read("FIVEDRAW.ERR");
    EXPECT_EQ(log.rfind(logged, 0), 0u) << log;
    EXPECT_EQ(Count(log, "\n"), 1u) << log;
    EXPECT_NE(node.Read("stderr.txt").find(logged), std::string::npos) << node.Read("stderr.txt");
    EXPECT_TRUE(std::filesystem::is_empty(node.File("node1")));
    EXPECT_FALSE(node.Exists("Node9"));
  }
}

// A DOOR32.SYS of comm type 0 on a board's pty: the user at that terminal gets the door
// there at once. Without a terminal the door refuses at once and names --stdio.
TEST(FirstHour, ALocalDoor32PlaysOnTheBoardsPtyOrIsRefusedNamingStdio) {
  {
    Node node;
    DoorOptions options;
    options.sysop_terminal = true;
    options.board_pty = true;
    options.args = {Door32(node, "0", "0")};
    DoorProcess door(node.path(), options);
    door.Start();
    ASSERT_TRUE(door.WaitForLocal("*****", 20)) << door.local.Text();
    door.SysopType(" ");
    ASSERT_TRUE(door.WaitForLocal("Choice -=>", 20)) << door.local.Text();
    door.SysopType("Q");
    ASSERT_TRUE(door.WaitForLocal("Would you like to see the scores <y/N>?", 10))
        << door.local.Text();
    door.SysopType("N");
    ASSERT_EQ(door.WaitExit(10), 0);
    EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
    EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
  }
  {
    Node node;
    DoorProcess door(node.path(), Args({Door32(node, "0", "0")}));
    door.Start();
    ASSERT_EQ(door.WaitExit(10), 0);
    EXPECT_TRUE(door.caller_bytes.empty());
    const std::string log = node.Read("FIVEDRAW.ERR");
    EXPECT_NE(log.find(node.File("DOOR32.SYS") + " <=- Makes the call local"), std::string::npos)
        << log;
    EXPECT_NE(log.find("--stdio"), std::string::npos) << log;
  }
}

// Started from a terminal whose environment has no TERM, the sysop still sees the call; a
// terminal type this machine does not know is logged, and the call plays on headless.
TEST(FirstHour, WithoutTermTheLocalScreenIsShown) {
  for (const std::string term : {"", "no-such-terminal-type"}) {
    SCOPED_TRACE(term);
    Node node;
    DoorOptions options = DoorSysCall(node, kCaller);
    options.sysop_terminal = true;
    options.term = term;
    DoorProcess door(node.path(), options);
    ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
    if (term.empty()) {
      ASSERT_TRUE(door.WaitForLocal("Choice -=>", 10)) << door.local.Text();
    }
    QuitFromMenu(door);
    const std::string log = node.Read("FIVEDRAW.ERR");
    EXPECT_EQ(log.find("No local screen: the terminal type no-such-terminal-type is not known"),
              term.empty() ? std::string::npos : 0u)
        << log;
  }
}

// Each refusal at the start names its fix: a DOOR32.SYS descriptor the door did not get
// (a board that runs it on standard input and output) names --stdio, and a terminal whose
// type this machine does not know names TERM, not a drop file.
TEST(FirstHour, EachRefusalNamesItsFix) {
  struct Case {
    const char* name;
    const char* comm_type;  // empty: local mode at a terminal of an unknown type
    const char* handle;
    const char* logged;
  } cases[] = {
      {"a descriptor not open", "2", "9", "Handle 9 is not an open descriptor; "},
      {"a file, not a socket", "2", "2", "Handle 2 is not a socket; "},
      {"a file, not a serial device", "1", "2", "Handle 2 is not a serial device; "},
      {"an unknown terminal type", "", "",
       "No local screen to ask the caller's name at: the terminal type no-such-terminal-type "
       "is not known here; set TERM to one that is (TERM=xterm-256color, say)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node node;
    DoorOptions options;
    if (*c.comm_type != '\0') {
      options.args = {Door32(node, c.comm_type, c.handle)};
    } else {
      options.sysop_terminal = true;
      options.term = "no-such-terminal-type";
    }
    DoorProcess door(node.path(), options);
    door.Start();
    ASSERT_EQ(door.WaitExit(10), 0);
    EXPECT_TRUE(door.caller_bytes.empty()) << door.caller_bytes;
    const std::string log = node.Read("FIVEDRAW.ERR");
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    if (*c.comm_type != '\0') {
      EXPECT_NE(
          log.find("; for a caller on standard input and output start the door with --stdio on "),
          std::string::npos)
          << log;
    }
    EXPECT_EQ(Count(log, "\r\n"), 1u) << log;
  }
}

// An option after the drop file's path, as a board's entry that appends it gives it, is
// taken as an option: the call plays on standard input and output.
TEST(FirstHour, AnOptionAfterTheDropFileIsAnOption) {
  Node node;
  DoorProcess door(node.path(), Args({Door32(node, "2", "9"), "--stdio"}));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  QuitFromMenu(door);
  EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
  EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
}

// A DOORTIME that is missing or 0 sends the caller back after the title, and says why.
TEST(FirstHour, AMissingOrZeroDoorTimeIsLogged) {
  for (const std::string setting : {"", "DOORTIME=0\r\n"}) {
    SCOPED_TRACE(setting);
    Node node;
    WriteFile(
        node.File("FIVEDRAW.CFG"),
        "BBSNAME=Kestrel Point\r\nANSIBULL=FIVEDRAW.ANS\r\nMONOBULL=FIVEDRAW.ASC\r\n" + setting);
    DoorProcess door(node.path(), Args({node.DoorSys(kCaller, 45, true)}));
    door.Start();
    ASSERT_TRUE(door.WaitForCaller("*****", 20)) << door.caller.Text();
    door.Type(" ");
    ASSERT_EQ(door.WaitExit(20), 0);
    const std::string log = node.Read("FIVEDRAW.ERR");
    const std::string said = setting.empty()
                                 ? "FIVEDRAW.CFG <=- No DOORTIME leaves the caller no time"
                                 : "FIVEDRAW.CFG <=- DOORTIME=0 leaves the caller no time";
    EXPECT_EQ(Count(log, said), 1u) << log;
  }
}

// A board that puts the caller's connection on standard error too (an inetd-style start on a
// socket, a board's pty): the refusal and the log lines of a call stay in FIVEDRAW.ERR.
TEST(FirstHour, NoLogByteReachesACallerWhoseStandardErrorIsTheLine) {
  for (bool pty : {false, true}) {
    for (bool refused : {true, false}) {
      SCOPED_TRACE(std::string(pty ? "pty" : "socket") + (refused ? ", refused" : ", played"));
      Node node;
      if (!refused)  // a call that logs a line, then plays on to its end
        WriteFile(node.File("FIVEDRAW.CFG"),
                  "BBSNAME=Kestrel Point\r\nDOORTIME=30\r\n"
                  "ANSIBULL=FIVEDRAW.ANS\r\nMONOBULL=FIVEDRAW.ASC\r\n"
                  "TELNET=MAYBE\r\n");
      DoorOptions options;
      options.stderr_on_line = !pty;
      options.sysop_terminal = pty;
      options.board_pty = pty;
      options.args = {refused ? node.File("NOPE.SYS") : node.DoorSys(kCaller, 45, true)};
      DoorProcess door(node.path(), options);
      door.Start();
      if (!refused) {
        if (pty) {
          ASSERT_TRUE(door.WaitForLocal("*****", 20)) << door.local.Text();
          door.SysopType(" ");
          ASSERT_TRUE(door.WaitForLocal("Choice -=>", 20)) << door.local.Text();
          door.SysopType("Q");
          ASSERT_TRUE(door.WaitForLocal("<y/N>?", 10)) << door.local.Text();
          door.SysopType("N");
        } else {
          ToMenu(door);
          door.Type("QN");
        }
      }
      ASSERT_EQ(door.WaitExit(15), 0);
      const std::string log = node.Read("FIVEDRAW.ERR");
      const std::string line = log.substr(0, log.find(" on "));
      ASSERT_FALSE(line.empty()) << log;
      const std::string& seen = pty ? door.local_bytes : door.caller_bytes;
      EXPECT_EQ(seen.find(line), std::string::npos) << seen;
      EXPECT_EQ(seen.find("<=-"), std::string::npos) << seen;
      EXPECT_FALSE(node.Exists("stderr.txt") && !node.Read("stderr.txt").empty());
      if (refused) {
        EXPECT_EQ(seen.find(node.path()), std::string::npos) << seen;
      }
    }
  }
}

// A board's socket whose peer speaks no telnet: with --raw or TELNET=OFF no byte of the
// telnet protocol reaches it; by default the door negotiates.
TEST(FirstHour, ARawSocketGetsNoNegotiation) {
  struct Case {
    bool raw_option;
    const char* telnet_setting;
    bool negotiates;
  } cases[] = {{true, "", false}, {false, "TELNET=OFF\r\n", false}, {false, "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.raw_option ? "--raw " : "") + c.telnet_setting);
    Node node;
    WriteFile(node.File("FIVEDRAW.CFG"), node.Read("FIVEDRAW.CFG") + c.telnet_setting);
    DoorOptions options;
    ASSERT_NO_FATAL_FAILURE(BoardSocket(options));
    options.args = {Door32(node, "2", std::to_string(options.inherited_fd))};
    if (c.raw_option) options.args.insert(options.args.begin(), "--raw");
    DoorProcess door(node.path(), options);
    ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
    QuitFromMenu(door);
    EXPECT_EQ(door.caller_bytes.find('\xFF') != std::string::npos, c.negotiates);
    EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
  }
}

// A DOOR32.SYS that holds too little for a call is refused as a missing one is, before a
// byte (not even a negotiation) reaches the caller's socket.
TEST(FirstHour, AShortDoor32IsRefusedBeforeAnythingIsSent) {
  struct Case {
    std::size_t lines;
    const char* why;
  } cases[] = {{3, "(no caller's name on line 6 or 7)"}, {8, "(no minutes left on line 9)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Node node;
    DoorOptions options;
    ASSERT_NO_FATAL_FAILURE(BoardSocket(options));
    options.args = {Door32(node, "2", std::to_string(options.inherited_fd), c.lines)};
    DoorProcess door(node.path(), options);
    door.Start();
    ASSERT_EQ(door.WaitExit(10), 0);
    door.Pump(0.2);
    EXPECT_TRUE(door.caller_bytes.empty()) << door.caller_bytes;
    const std::string log = node.Read("FIVEDRAW.ERR");
    EXPECT_EQ(log.rfind(node.File("DOOR32.SYS") + " <=- Not found " + c.why + " on ", 0), 0u)
        << log;
    EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), -1);
  }
}

// A DOOR32.SYS the board saves under the name DOOR.SYS: the log names it for what it is,
// and blames neither DOORTIME nor the port.
TEST(FirstHour, ADoor32SysNamedDoorSysIsNamedForWhatItIs) {
  Node node;
  std::filesystem::copy_file(std::string(FIVEDRAW_SHARE) + "/DOOR32.SYS", node.File("DOOR.SYS"));
  DoorProcess door(node.path(), Args({node.File("DOOR.SYS")}));
  door.Start();
  ASSERT_EQ(door.WaitExit(10), 0);
  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("DOOR.SYS <=- COM port 0 is not 1 to 4 (Has the lines of a DOOR32.SYS, not "
                     "of the DOOR.SYS its name says)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("DOORTIME"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
