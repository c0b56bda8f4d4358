// The record of each call (CALLREC): played into a terminal emulator it shows the caller's
// last screen, asciinema reads it, a killed door leaves one that plays up to the kill, the
// keys are in it only when asked for, old records go at the exit, a record that cannot be
// written leaves the call as it was, and `fivedraw --replay` plays one at a terminal.

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "doorkit/asciicast.h"
#include "node.h"
#include "telnet_board.h"
#include "vterm_screen.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using doorkit::AsciicastLine;

constexpr const char* kCaller = "Jane O'Caller/..";
// The door shows the name as a proper name: "Jane O'caller/..".
constexpr const char* kRecordTail = "-node1-Jane_O_caller.cast";

void AddSettings(const Node& node, const std::string& lines) {
  WriteFile(node.File("FIVEDRAW.CFG"), node.Read("FIVEDRAW.CFG") + lines);
}

// The records in a folder, by name.
std::vector<std::string> RecordsIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

struct Record {
  AsciicastLine header;
  std::string title;
  std::string output;  // every "o" event's text, in order
  std::string typed;   // every "i" event's text
  int broken = 0;      // lines that are neither
};

Record ReadRecord(const std::string& path) {
  Record record;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  record.header = doorkit::ReadAsciicastLine(line);
  const std::size_t title = line.find("\"title\": ");
  if (title != std::string::npos) record.title = line.substr(title);
  while (std::getline(in, line)) {
    const AsciicastLine event = doorkit::ReadAsciicastLine(line);
    if (event.kind != AsciicastLine::Kind::kEvent)
      ++record.broken;
    else if (event.code == "o")
      record.output += event.data;
    else if (event.code == "i")
      record.typed += event.data;
  }
  return record;
}

// The screen a UTF-8 terminal shows for bytes.
std::string Shown(const std::string& utf8) {
  VtermScreen screen(VtermScreen::Input::kUtf8);
  screen.Feed(utf8);
  return screen.Text();
}

// A program run on a pty of 80 x 25 with HOME at home; everything it wrote and its exit code.
std::string RunOnPty(const std::vector<std::string>& argv, const std::string& home, int& code) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

