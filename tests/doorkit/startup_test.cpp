// The door start-up over small drop and configuration files: local or remote, the
// drop-file kinds, the configuration keys, the refusals, the name question at the console.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/text.h"
#include "host/door_error.h"
#include "lines/stdio_line.h"
#include "support/as_other_user.h"
#include "support/drop_expect.h"
#include "support/test_door.h"

namespace {

using testing_support::TestDoor;

// The configuration most tests start from. Its four keys are enough for a drop file to be
// honoured, since a configuration with fewer than three makes the start local. The text ends in a
// line end so that tests can append further keys to it, as in kConfig + "COM1LINE=/Dev/ttyS0\r\n".
const std::string kConfig =
    "BBSNAME=Test Board\r\nDOORTIME=30\r\nANSIBULL=FD.ANS\r\nMONOBULL=FD.ASC\r\n";

// Joins lines 1..n, each changed where changes says so.
std::string DropFile(std::vector<std::string> lines, const std::map<int, std::string>& changes) {
  // The keys count from 1, as drop-file lines do, while the vector counts from 0. The vector was
  // taken by value, so the caller's default lines stay unchanged.
  for (const auto& [number, text] : changes) {
    if (static_cast<int>(lines.size()) < number) lines.resize(number);
    lines[number - 1] = text;
  }
  std::string bytes;
  // The last line gets its CR LF too, so the number of line ends equals the number of lines.
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string DoorSys(const std::map<int, std::string>& changes = {}) {
  return DropFile({"COM1:", "19200",    "8",        "1",      "19200",
                   "Y",     "Y",        "Y",        "Y",      "JOHN q SMITH",
                   "Town",  "555-1234", "555-4321", "SECRET", "100",
                   "12",    "12-01-26", "2700",     "45",     "GR",
                   "23",    "Y",        "",         "",       "",
                   "",      "",         "",         "",       ""},
                  changes);
}

std::string CallInfo(const std::map<int, std::string>& changes = {}) {
  std::vector<std::string> lines(31, "x");
  lines[0] = "JANE DOE";
  lines[1] = "3";
  lines[3] = "50";
  lines[4] = "40";
  lines[5] = "COLOR";
  lines[19] = "0";
  lines[27] = "REMOTE";
  lines[28] = "COM1";
  lines[30] = "19200";
  return DropFile(lines, changes);
}

std::string SfDoors(const std::map<int, std::string>& changes = {}) {
  std::vector<std::string> lines(20, "");
  lines[0] = "7";
  lines[1] = "SAM   SPADE";
  lines[4] = "2400";
  lines[5] = "1";
  lines[6] = "50";
  lines[9] = "TRUE";
  lines[10] = "20";
  return DropFile(lines, changes);
}

// A DORINFO1.DEF: COM1 at 38400, a caller with ANSI, security 30, 40 minutes.
std::string DorInfo(const std::map<int, std::string>& changes = {}) {
  return DropFile({"BOARD", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JANE", "CALLER",
                   "TOWN", "1", "30", "40", "-1"},
                  changes);
}

// A CHAIN.TXT: alias JANEC, real name on 3, 2700 seconds left, 19200 on COM2, node 4.
std::string Chain(const std::map<int, std::string>& changes = {}) {
  std::vector<std::string> lines(32, "0");
  lines[1] = "JANEC";
  lines[2] = "JANE CALLER";
  lines[5] = "F";
  lines[10] = "40";
  lines[13] = "1";
  lines[14] = "1";
  lines[15] = "2700";
  lines[19] = "19200";
  lines[20] = "2";
  lines[29] = "8N1";
  lines[30] = "38400";
  lines[31] = "4";
  return DropFile(lines, changes);
}

std::string Door32() {
  return DropFile(
      {"2", "3", "38400", "Try Board 1.0", "1", "Jane Caller", "Jane", "100", "60", "1", "1"}, {});
}

// Writes a file below the test folder, making its folders.
void WriteFile(const TestDoor& door, const std::string& name, const std::string& bytes) {
  // create_directories accepts folders that already exist, so several files can go into the same
  // folder, and a name without a slash just yields the test folder itself.
  std::filesystem::create_directories(
      std::filesystem::path(door.dir.path() + "/" + name).parent_path());
  door.dir.Write(name, bytes);
}

// Runs the start-up; false when it ended the program.
bool Start(TestDoor& door, const std::string& tail) {
  try {
    door.kit.Start(tail);
    return true;
  } catch (const host::ProgramExit& exit) {
    EXPECT_EQ(exit.code(), 0);
    return false;
  }
}

struct OpenCase {
  const char* name;
  std::string tail;
  std::string config;
  std::string drop_name;  // written below the test folder when not empty
  std::string drop;
  int local;
  testing_support::DropExpect read;
};

class OpenTest : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenTest, ReadsTheCallerAndOpensThePort) {
  const OpenCase& c = GetParam();
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", c.config);
  if (!c.drop_name.empty()) WriteFile(door, c.drop_name, c.drop);
  door.keyboard.Type("sysop\r");
  ASSERT_TRUE(Start(door, c.tail));

