// The call log in whole calls: one tab-separated line per call, for each way a call ends,
// and whole lines when many nodes leave at the same moment.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";

// The node folder with CALLLOG=CALLS.LOG added to its configuration.
void AddCallLog(const Node& node) {
  WriteFile(node.File("FIVEDRAW.CFG"), node.Read("FIVEDRAW.CFG") + "CALLLOG=CALLS.LOG\r\n");
}

// What a shell command prints.
std::string ReadCommand(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
  ::pclose(pipe);
  return text;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The log's lines without their CR LF; a line not ended so is kept as it is, to be seen.
std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(log.substr(start) + "<unended>");
      break;
    }
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// From the menu to the table with a bet of 10, and one hand played out by standing.
void PlayOneHand(DoorProcess& door) {
  ASSERT_NO_FATAL_FAILURE(ToBetPrompt(door));
  door.Type("10\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15));
  door.Type("S");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
}

struct EndCase {
  const char* name;
  int door_time;
  bool sysop_terminal;
  std::function<void(DoorProcess&)> steps;  // from the start to the door's exit
  const char* ended;
  int hands;
  long long start_money;  // a new caller's record holds no money
};

TEST(CallLog, EachWayACallEndsLeavesOneLine) {
  const EndCase cases[] = {
      {"quit", 30, false,
       [](DoorProcess& door) {
         ToMenu(door);
         QuitFromMenu(door);
       },
       "quit", 0, 0},
      {"recall", 30, true,
       [](DoorProcess& door) {
         ToMenu(door);
         door.SysopType("\x1b[21~");  // F10
         ASSERT_TRUE(door.WaitForCaller("has requested that you return", 10));
         ASSERT_EQ(door.WaitExit(10), 0);
       },
       "recall", 0, 0},
      {"hang-up", 30, false,
       [](DoorProcess& door) {
         ToMenu(door);
         PlayOneHand(door);
         door.HangUp();
         ASSERT_EQ(door.WaitExit(5), 0);
       },
       "hang-up", 1, 0},
      {"time limit", 1, false,
       [](DoorProcess& door) {
         ASSERT_TRUE(door.WaitForCaller("*****", 20));
         door.Type(" ");
         ASSERT_TRUE(door.WaitForCallerBytes(">< Time Limit Exceeded ><", 20));
         ASSERT_EQ(door.WaitExit(10), 0);
       },
       "time limit", 0, 0},
  };
  for (const EndCase& test : cases) {
    SCOPED_TRACE(test.name);
    NodeSetup setup;
    setup.door_time = test.door_time;
    Node node(setup);
    AddCallLog(node);
    DoorOptions options;
    options.args = {node.DoorSys(kCaller, 45, true, 1, "38400")};
    options.sysop_terminal = test.sysop_terminal;
    DoorProcess door(node.path(), options);
    door.Start();
    test.steps(door);
    if (::testing::Test::HasFatalFailure()) return;

    const std::vector<std::string> lines = Lines(node.Read("CALLS.LOG"));
    ASSERT_EQ(lines.size(), 1u) << node.Read("CALLS.LOG");
    const std::vector<std::string> fields = Fields(lines[0]);
    ASSERT_EQ(fields.size(), 8u) << lines[0];
    EXPECT_EQ(fields[0].size(), 19u) << fields[0];  // YYYY-MM-DD HH:MM:SS
    EXPECT_LE(fields[0], fields[1]);
    EXPECT_EQ(fields[2], "1");  // the node from DOOR.SYS line 4
    EXPECT_EQ(fields[3], kCaller);
    EXPECT_EQ(fields[6], std::to_string(test.hands));
    EXPECT_EQ(fields[7], test.ended);
    EXPECT_EQ(fields[4], std::to_string(test.start_money));
    // The money the file holds now: unchanged by a recall, saved by every other end.
    EXPECT_EQ(fields[5], std::to_string(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller)));
  }
}

