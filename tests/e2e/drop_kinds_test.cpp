// The drop files of the board families beside DOOR.SYS: DORINFO1.DEF (and DORINFOn.DEF for
// node n), CHAIN.TXT, and a drop file under a name of no kind's read by its form. Each call
// shows the caller's name, minutes and ANSI on the status line and logs its node; a file
// with missing lines is refused, naming the line, before anything reaches the caller.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

std::string Joined(std::vector<std::string> lines, std::size_t keep) {
  lines.resize(std::min(keep, lines.size()));
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A DORINFO1.DEF as RBBS-style boards write it: graphics 1 (ANSI) or 0, the minutes left.
std::string DorInfo(int graphics, int minutes, std::size_t keep = 13) {
  return Joined({"KESTREL POINT", "SAM", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JANE", "CALLER",
                 "SPRINGFIELD", std::to_string(graphics), "30", std::to_string(minutes), "-1"},
                keep);
}

// A CHAIN.TXT as WWIV writes it: the alias on 2, the seconds left on 16, the node on 32.
std::string Chain(int seconds, std::size_t keep = 32) {
  return Joined({"7",
                 "JANEC",
                 "JANE CALLER",
                 "",
                 "30",
                 "F",
                 "0",
                 "12/20/26",
                 "80",
                 "25",
                 "30",
                 "0",
                 "0",
                 "1",
                 "1",
                 std::to_string(seconds),
                 "/bbs/gfiles/",
                 "/bbs/data/",
                 "LOG.TXT",
                 "38400",
                 "1",
                 "KESTREL POINT",
                 "SAM SYSOP",
                 "36000",
                 "0",
                 "0",
                 "0",
                 "0",
                 "0",
                 "8N1",
                 "38400",
                 "4"},
                keep);
}

// The first line of the call log, cut at its tabs.
std::vector<std::string> CallLogFields(const Node& node) {
  std::istringstream in(node.Read("CALLS.LOG"));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> fields;
  std::istringstream cut(line);
  for (std::string field; std::getline(cut, field, '\t');) fields.push_back(field);
  return fields;
}

struct DropCase {
  const char* name = "";
  const char* file = "";           // written in the node folder and named on the command line
  std::string lines = {};          // empty: a DOOR.SYS of 45 minutes, renamed
  std::size_t door_sys_lines = 0;  // when lines is empty and not 0: the DOOR.SYS cut to this
  // A call: what the status line shows and the node the call log names.
  std::string caller = {};
  int minutes = 0;  // at column 76 of row 24
  bool ansi = true;
  std::string label = {};  // the kind at column 66 of row 25
  std::string node = {};
  // A refusal: the text at row 13 of the local screen.
  std::string refused = {};
};

class DropKindTest : public testing::TestWithParam<DropCase> {};

TEST_P(DropKindTest, ShowsTheCallerOrTheRefusal) {
  const DropCase& c = GetParam();
  Node node;
  WriteFile(node.File("FIVEDRAW.CFG"), node.Read("FIVEDRAW.CFG") + "CALLLOG=CALLS.LOG\r\n");
  if (c.lines.empty()) {
    node.DoorSys("Jane Caller", 45, true);
    std::string text = node.Read("DOOR.SYS");
    if (c.door_sys_lines != 0) {
      std::size_t at = 0;
      for (std::size_t i = 0; i < c.door_sys_lines; ++i) at = text.find("\r\n", at) + 2;
      text.resize(at);
    }
    std::filesystem::remove(node.File("DOOR.SYS"));
    WriteFile(node.File(c.file), text);
  } else {
    WriteFile(node.File(c.file), c.lines);
  }
  DoorOptions options;
  options.sysop_terminal = true;
  options.args = {c.file};  // the door runs in the node folder
  DoorProcess door(node.path(), options);
  door.Start();
  if (!c.refused.empty()) {
    // The local screen shows as much of it as row 13 holds; the log has it whole.
    const std::string shown = c.refused.substr(0, 50);
    ASSERT_TRUE(
        door.WaitUntil([&] { return door.local.Row(13).find(shown) != std::string::npos; }, 10))
        << door.local.Text();
    door.SysopType("x");
    EXPECT_EQ(door.WaitExit(5), 0);
    EXPECT_TRUE(door.caller_bytes.empty());
    EXPECT_NE(node.Read("FIVEDRAW.ERR").find(c.refused), std::string::npos);
    return;
  }
  // The status line, once its last field (the drop file's kind) stands.
  ASSERT_TRUE(door.WaitUntil(
      [&] { return door.local.Row(25).find("<F10>=" + c.label) != std::string::npos; }, 20))
      << door.local.Text();
  const std::string row24 = door.local.Row(24);
  const std::string row25 = door.local.Row(25);
  EXPECT_EQ(row24.find("█" + c.caller + "█"), 0u) << row24;
  // The first drawing shows the minutes from the moment the limit was set; a redraw a moment
  // later shows one less (the minutes are cut, not rounded).
  EXPECT_TRUE(row24.find("Time left -=>███ " + std::to_string(c.minutes)) != std::string::npos ||
              row24.find("Time left -=>███ " + std::to_string(c.minutes - 1)) != std::string::npos)
      << row24;
  EXPECT_NE(row25.find(c.ansi ? "> <ANSI>" : "> <MONO>"), std::string::npos) << row25;
  if (!c.ansi) {
    ASSERT_TRUE(door.WaitForCaller("Can you display ANSI Color AND ANSI Graphics <y/N>", 20));
    door.Type("y");
  }
  ToMenu(door);
  QuitFromMenu(door);
  const std::vector<std::string> fields = CallLogFields(node);
  ASSERT_GE(fields.size(), 4u) << node.Read("CALLS.LOG");
  EXPECT_EQ(fields[2], c.node);
  EXPECT_EQ(fields[3], c.caller);
  EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
}

const char* const kKindsTried =
    "Proper Door File Not Found (read as DOOR32.SYS, DOOR.SYS, CALLINFO.BBS, SFDOORS.DAT, "
    "DORINFO1.DEF and CHAIN.TXT; it has the lines of none)";

INSTANTIATE_TEST_SUITE_P(
    Boards, DropKindTest,
    testing::Values(DropCase{.name = "DorInfo1",
                             .file = "DORINFO1.DEF",
                             .lines = DorInfo(1, 20),
                             .caller = "Jane Caller",
                             .minutes = 19,  // one minute held back
                             .label = "DORINFO BBS",
                             .node = "1"},
                    DropCase{.name = "DorInfo3InLowerCasePlain",
                             .file = "dorinfo3.def",
                             .lines = DorInfo(0, 45),
                             .caller = "Jane Caller",
                             .minutes = 29,  // DOORTIME=30
                             .ansi = false,
                             .label = "DORINFO BBS",
                             .node = "3"},
                    DropCase{.name = "ChainTxt",
                             .file = "CHAIN.TXT",
                             .lines = Chain(1500),
                             .caller = "Jane Caller",
                             .minutes = 24,
                             .label = "CHAIN.TXT BBS",
                             .node = "4"},
                    DropCase{.name = "DoorSysAsNode5Drp",
                             .file = "NODE5.DRP",
                             .caller = "Jane Caller",
                             .minutes = 29,
                             .label = "DOOR.SYS BBS",
                             .node = "1"},
                    DropCase{.name = "DorInfo1MissingLines",
                             .file = "DORINFO1.DEF",
                             .lines = DorInfo(1, 20, 9),
                             .refused = "DORINFO1.DEF <=- Not found (no graphics on line 10)"},
                    DropCase{.name = "DorInfo3MissingLines",
                             .file = "DORINFO3.DEF",
                             .lines = DorInfo(1, 20, 11),
                             .refused = "DORINFO3.DEF <=- Not found (no minutes left on line 12)"},
                    DropCase{.name = "ChainTxtMissingLines",
                             .file = "CHAIN.TXT",
                             .lines = Chain(1500, 15),
                             .refused = "CHAIN.TXT <=- Not found (no seconds left on line 16)"},
                    DropCase{.name = "Node5DrpMissingLines",
                             .file = "NODE5.DRP",
                             .door_sys_lines = 10,
                             .refused = std::string("NODE5.DRP <=- ") + kKindsTried}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