  const auto& s = door.kit.session;
  EXPECT_EQ(s.LocalMode, c.local);
  testing_support::ExpectDropRead(door, c.read);
  EXPECT_EQ(door.kit.com.IsOpen(), c.local == 0);
  if (c.local == 0) {
    EXPECT_EQ(door.kit.com.CarrierWatch, 1);
  } else {
    EXPECT_TRUE(door.TakeSent().empty());
  }
  EXPECT_TRUE(door.kit.hotkeys.F10Trapped());
  EXPECT_EQ(door.kit.hotkeys.F7Trapped(), c.local == 0);
}

// Three keys, so the count is met and the drop file is used, but without DOORTIME the minutes in
// both columns stay empty instead of falling back to the drop file's 45.
const std::string kNoDoorTime = "BBSNAME=x\r\nANSIBULL=a\r\nMONOBULL=b\r\n";
// Five lines of which two count as keys: the one behind a semicolon, the one without an equals
// sign and the blank one do not. That is one short of three, so the start turns local even though
// a good drop file is named.
const std::string kTwoKeys = "BBSNAME=x\r\nDOORTIME=30\r\n;ANSIBULL=a\r\nno key here\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    StartUp, OpenTest,
    testing::Values(
        OpenCase{"LocalInLowerCase",
                 "  local ",
                 kConfig,
                 "",
                 "",
                 1,
                 {.kind = doorkit::DropKind::kLocal,
                  .shown_name = "Sysop",
                  .line_rate = "0",
                  .minutes = 999,
                  .ansi = true,
                  .security = "N/A",
                  .board = "DOS",
                  .drop_file = "LOCAL"}},
        OpenCase{"EmptyTail", "", kConfig, "", "", 1, {.shown_name = "Sysop"}},
        OpenCase{"TailBeginningWithLocal",
                 "LOCALLY node/door.sys",
                 kConfig,
                 "node/door.sys",
                 DoorSys(),
                 1,
                 {.board = "DOS"}},
        OpenCase{"LocalInsideThePath",
                 "node/local/door.sys",
                 kConfig,
                 "node/local/door.sys",
                 DoorSys(),
                 0,
                 {.kind = doorkit::DropKind::kDoorSys,
                  .real_name = "JOHN q SMITH",
                  .shown_name = "John Q Smith",
                  .port = 1,
                  .minutes = 30,
                  .ansi = true,
                  .security = "100",
                  .node = "1",
                  .board = "TEST BOARD",
                  .open_rate = 19200,
                  .drop_file = "NODE/LOCAL/DOOR.SYS"}},
        OpenCase{"NodeNumberAfterTheDropFile",
                 "node/door.sys 1",
                 kConfig,
                 "node/door.sys",
                 DoorSys(),
                 0,
                 {.shown_name = "John Q Smith", .drop_file = "NODE/DOOR.SYS"}},
        OpenCase{"PortInLowerCase",
                 "node/door.sys",
                 kConfig,
                 "node/door.sys",
                 DoorSys({{1, "com2:"}}),
                 0,
                 {.port = 2}},
        OpenCase{"DoorTimeBelowTheDropMinutes",
                 "node/door.sys",
                 kConfig,
                 "node/door.sys",
                 DoorSys(),
                 0,
                 {.minutes = 30}},
        OpenCase{"DoorTimeAboveTheDropMinutes",
                 "node/door.sys",
                 "BBSNAME=x\r\nDOORTIME=60\r\nANSIBULL=a\r\n",
                 "node/door.sys",
                 DoorSys(),
                 0,
                 {.minutes = 45}},
        OpenCase{"NoDoorTimeLeavesNoMinutes",
                 "node/door.sys",
                 kNoDoorTime,
                 "node/door.sys",
                 DoorSys(),
                 0,
                 {.minutes = 0}},
        OpenCase{"FewerThanThreeKeysMeansLocal",
                 "node/door.sys",
                 kTwoKeys,
                 "node/door.sys",
                 DoorSys(),
                 1,
                 {.shown_name = "Sysop", .board = "DOS"}},
        OpenCase{"DoorSysGrInLowerCase",
                 "node/door.sys",
                 kConfig,
                 "node/door.sys",
                 DoorSys({{20, "gr"}}),
                 0,
                 {.ansi = false}},
        OpenCase{"DoorSysDteRateAboveSpeed",
                 "node/door.sys",
                 kConfig,
                 "node/door.sys",
                 DoorSys({{2, "2400"}, {5, "19200"}}),
                 0,
                 {.line_rate = "2400", .locked_rate = 19200, .open_rate = 19200}},
        OpenCase{"DoorSysDteRateBelowSpeed",
                 "node/door.sys",
                 kConfig,
                 "node/door.sys",
                 DoorSys({{2, "9600"}, {5, "2400"}}),
                 0,
                 {.locked_rate = 0, .open_rate = 9600}},
        OpenCase{"DoorSysComZeroAtSpeedZero",
                 "node/door.sys",
                 kConfig,
                 "node/door.sys",
                 DoorSys({{1, "COM0:"}, {2, "0"}}),
                 1,
                 {.shown_name = "John Q Smith", .port = 0}},
        OpenCase{"DoorSysOfSixtyLines",
                 "node/door.sys",
                 kConfig,
                 "node/door.sys",
                 DoorSys({{60, "last"}}),
                 0,
                 {.shown_name = "John Q Smith"}},
        OpenCase{"WildcatLocalLine",
                 "node/callinfo.bbs",
                 kConfig,
                 "node/callinfo.bbs",
                 CallInfo({{28, "LOCAL"}}),
                 1,
                 {.kind = doorkit::DropKind::kCallInfo,
                  .shown_name = "Jane Doe",
                  .line_rate = "0",
                  .minutes = 30}},
        OpenCase{"WildcatSpeedCodeZero",
                 "node/callinfo.bbs",
                 kConfig,
                 "node/callinfo.bbs",
                 CallInfo({{2, "0"}}),
                 0,
                 {.line_rate = "2400",
                  .locked_rate = 19200,
                  .port = 1,
                  .ansi = true,
                  .security = "50",
                  .open_rate = 19200}},
        OpenCase{"WildcatSpeedCodeFiveIsLocal",
                 "node/callinfo.bbs",
                 kConfig,
                 "node/callinfo.bbs",
                 CallInfo({{2, "5"}}),
                 1,
                 {.line_rate = "0"}},
        OpenCase{"WildcatLockedRateBelowSpeed",
                 "node/callinfo.bbs",
                 kConfig,
                 "node/callinfo.bbs",
                 CallInfo({{2, "4"}, {31, "9600"}, {6, "MONO"}}),
                 0,
                 {.line_rate = "19200", .locked_rate = 0, .ansi = false, .open_rate = 19200}},
        OpenCase{"WildcatUnknownCodeKeepsTheLine",
                 "node/callinfo.bbs",
                 kConfig,
                 "node/callinfo.bbs",
                 CallInfo({{2, "9"}, {29, "COM2"}}),
                 0,
                 {.line_rate = "40", .port = 2}},
        OpenCase{"SpitfireUnderAnotherName",
                 "node/sfmain.dat",
                 kConfig,
                 "node/sfmain.dat",
                 SfDoors(),
                 0,
                 {.kind = doorkit::DropKind::kSpitfire,
                  .shown_name = "Sam Spade",
                  .minutes = 30,
                  .open_rate = 2400}},
        OpenCase{
            "SpitfireFileAreaName",
            "node/SFFILE.DAT",
            kConfig,
            "node/SFFILE.DAT",
            SfDoors(),
            0,
            {.kind = doorkit::DropKind::kSpitfire, .shown_name = "Sam Spade", .open_rate = 2400}},
        OpenCase{
            "SpitfireMessageAreaName",
            "node/sfmes.dat",
            kConfig,
            "node/sfmes.dat",
            SfDoors(),
            0,
            {.kind = doorkit::DropKind::kSpitfire, .shown_name = "Sam Spade", .open_rate = 2400}},
        OpenCase{"DorInfoInLowerCase",
                 "node/dorinfo1.def",
                 kConfig,
                 "node/dorinfo1.def",
                 DorInfo(),
                 0,
                 {.kind = doorkit::DropKind::kDorInfo,
                  .real_name = "JANE CALLER",
                  .alias = "",
                  .shown_name = "Jane Caller",
                  .line_rate = "38400",
                  .port = 1,
                  .minutes = 30,  // DOORTIME below the 40 left
                  .ansi = true,
                  .security = "30",
                  .node = "1",
                  .board = "TEST BOARD",
                  .open_rate = 38400}},
        OpenCase{"DorInfoNodeFromItsName",
                 "node/DORINFO12.DEF",
                 kConfig,
                 "node/DORINFO12.DEF",
                 DorInfo({{10, "0"}, {12, "20"}, {13, ""}, {4, "com2"}}),
                 0,
                 {.port = 2, .minutes = 20, .ansi = false, .node = "12"}},
        OpenCase{"DorInfoComZeroIsLocal",
                 "node/DORINFO1.DEF",
                 kConfig,
                 "node/DORINFO1.DEF",
                 DorInfo({{4, "COM0"}}),
                 1,
                 {.line_rate = "0"}},
        OpenCase{"DorInfoSpeedZeroIsLocal",
                 "node/DORINFO1.DEF",
                 kConfig,
                 "node/DORINFO1.DEF",
                 DorInfo({{5, "0 BAUD"}}),
                 1,
                 {.line_rate = "0"}},
        OpenCase{"ChainTxt",
                 "node/CHAIN.TXT",
                 kConfig,
                 "node/CHAIN.TXT",
                 Chain(),
                 0,
                 {.kind = doorkit::DropKind::kChain,
                  .real_name = "JANE CALLER",
                  .alias = "JANEC",
                  .shown_name = "Jane Caller",
                  .line_rate = "19200",
                  .locked_rate = 38400,
                  .port = 2,
                  .minutes = 30,
                  .ansi = true,
                  .security = "40",
                  .node = "4",
                  .open_rate = 38400}},
        OpenCase{"ChainTxtAlias",
                 "node/chain.txt",
                 kConfig + "CALLERNAME=ALIAS\r\n",
                 "node/chain.txt",
                 Chain(),
                 0,
                 {.shown_name = "Janec"}},
        OpenCase{"ChainTxtSecondsToWholeMinutes",
                 "node/chain.txt",
                 "BBSNAME=x\r\nDOORTIME=60\r\nANSIBULL=a\r\n",
                 "node/chain.txt",
                 Chain({{16, "1250"}, {14, "0"}}),
                 0,
                 {.minutes = 20, .ansi = false}},
        OpenCase{"ChainTxtLocalLine",
                 "node/chain.txt",
                 kConfig,
                 "node/chain.txt",
                 Chain({{15, "0"}}),
                 1,
                 {.line_rate = "0"}},
        OpenCase{"ChainTxtLocalSpeed",
                 "node/chain.txt",
                 kConfig,
                 "node/chain.txt",
                 Chain({{20, "KB"}}),
                 1,
                 {.line_rate = "0"}},
        // A name of no kind's: the one kind whose form the lines have.
        OpenCase{"DoorSysAsNode5Drp",
                 "node/NODE5.DRP",
                 kConfig,
                 "node/NODE5.DRP",
                 DoorSys(),
                 0,
                 {.kind = doorkit::DropKind::kDoorSys, .shown_name = "John Q Smith", .node = "1"}},
        OpenCase{"ChainTxtAsNode5Drp",
                 "node/node5.drp",
                 kConfig,
                 "node/node5.drp",
                 Chain(),
                 0,
                 {.kind = doorkit::DropKind::kChain, .node = "4"}},
        OpenCase{"DorInfoAsNode5Drp",
                 "node/node5.drp",
                 kConfig,
                 "node/node5.drp",
                 DorInfo(),
                 0,
                 {.kind = doorkit::DropKind::kDorInfo, .node = ""}}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(StartUpTest, ConfigurationKeysComments) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("fivedraw.cfg",
                 "  bbsname = my board ; the name\r\n"
                 "DOORTIME = 30 ; thirty minutes\r\n"
                 ";DOORTIME=99\r\n"
                 "ANSIBULL=a.ans\r\n"
                 "COM1LINE = /dev/ttyUSB0 ; the modem\r\n"
                 "com2irq= 5\r\n"
                 "DRAWS=2\r\n"
                 "DRAWS=3\r\n");
  WriteFile(door, "node/door.sys", DoorSys());
  ASSERT_TRUE(Start(door, "node/door.sys"));
  const auto& s = door.kit.session;
  testing_support::ExpectDropRead(door, {.minutes = 30, .board = "MY BOARD"});
  EXPECT_EQ(doorkit::Upper(door.settings.ansi_bulletin), "A.ANS");
  EXPECT_EQ(door.settings.ansi_bulletin, "a.ans");  // a new bulletin keeps the sysop's spelling
  EXPECT_EQ(door.settings.draws, "3");
  EXPECT_EQ(s.settings.com_line[0], "/dev/ttyUSB0");
  EXPECT_EQ(s.settings.com_line[1], "");
  EXPECT_EQ(s.settings.com_irq[1], 5);
}

// An unknown value for OUTPUT does not stop the door. It runs in standard mode and logs the value
// in upper case, so "tiny" is reported as TINY.
TEST(StartUpTest, OutputModeIsStandardCompactOrLoggedAndStandard) {
  struct Case {
    const char* line;
    doorkit::ScreenOutput mode;
    bool logged;
  } cases[] = {
      {"", doorkit::ScreenOutput::kStandard, false},
      {"output=compact ; for the modem callers\r\n", doorkit::ScreenOutput::kCompact, false},
      {"OUTPUT=Standard\r\n", doorkit::ScreenOutput::kStandard, false},
      {"OUTPUT=tiny\r\n", doorkit::ScreenOutput::kStandard, true}};
  for (const Case& c : cases) {
    // A fresh door for each value, so neither the settings nor the error log of one case reaches
    // the next.
    TestDoor door;
    door.NameProgram();
    door.dir.Write("FIVEDRAW.CFG", kConfig + c.line);
    WriteFile(door, "node/door.sys", DoorSys());
    ASSERT_TRUE(Start(door, "node/door.sys"));
    EXPECT_EQ(door.kit.session.settings.output, c.mode) << c.line;
    // Comparing the search result with c.logged checks both directions: the message must be there
    // for the bad value and absent for the good ones. The searched text stops before the date.
    EXPECT_EQ(door.dir.Read("FIVEDRAW.ERR")
                      .find("FIVEDRAW.CFG <=- OUTPUT=TINY is not STANDARD or "
                            "COMPACT; STANDARD is used on ") != std::string::npos,
              c.logged)
        << c.line;
  }
}

// The sysop's own first start at the console makes the configuration, under the name the
// door reads; a board's call in a folder without one leaves nothing behind.
TEST(StartUpTest, MissingConfigurationIsCreatedOnlyByALocalStart) {
  for (const char* tail : {"", "node/door.sys"}) {
    SCOPED_TRACE(tail);
    TestDoor door;
    door.NameProgram();
    WriteFile(door, "node/door.sys", DoorSys());
    door.keyboard.Type("sysop\r");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Start(door, tail));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(door.kit.session.LocalMode);
    EXPECT_TRUE(door.TakeSent().empty());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(door.dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::string(tail).empty() ? std::vector<std::string>{"FIVEDRAW.CFG", "node"}
                                                : std::vector<std::string>{"node"}));
    if (std::string(tail).empty()) {
      EXPECT_EQ(door.dir.Read("FIVEDRAW.CFG"), "");
    }
  }
}