void PlayOneHand(DoorProcess& door) {
  door.Type("B");
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15));
  door.Type("x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15));
  door.Type("10\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15));
  door.Type("S");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
}

struct RecordCase {
  const char* name;
  const char* settings;  // beside CALLREC
  VtermScreen::Input terminal;
  bool keys;
};

TEST(CallRecord, ARecordPlaysToTheCallersLastScreenAndAsciinemaReadsIt) {
  const RecordCase cases[] = {
      {"cp437", "", VtermScreen::Input::kCp437, false},
      {"utf8 with keys", "CHARSET=UTF8\r\nCALLRECKEYS=ON\r\n", VtermScreen::Input::kUtf8, true},
      {"compact", "OUTPUT=COMPACT\r\nCALLRECKEYS=OFF\r\n", VtermScreen::Input::kCp437, false},
  };
  for (const RecordCase& test : cases) {
    SCOPED_TRACE(test.name);
    Node node;
    fs::create_directory(node.File("records"));
    AddSettings(node, std::string("CALLREC=records\r\n") + test.settings);
    DoorOptions options;
    options.args = {node.DoorSys(kCaller, 45, true)};
    options.caller_terminal = test.terminal;
    DoorProcess door(node.path(), options);
    const std::int64_t started = std::time(nullptr);
    door.Start();
    ToMenu(door);
    PlayOneHand(door);
    QuitFromMenu(door);
    if (::testing::Test::HasFatalFailure()) return;

    const std::vector<std::string> names = RecordsIn(node.File("records"));
    ASSERT_EQ(names.size(), 1u);
    const std::string& name = names[0];
    // YYYYMMDD-HHMMSS, the node of DOOR.SYS and the caller's name made safe.
    ASSERT_EQ(name.size(), 15 + std::string(kRecordTail).size()) << name;
    EXPECT_EQ(name.substr(15), kRecordTail);
    const std::string path = node.File("records/" + name);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const Record record = ReadRecord(path);
    EXPECT_EQ(record.header.kind, AsciicastLine::Kind::kHeader);
    EXPECT_EQ(record.header.version, 2);
    EXPECT_EQ(record.header.width, 80);
    EXPECT_EQ(record.header.height, 25);
    EXPECT_EQ(record.broken, 0);
    EXPECT_NE(record.title.find("Quintadeal: Jane O'caller/.."), std::string::npos) << record.title;
    EXPECT_NE(record.title.find("node 1"), std::string::npos) << record.title;
    EXPECT_NE(record.title.find("Kestrel Point"), std::string::npos) << record.title;
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    const std::size_t stamp = header.find("\"timestamp\": ");
    ASSERT_NE(stamp, std::string::npos) << header;
    const long long timestamp = std::stoll(header.substr(stamp + 13));
    EXPECT_GE(timestamp, started - 1);
    EXPECT_LE(timestamp, started + 30);

    EXPECT_EQ(Shown(record.output), door.caller.Text());
    EXPECT_EQ(record.output.find('\xff'), std::string::npos);  // no telnet command
    if (test.keys) {
      EXPECT_NE(record.typed.find("10\r"), std::string::npos) << record.typed;
    } else {
      EXPECT_EQ(record.typed, "");
    }

    int code = -1;
    const std::string shown = RunOnPty({"asciinema", "cat", path}, node.path(), code);
    EXPECT_EQ(code, 0) << shown;
    EXPECT_EQ(Shown(shown), door.caller.Text());
  }
}

// On a board's telnet socket, with Debian's telnet client as the caller, the record holds
// the screen and none of the protocol: the door's negotiations, its doubled 0xFF and the
// client's own commands stay out of it.
TEST(CallRecord, ATelnetCallsRecordHoldsTheScreenAndNoProtocol) {
  NodeSetup setup;
  setup.bbs_name = "Kestrel\xFFPoint";
  Node node(setup);
  fs::create_directory(node.File("records"));
  AddSettings(node, "CALLREC=records\r\n");
  TelnetBoard board(node.File("telnet.trace"));
  DoorOptions options;
  options.args = {board.WriteDoor32(node.path(), "Jane Caller", "jc", 45)};
  options.inherited_fd = board.TakeSocket();
  options.caller_end = board.TakeTerminal();
  DoorProcess door(node.path(), options);
  door.Start();
  ToMenu(door);
  door.Type("\x1d");  // the client's own prompt, and an IAC AYT from it
  ASSERT_TRUE(door.WaitForCallerBytes("telnet>", 10));
  door.Type("send ayt\r");
  door.Pump(0.3);
  PlayOneHand(door);
  QuitFromMenu(door);
  if (::testing::Test::HasFatalFailure()) return;
  const std::vector<std::string> names = RecordsIn(node.File("records"));
  ASSERT_EQ(names.size(), 1u);
  const Record record = ReadRecord(node.File("records/" + names[0]));
  EXPECT_EQ(names[0].substr(15), "-node1-Jane_Caller.cast");
  EXPECT_NE(record.output.find("KESTREL\u00a0POINT"), std::string::npos);
  EXPECT_EQ(record.output.find('\xff'), std::string::npos);
  EXPECT_NE(door.caller_bytes.find("\xff"), std::string::npos);  // the line had telnet
  // The screen, but for the client's own line once the door gave the connection back.
  std::string seen = door.caller.Text();
  const std::string closed = "Connection closed by foreign host.";
  if (const std::size_t at = seen.find(closed); at != std::string::npos)
    seen.erase(at, closed.size());
  EXPECT_EQ(Shown(record.output), seen);
}

// A door killed at the menu leaves a record that plays up to the kill.
TEST(CallRecord, AKilledDoorLeavesARecordThatPlaysUpToTheKill) {
  Node node;
  fs::create_directory(node.File("records"));
  AddSettings(node, "CALLREC=records\r\n");
  DoorOptions options;
  options.args = {node.DoorSys(kCaller, 45, true)};
  DoorProcess door(node.path(), options);
  door.Start();
  ToMenu(door);
  door.PumpUntilQuiet(0.5, 5);
  kill(door.pid(), SIGKILL);
  door.WaitExit(10);
  const std::vector<std::string> names = RecordsIn(node.File("records"));
  ASSERT_EQ(names.size(), 1u);
  const Record record = ReadRecord(node.File("records/" + names[0]));
  EXPECT_EQ(record.broken, 0);
  EXPECT_EQ(Shown(record.output), door.caller.Text());
}

// At the exit the records older than CALLRECDAYS go; younger ones, and files that are no
// record, stay. A folder that cannot take a record leaves one line in the error log and
// the call as it was.
TEST(CallRecord, OldRecordsGoAtTheExitAndAnUnwritableFolderIsLoggedOnce) {
  {
    Node node;
    fs::create_directory(node.File("records"));
    AddSettings(node, "CALLREC=records\r\nCALLRECDAYS=10\r\n");
    const std::string old_record = node.File("records/20200101-120000-node2-Old_Caller.cast");
    const std::string young_record = node.File("records/20200102-120000-node2-Young.cast");
    const std::string other = node.File("records/notes.cast");
    for (const std::string& path : {old_record, young_record, other}) WriteFile(path, "{}\n");
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 11);
    fs::last_write_time(old_record, long_ago);
    fs::last_write_time(other, long_ago);
    fs::last_write_time(young_record,
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 9));
    DoorOptions options;
    options.args = {node.DoorSys(kCaller, 45, true)};
    DoorProcess door(node.path(), options);
    door.Start();
    ToMenu(door);
    QuitFromMenu(door);
    EXPECT_FALSE(fs::exists(old_record));
    EXPECT_TRUE(fs::exists(young_record));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(RecordsIn(node.File("records")).size(), 3u);  // this call's record came
  }
  {
    Node node;
    AddSettings(node, "CALLREC=no such folder\r\n");
    DoorOptions options;
    options.args = {node.DoorSys(kCaller, 45, true)};
    DoorProcess door(node.path(), options);
    door.Start();
    ToMenu(door);
    PlayOneHand(door);
    QuitFromMenu(door);
    const std::string log = node.Read("FIVEDRAW.ERR");
    const std::string said = "The call record was not written (No such file or directory)";
    const std::size_t at = log.find(said);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  }
}