// Twenty nodes of one board quit at the same moment: twenty whole lines, none mixed.
TEST(CallLog, TwentyNodesLeavingAtOnceWriteTwentyWholeLines) {
  Node node;
  AddCallLog(node);
  constexpr int kNodes = 20;
  std::vector<std::unique_ptr<DoorProcess>> doors;
  // Each node's drop file in a folder of its own, all written before any door starts.
  std::vector<std::string> drop_files;
  for (int n = 0; n < kNodes; ++n) {
    const std::string folder = node.File("node" + std::to_string(n));
    std::filesystem::create_directory(folder);
    drop_files.push_back(folder + "/DOOR.SYS");
    std::filesystem::rename(node.DoorSys("Caller Number" + std::to_string(n), 45, true),
                            drop_files.back());
  }
  for (const std::string& drop_file : drop_files) {
    DoorOptions options;
    options.args = {drop_file};
    doors.push_back(std::make_unique<DoorProcess>(node.path(), options));
    doors.back()->Start();
  }
  for (auto& door : doors) ASSERT_NO_FATAL_FAILURE(ToMenu(*door));
  for (auto& door : doors) door->Type("Q");
  for (auto& door : doors)
    ASSERT_TRUE(door->WaitForCaller("Would you like to see the scores <y/N>?", 20));
  for (auto& door : doors) door->Type("N");
  for (auto& door : doors) ASSERT_EQ(door->WaitExit(20), 0);

  const std::vector<std::string> lines = Lines(node.Read("CALLS.LOG"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kNodes)) << node.Read("CALLS.LOG");
  std::vector<bool> seen(kNodes, false);
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = Fields(line);
    ASSERT_EQ(fields.size(), 8u) << line;
    EXPECT_EQ(fields[7], "quit") << line;
    const std::string prefix = "Caller Number";
    ASSERT_EQ(fields[3].rfind(prefix, 0), 0u) << line;
    seen[std::stoi(fields[3].substr(prefix.size()))] = true;
  }
  for (int n = 0; n < kNodes; ++n) EXPECT_TRUE(seen[n]) << n;
}

// A call log and a scores page that name the bulletins (in another case): the bulletins
// stay bulletins, neither gets a log line or the page, the log says so once, and
// fivedraw --check names both.
TEST(CallLog, ACallLogOrPageOnABulletinIsNotWritten) {
  Node node;
  WriteFile(node.File("FIVEDRAW.CFG"),
            node.Read("FIVEDRAW.CFG") + "CALLLOG=fivedraw.ans\r\nHTMLBULL=Fivedraw.Asc\r\n");
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  QuitFromMenu(door);
  const std::string ansi = node.Read("FIVEDRAW.ANS");
  const std::string plain = node.Read("FIVEDRAW.ASC");
  EXPECT_NE(ansi.find(kCaller), std::string::npos) << ansi;
  EXPECT_EQ(ansi.find("\t"), std::string::npos) << ansi;
  EXPECT_NE(plain.find(kCaller), std::string::npos) << plain;
  EXPECT_EQ(plain.find("<html"), std::string::npos) << plain;
  const std::string log = node.Read("FIVEDRAW.ERR");
  for (const char* line : {"CALLLOG fivedraw.ans <=- Is the file of ANSIBULL FIVEDRAW.ANS, and is "
                           "not written on ",
                           "HTMLBULL Fivedraw.Asc <=- Is the file of MONOBULL FIVEDRAW.ASC, and is "
                           "not written on "}) {
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged twice: " << log;
  }
  const std::string check =
      ReadCommand(std::string(DoorBinary()) + " --check '" + node.path() + "' 2>&1");
  EXPECT_NE(check.find("PROBLEM FIVEDRAW.CFG <=- CALLLOG fivedraw.ans <=- Is the file of ANSIBULL"),
            std::string::npos)
      << check;
  EXPECT_NE(
      check.find("PROBLEM FIVEDRAW.CFG <=- HTMLBULL Fivedraw.Asc <=- Is the file of MONOBULL"),
      std::string::npos)
      << check;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A call log that cannot be written (here a folder of that name) is noted in the error log;
// the call ends as always.
TEST(CallLog, ALogThatCannotBeWrittenIsNotedAndTheCallEndsAsAlways) {
  Node node;
  std::filesystem::create_directory(node.File("CALLS.LOG"));
  AddCallLog(node);
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  QuitFromMenu(door);
  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("CALLS.LOG <=- The call log was not written ("), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