// Where names that differ only in case both stand, the exact one is read and the clash is
// logged once with both names.
TEST(StartUpTest, CaseTwinsAreReadAsSpelledAndLoggedOnce) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  door.dir.Write("FIVEDRAW.cfg", "");
  WriteFile(door, "node/DOOR.SYS", DoorSys());
  WriteFile(door, "node/door.sys", DoorSys({{10, "OTHER CALLER"}}));
  ASSERT_TRUE(Start(door, "node/DOOR.SYS"));
  EXPECT_FALSE(door.kit.session.LocalMode);
  EXPECT_EQ(door.kit.session.CallerName(), "John Q Smith");
  const std::string log = door.dir.Read("FIVEDRAW.ERR");
  EXPECT_EQ(testing_support::Count(log, "FIVEDRAW.CFG <=- Used, not FIVEDRAW.cfg"), 1u) << log;
  EXPECT_EQ(testing_support::Count(log, "node/DOOR.SYS <=- Used, not node/door.sys"), 1u) << log;
}

TEST(StartUpTest, LineFactoryGetsTheConfiguredLineBeforeThePortOpens) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig + "COM1LINE=/Dev/ttyS0\r\n");
  WriteFile(door, "node/door.sys", DoorSys());
  std::vector<std::pair<int, lines::LineSpec>> calls;
  door.kit.startup.SetLineFactory([&](int com, const lines::LineSpec& line) {
    EXPECT_FALSE(door.kit.com.IsOpen());
    calls.emplace_back(com, line);
  });
  ASSERT_TRUE(Start(door, "node/door.sys"));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, 1);
  EXPECT_EQ(calls[0].second.bottom, lines::LineSpec::Bottom::kDevicePath);
  EXPECT_EQ(calls[0].second.path, "/Dev/ttyS0");
}