// A record that stops taking writes amid the call (here the door's file size limit, as
// `ulimit -f` sets it) is dropped with one line in the log; the call plays to its end.
TEST(CallRecord, ARecordThatFailsAmidTheCallIsDroppedAndTheCallGoesOn) {
  Node node;
  fs::create_directory(node.File("records"));
  AddSettings(node, "CALLREC=records\r\n");
  DoorOptions options;
  options.args = {node.DoorSys(kCaller, 45, true)};
  DoorProcess door(node.path(), options);
  constexpr rlim_t kLimit = 4096;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  door.Start();  // the door inherits the limit
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  ToMenu(door);
  PlayOneHand(door);
  QuitFromMenu(door);
  const std::vector<std::string> names = RecordsIn(node.File("records"));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_LE(fs::file_size(node.File("records/" + names[0])), kLimit);
  const std::string log = node.Read("FIVEDRAW.ERR");
  const std::string said = "The call record was not written (File too large)";
  const std::size_t at = log.find(said);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
}

// `fivedraw --replay` at a terminal: the record's screen, at the record's pace; Space holds
// it, q leaves before the end.
TEST(CallRecord, ReplayPlaysAtItsPaceSpacePausesAndQLeaves) {
  Node node;
  const std::string path = node.File("call.cast");
  WriteFile(path,
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1, \"title\": \"t\"}\n"
            "[0.0, \"o\", \"\\u001b[2J\\u001b[1;1Hfirst \\u2665\"]\n"
            "[0.1, \"i\", \"typed\"]\n"
            "[3.0, \"o\", \" second\"]\n"
            "[600.0, \"o\", \" third\"]\n"
            "[600.1, \"o\", \"broken\"\n");
  DoorOptions options;
  options.args = {"--replay", path};
  options.sysop_terminal = true;
  options.board_pty = true;
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitForLocal("first \u2665", 10)) << door.local.Text();
  door.SysopType(" ");  // paused before the second event is due
  door.Pump(4);
  EXPECT_FALSE(door.local.Contains("second")) << door.local.Text();
  door.SysopType(" ");
  ASSERT_TRUE(door.WaitForLocal("first \u2665 second", 5)) << door.local.Text();
  EXPECT_FALSE(door.local.Contains("typed"));
  door.SysopType("q");
  EXPECT_EQ(door.WaitExit(5), 0);
  EXPECT_FALSE(door.local.Contains("third"));
}

TEST(CallRecord, ReplayRefusesAFileThatIsNoRecord) {
  Node node;
  int code = -1;
  const std::string said =
      RunOnPty({DoorBinary(), "--replay", node.File("FIVEDRAW.CFG")}, node.path(), code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(said.find("is not a call record"), std::string::npos) << said;
}

}  // namespace
}  // namespace e2e