TEST(StartUpTest, LocalSessionAttachesNoLine) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  bool called = false;
  door.kit.startup.SetLineFactory([&](int, const lines::LineSpec&) { called = true; });
  door.keyboard.Type("x\r");
  ASSERT_TRUE(Start(door, ""));
  EXPECT_FALSE(called);
}

// The clock counts seconds from midnight, so 36000 is 10:00:00 and 86390 is ten seconds before the
// day ends.
struct LimitCase {
  const char* name;
  double clock;
  std::string tail;
  double seconds_ahead;
  // The leading blank is part of the expectation, so a stray digit in front of the number would
  // fail.
  std::string shown;  // the minutes on the status line
};

class TimeLimitTest : public testing::TestWithParam<LimitCase> {};

// The session ends one minute before the granted time: 30 minutes leave 29 * 60 seconds and the
// local 999 leave 998 * 60. Near midnight the end is not wrapped: 86390 + 1740 = 88130, beyond the
// 86400 seconds of a day.
TEST_P(TimeLimitTest, HoldsBackOneMinute) {
  const LimitCase& c = GetParam();
  TestDoor door;
  door.NameProgram();
  door.clock.Set(c.clock);
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  WriteFile(door, "node/door.sys", DoorSys());
  door.keyboard.Type("x\r");
  door.clock.SetStepPerReading(1e-6);  // no two readings of the clock are the same
  ASSERT_TRUE(Start(door, c.tail));
  // The tolerance has to cover the clock's own movement. At a millionth of a second per reading, a
  // thousandth leaves room for about a thousand readings during the start.
  EXPECT_NEAR(door.kit.session.TimeLimitEnd, c.clock + c.seconds_ahead, 1e-3);
  // Offset 75 is column 76 of the status line. Comparing only the length of shown leaves whatever
  // follows the number unchecked.
  EXPECT_EQ(door.screen.RowText(24).substr(75, c.shown.size()), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, TimeLimitTest,
    testing::Values(LimitCase{"Remote", 36000, "node/door.sys", 29 * 60, " 29"},
                    LimitCase{"Local", 36000, "", 998 * 60, " 998"},
                    LimitCase{"RemoteBeforeMidnight", 86390, "node/door.sys", 29 * 60, " 29"}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// One start that must be refused. An empty shown skips the screen check, and those cases leave
// column at 0.
struct EndCase {
  const char* name;
  std::string tail;
  std::string drop_name;  // not written when empty
  std::string drop;
  std::string shown;  // the text at row 13, from column `column`
  int column;
  std::string logged;  // a part of the error log
};

class EndTest : public testing::TestWithParam<EndCase> {};

// A refusal has to happen before the port is opened, so nothing may have been sent. The same
// message must then be found on the screen, in the error log and on standard error.
TEST_P(EndTest, EndsBeforeAnythingReachesTheCaller) {
  const EndCase& c = GetParam();
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  // The folder is made in every case, so MissingDropFile tests a missing file in an existing
  // folder. DropFolderMissing names another folder and gets a different message, error 76.
  std::filesystem::create_directories(door.dir.path() + "/node");
  if (!c.drop_name.empty()) WriteFile(door, c.drop_name, c.drop);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(door, c.tail));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(door.TakeSent().empty());
  EXPECT_FALSE(door.kit.com.IsOpen());
  // Besides skipping cases with no screen text, this guards the subtraction below: a column of 0
  // would give an offset of -1.
  if (!c.shown.empty()) {
    std::string row = door.screen.RowText(13);
    EXPECT_EQ(row.substr(c.column - 1, c.shown.size()), c.shown) << row;
  }
  std::string log = door.dir.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  // The error log uses CR LF, while standard error uses a bare line feed; the next checks depend
  // on that difference.
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  // The same line on standard error, once, with a plain line end.
  std::string line = log.substr(0, log.size() - 2);
  // The whole log minus its last line end is searched for as one line, so this also fails if the
  // log holds more than one entry.
  EXPECT_EQ(testing_support::Count(err, line + "\n"), 1u) << err;
  EXPECT_EQ(err.find('\r'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, EndTest,
    testing::Values(
        EndCase{"MissingDropFile", "node/door.sys", "", "",
                "node/door.sys <=- Not found on 12-22-2026 at 10:00:00", 20,
                "node/door.sys <=- Not found on 12-22-2026 at 10:00:00\r\n"},
        EndCase{"DropFileOfOneLine", "node/door.sys", "node/door.sys", "COM1:\r\n",
                "node/door.sys <=- Not found on", 20, "node/door.sys <=- Not found on"},
        // A name of no kind's is read by its form, when the lines have one kind's alone.
        EndCase{"NoKindsForm", "node/drop.txt", "node/drop.txt", "Jane\r\n45\r\n",
                "node/drop.txt <=- Proper Door File Not Found (read as", 10,
                "node/drop.txt <=- Proper Door File Not Found (read as DOOR32.SYS, DOOR.SYS, "
                "CALLINFO.BBS, SFDOORS.DAT, DORINFO1.DEF and CHAIN.TXT; it has the lines of "
                "none) on 12-22-2026 at 10:00:00\r\n"},
        EndCase{"TwoKindsForms", "node/node5.drp", "node/node5.drp",
                DoorSys({{2, "3"}, {28, "REMOTE"}}), "", 0,
                "; it has the lines of DOOR.SYS and CALLINFO.BBS alike) on "},
        EndCase{"DorInfoWithoutAName", "node/DORINFO1.DEF", "node/DORINFO1.DEF", DorInfo({{7, ""}}),
                "node/DORINFO1.DEF <=- Not found (no caller's name on line 7)", 20,
                "node/DORINFO1.DEF <=- Not found (no caller's name on line 7) on "},
        EndCase{"ChainWithoutAName", "node/chain.txt", "node/chain.txt", Chain({{2, ""}, {3, ""}}),
                "", 0, "node/chain.txt <=- Not found (no caller's name on line 2 or 3) on "},
        EndCase{"PortZero", "node/door.sys", "node/door.sys", DoorSys({{1, "COM0:"}}),
                "node/door.sys <=- COM port 0 is not 1 to 4", 10,
                "node/door.sys <=- COM port 0 is not 1 to 4 on 12-22-2026 at 10:00:00\r\n"},
        EndCase{"PortNotANumber", "node/door.sys", "node/door.sys", DoorSys({{1, "modem"}}), "", 0,
                "COM port 0 is not 1 to 4"},
        EndCase{"PortFive", "node/sfdoors.dat", "node/sfdoors.dat", SfDoors({{6, "5"}}), "", 0,
                "node/sfdoors.dat <=- COM port 5 is not 1 to 4"},
        // A drop file of another kind under this kind's name is named for what it is.
        EndCase{"Door32UnderTheNameDoorSys", "node/DOOR.SYS", "node/DOOR.SYS", Door32(), "", 0,
                "node/DOOR.SYS <=- COM port 0 is not 1 to 4 (Has the lines of a DOOR32.SYS, not "
                "of the DOOR.SYS its name says) on "},
        EndCase{"DoorSysUnderTheNameDoor32Sys", "node/DOOR32.SYS", "node/DOOR32.SYS", DoorSys(), "",
                0,
                "node/DOOR32.SYS <=- Line 1 is not a comm type of 0, 1 or 2 (Has the lines of a "
                "DOOR.SYS, not of the DOOR32.SYS its name says) on "},
        EndCase{"CallInfoUnderTheNameDoorSys", "node/door.sys", "node/door.sys", CallInfo(), "", 0,
                "COM port 0 is not 1 to 4 (Has the lines of a CALLINFO.BBS, not of the DOOR.SYS "
                "its name says)"},
        EndCase{"SfDoorsUnderTheNameCallInfo", "node/callinfo.bbs", "node/callinfo.bbs", SfDoors(),
                "", 0,
                "COM port 0 is not 1 to 4 (Has the lines of a SFDOORS.DAT, not of the CALLINFO.BBS "
                "its name says)"},
        EndCase{"DropFolderMissing", "nowhere/door.sys", "", "", "", 0,
                "Quintadeal ERROR 76 (path not found) reading nowhere/door.sys on 12-22-2026 at "
                "10:00:00\r\n"},
        EndCase{"SixtyOneLines", "node/door.sys", "node/door.sys", DoorSys({{61, "extra"}}), "", 0,
                "Quintadeal ERROR 9 (subscript out of range) reading node/door.sys on 12-22-2026 "
                "at 10:00:00\r\n"}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

struct DropSpellingCase {
  const char* name;
  std::string tail;
  std::vector<std::pair<std::string, std::string>> files;  // name, caller on line 10
  std::string caller;
};

class DropSpellingTest : public testing::TestWithParam<DropSpellingCase> {};

// The drop file is read where the board's own spelling leads; a spelling that stands
// nowhere on disk is looked up without regard to case.
TEST_P(DropSpellingTest, ReadsTheBoardsDropFile) {
  const DropSpellingCase& c = GetParam();
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  for (const auto& [name, caller] : c.files) WriteFile(door, name, DoorSys({{10, caller}}));
  ASSERT_TRUE(Start(door, c.tail));
  EXPECT_EQ(door.kit.session.CallerName(), c.caller);
  EXPECT_EQ(door.kit.session.board.drop_file, doorkit::Upper(c.tail.substr(0, c.tail.find(' '))));
}

INSTANTIATE_TEST_SUITE_P(StartUp, DropSpellingTest,
                         testing::Values(DropSpellingCase{"AsSpelledBesideAnUpperCaseOne",
                                                          "node/door.sys",
                                                          {{"node/door.sys", "JOHN SMITH"},
                                                           {"NODE/DOOR.SYS", "JANE ROE"}},
                                                          "John Smith"},
                                         DropSpellingCase{"InAnotherCaseThanSpelled",
                                                          "Node/Door.Sys",
                                                          {{"node/door.sys", "JOHN SMITH"}},
                                                          "John Smith"},
                                         DropSpellingCase{"FirstWordInAnotherCase",
                                                          "NODE/door.SYS 1",
                                                          {{"Node/Door.sys", "JOHN SMITH"}},
                                                          "John Smith"}),
                         [](const testing::TestParamInfo<DropSpellingCase>& info) {
                           return std::string(info.param.name);
                         });

// Opening a file for writing or appending would create it. The folder must still be empty after
// the refusal, or the next start would meet an empty drop file.
TEST(StartUpTest, AMissingDropFileIsNotCreated) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  std::filesystem::create_directories(door.dir.path() + "/node");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(door, "node/door.sys"));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::filesystem::is_empty(door.dir.path() + "/node"));
}

TEST(StartUpTest, LocalNameIsAskedUntilGivenAndCapitalised) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  // Three answers: an empty one and one of blanks, which are both asked again, then a name with a
  // typing slip. The backspace takes away the x, so "smitx\bh" becomes "smith", and capitalising
  // and closing the gap yield "John Smith".
  door.keyboard.Type("\r   \r  jOHN   smitx\bh \r");
  ASSERT_TRUE(Start(door, ""));
  EXPECT_EQ(door.kit.session.CallerName(), "John Smith");
}

// A drop file and FIVEDRAW.CFG the door may read but not write play a call.
TEST(StartUpTest, ReadOnlyDropFileAndConfigurationAreRead) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  WriteFile(door, "node/door.sys", DoorSys());
  namespace fs = std::filesystem;
  for (const char* name : {"FIVEDRAW.CFG", "node/door.sys"})
    fs::permissions(door.dir.path() + "/" + name,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const char* folder : {"", "/node"})
    fs::permissions(door.dir.path() + folder, fs::perms::all);
  EXPECT_TRUE(testing_support::RunAsOtherUser([&] {
    if (!Start(door, "node/door.sys") || door.kit.session.LocalMode) throw 1;
  }));
  EXPECT_FALSE(door.dir.Exists("FIVEDRAW.ERR"));
}

// Both cases name a good drop file, so the configuration alone is what turns the start local and
// leads to the name question.
struct MisconfiguredCase {
  const char* name;
  const char* config;  // nullptr: no FIVEDRAW.CFG
  std::string said;    // after the folder's name, or before it with "in"
};

class MisconfiguredTest : public testing::TestWithParam<MisconfiguredCase> {};

// A board names a drop file, but the folder holds no usable configuration: the log and
// standard error say so, and the name question at a terminal ends at the idle limit.
TEST_P(MisconfiguredTest, TheConfigurationIsNamedAndTheNameQuestionEnds) {
  // No key is typed, so with a console the question can end only by the idle limit, and without
  // one it must end at once.
  const MisconfiguredCase& c = GetParam();
  for (bool console : {true, false}) {
    SCOPED_TRACE(console);
    TestDoor door;
    door.NameProgram();
    if (c.config != nullptr) door.dir.Write("FIVEDRAW.CFG", c.config);
    WriteFile(door, "node/door.sys", DoorSys());
    door.kit.startup.SetConsoleAvailable(console);
    // Time is taken from the test clock, so the wait below costs no real time.
    const double start = door.clock.Now();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Start(door, "node/door.sys"));
    const std::string err = testing::internal::GetCapturedStderr();
    // The message names the working directory, which tells the sysop where the board really
    // started the door.
    const std::string folder = std::filesystem::current_path().string();
    const std::string said = c.config == nullptr
                                 ? "FIVEDRAW.CFG not found in " + folder
                                 : "FIVEDRAW.CFG in " + folder + " has fewer than three settings";
    EXPECT_NE(err.find(said + " on 12-22-2026 at 10:00:00\n"), std::string::npos) << err;
    if (c.config != nullptr) {
      EXPECT_NE(door.dir.Read("FIVEDRAW.ERR").find(said), std::string::npos);
    } else {
      // Started in the wrong folder: no configuration and no log are made there.
      EXPECT_FALSE(door.dir.Exists("FIVEDRAW.ERR"));
      EXPECT_FALSE(door.dir.Exists("FIVEDRAW.CFG"));
    }
    // Without a console the name cannot be asked either, but the configuration is the real cause
    // and must be the one reported; a second message would hide it.
    EXPECT_EQ(err.find("No terminal"), std::string::npos);
    // The idle limit is 180 seconds. Without a console no waiting is allowed, apart from the small
    // tolerance.
    EXPECT_NEAR(door.clock.Now() - start, console ? 180 : 0, 0.3);
  }
}

INSTANTIATE_TEST_SUITE_P(StartUp, MisconfiguredTest,
                         testing::Values(MisconfiguredCase{"WrongFolder", nullptr, "not found in"},
                                         MisconfiguredCase{"ShortConfiguration",
                                                           "BBSNAME=x\r\nDOORTIME=30\r\n",
                                                           "has fewer than three settings"}),
                         [](const testing::TestParamInfo<MisconfiguredCase>& info) {
                           return std::string(info.param.name);
                         });

// The configuration is complete here and the tail empty, so unlike the misconfigured starts this
// one must name the missing terminal as the cause, on standard error and in the log.
TEST(StartUpTest, NoConsoleEndsInsteadOfWaiting) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  door.kit.startup.SetConsoleAvailable(false);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Start(door, ""));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("No terminal to ask the caller's name at"), std::string::npos);
  EXPECT_NE(door.dir.Read("FIVEDRAW.ERR").find("No terminal to ask the caller's name at"),
            std::string::npos);
}

TEST(StartUpTest, HangupDuringTheNameQuestionEnds) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  lines::InstallHangupSignals();
  std::raise(SIGHUP);
  bool started = Start(door, "");
  lines::ResetHangupForTests();
  EXPECT_FALSE(started);
}

struct NameCase {
  const char* typed;
  const char* proper;
};

class ProperNameTest : public testing::TestWithParam<NameCase> {};

// ProperName changes its argument in place, so the typed text is first copied into a string of its
// own. Only a blank starts a new word: "mary-jane o'NEIL" becomes "Mary-jane O'neil", with the
// letters after the hyphen and the apostrophe in lower case. A text of blanks alone becomes empty.
TEST_P(ProperNameTest, OneBlankBetweenCapitalisedWords) {
  TestDoor door;
  std::string text = GetParam().typed;
  door.kit.startup.ProperName(text);
  EXPECT_EQ(text, GetParam().proper);
}

INSTANTIATE_TEST_SUITE_P(StartUp, ProperNameTest,
                         testing::Values(NameCase{"  jOHN   sMITH ", "John Smith"},
                                         NameCase{"mary-jane o'NEIL", "Mary-jane O'neil"},
                                         NameCase{"ALL CAPS NAME", "All Caps Name"},
                                         NameCase{"x", "X"}, NameCase{"", ""},
                                         NameCase{"     ", ""}, NameCase{"3rd  eye", "3rd Eye"}));

// Files of any content give a session or a clean end of the program, never a crash or an
// escaping error.
TEST(StartUpTest, BadFilesNeverCrash) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37 % 256);
  const std::string huge_number = "1" + std::string(400, '9');
  const std::vector<std::string> configs = {
      "",
      binary,
      std::string(1 << 16, 'A'),
      "=\r\n=\r\n=\r\n=\r\n",
      "DOORTIME=" + huge_number + "\r\nCOM1IRQ=-7\r\nBBSNAME=" + std::string(300, 'b') + "\r\n",
      "DOORTIME=abc\r\nCOM1IRQ=99999999999\r\nANSIBULL=;\r\n"};
  const std::vector<std::string> drops = {
      "",
      binary,
      std::string(1 << 12, '\n'),
      DoorSys({{2, "fast"}, {5, "-9"}, {19, "abc"}}),
      DoorSys({{1, "COM4"}, {2, huge_number}, {19, huge_number}, {10, std::string(5000, 'n')}}),
      DoorSys({{1, "COM"}, {19, "-" + huge_number}}),
      CallInfo({{29, ""}, {2, "-1"}})};
  for (std::size_t i = 0; i < configs.size(); ++i) {
    for (std::size_t j = 0; j < drops.size(); ++j) {
      SCOPED_TRACE("config " + std::to_string(i) + ", drop file " + std::to_string(j));
      TestDoor door;
      door.NameProgram();
      door.dir.Write("FIVEDRAW.CFG", configs[i]);
      WriteFile(door, "node/door.sys", drops[j]);
      door.keyboard.Type("x\r");
      try {
        door.kit.Start("node/door.sys");
        EXPECT_TRUE(door.kit.session.LocalMode || door.kit.com.IsOpen());
      } catch (const host::ProgramExit&) {
      }
    }
  }
}

}  // namespace

namespace {

// One setting or pair of settings that names output files, and whether the start must be refused
// for it.
struct ClashCase {
  const char* name;
  std::string bulletins;  // configuration lines naming the bulletins
  bool refused;
};

class BulletinClashTest : public testing::TestWithParam<ClashCase> {};

// A bulletin that would overwrite one of the door's own files or the drop file the door was
// started with ends the start-up before anything reaches the caller, with a line on the screen and
// in the error log; the file stays as it was.
TEST_P(BulletinClashTest, TheDoorsOwnFilesAreNeverBulletins) {
  // The comparison has to see through different capitals, symbolic links and "..", and it must
  // also cover files that do not exist yet.
  const ClashCase& c = GetParam();
  TestDoor door;
  door.NameProgram();
  // Two keys stand here and each case adds at least one, which reaches the three needed for the
  // drop file to be used. With fewer the start would be local and would ask for a name.
  door.dir.Write("FIVEDRAW.CFG", "BBSNAME=Test Board\r\nDOORTIME=30\r\n" + c.bulletins);
  const std::string players(104, 'p');
  door.dir.Write("FIVEDRAW.PLY", players);
  door.dir.Write("FIVEDRAW.INS", "How to play\r\n");
  // The link's target is relative and is resolved from the folder the link stands in, so it points
  // at the player file written above.
  std::filesystem::create_symlink("FIVEDRAW.PLY", door.dir.path() + "/scores.lnk");
  WriteFile(door, "node/door.sys", DoorSys());
  // Read back before the start, so that the later comparison is with the bytes really on disk.
  const std::string drop_file = door.dir.Read("node/door.sys");
  EXPECT_EQ(Start(door, "node/door.sys"), !c.refused);
  // Checked for accepted and refused cases alike: the start itself must change neither file.
  EXPECT_EQ(door.dir.Read("FIVEDRAW.PLY"), players);
  EXPECT_EQ(door.dir.Read("node/door.sys"), drop_file);
  // An accepted start makes no error log, so a missing file counts as an empty one.
  const std::string log = door.dir.Exists("FIVEDRAW.ERR") ? door.dir.Read("FIVEDRAW.ERR") : "";
  if (!c.refused) {
    EXPECT_EQ(log, "");
    return;
  }
  EXPECT_TRUE(door.TakeSent().empty());
  EXPECT_FALSE(door.kit.com.IsOpen());
  EXPECT_NE(log.find(" <=- Is "), std::string::npos) << log;
  EXPECT_NE(log.find(" on 12-22-2026 at 10:00:00\r\n"), std::string::npos) << log;
  EXPECT_NE(door.screen.RowText(13).find(" <=- Is "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, BulletinClashTest,
    testing::Values(
        ClashCase{"PlayerFileInAnotherCase", "MONOBULL=fivedraw.ply\r\n", true},
        ClashCase{"PlayerFileThroughALink", "ANSIBULL=scores.lnk\r\n", true},
        ClashCase{"PlayerFileThroughTheFolder", "ANSIBULL=node/../FIVEDRAW.PLY\r\n", true},
        ClashCase{"LockFileNotMadeYet", "MONOBULL=FiveDraw.Ply.Lck\r\n", true},
        ClashCase{"Configuration", "ANSIBULL=FIVEDRAW.CFG\r\n", true},
        ClashCase{"Instructions", "MONOBULL=fivedraw.ins\r\n", true},
        ClashCase{"ErrorLogNotMadeYet", "ANSIBULL=FIVEDRAW.ERR\r\n", true},
        ClashCase{"TheBarFile", "CALLLOG=fivedraw.bar\r\n", true},
        ClashCase{"TheDropFile", "MONOBULL=NODE/DOOR.SYS\r\n", true},
        ClashCase{"TheDropFileThroughTheFolder", "ANSIBULL=node/../node/Door.Sys\r\n", true},
        ClashCase{"ScoresPageOverThePlayerFile", "HTMLBULL=Fivedraw.Ply\r\n", true},
        ClashCase{"CallLogAppendedToThePlayerFile", "CALLLOG=scores.lnk\r\n", true},
        // Both bulletins in one file: written once at the exit, not refused.
        ClashCase{"TheOtherBulletin", "ANSIBULL=FD.TXT\r\nMONOBULL=fd.txt\r\n", false},
        ClashCase{"TwoOwnBulletins", "ANSIBULL=FD.ANS\r\nMONOBULL=FD.ASC\r\n", false},
        ClashCase{"BothTurnedOffWithDevNull", "ANSIBULL=/dev/null\r\nMONOBULL=/dev/null\r\n",
                  false}),
    [](const testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.name); });

TEST(StartUpTest, ControlBytesLeaveTheCallersNameBeforeItIsCapitalised) {
  TestDoor door;
  door.NameProgram();
  door.dir.Write("FIVEDRAW.CFG", kConfig);
  // Escape, bell, DEL and byte 1 are dropped, but the printable rest of each sequence stays, so
  // the text begins "]0;OWNEDMAL[?1049h". Its first character is a bracket, which has no capital,
  // so the whole word ends up in lower case; the double blank shrinks to one. The literal is split
  // after \x9b because a hex escape takes in all hex digits that follow and would swallow the 2.
  WriteFile(door, "node/door.sys",
            DoorSys({{10,
                      "\x1b]0;OWNED\x07MAL\x1b[?1049h  LORY\x7f\x01 \x9b"
                      "2J"}}));
  ASSERT_TRUE(Start(door, "node/door.sys"));
  // The CP437 byte 155 is a glyph here, not a control byte: it stays.
  EXPECT_EQ(door.kit.session.CallerName(),
            "]0;ownedmal[?1049h Lory \x9b"
            "2j");
}

}  // namespace
