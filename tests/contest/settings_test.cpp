// The game's settings that name files: one file, one job. A setting that names the file of
// a bulletin, or of a setting before it, yields; the first keeps the file.

#include "contest/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct ClashCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> settings;  // key, value as typed
  std::vector<std::string> lines;                             // the clashes named
  std::vector<std::string> kept;  // CALLLOG, HTMLBULL, LEAGUEANSI, LEAGUEMONO afterwards
};

class SharedFileTest : public testing::TestWithParam<ClashCase> {};

TEST_P(SharedFileTest, TheFirstSettingKeepsTheFile) {
  const ClashCase& c = GetParam();
  testing_support::TempDir dir;
  dir.Write("BULL.ANS", "");  // an existing bulletin, reached through a link too
  ASSERT_EQ(::symlink("BULL.ANS", "LINK.ANS"), 0);
  contest::Settings settings;
  for (const auto& [key, typed] : c.settings) settings.Read(key, typed, typed);
  EXPECT_EQ(settings.SharedFiles(), c.lines);
  EXPECT_EQ(settings.DropSharedFiles(), c.lines);
  EXPECT_EQ((std::vector<std::string>{settings.call_log, settings.scores_page, settings.league.ansi,
                                      settings.league.mono}),
            c.kept);
  EXPECT_TRUE(settings.SharedFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SharedFileTest,
    testing::Values(
        ClashCase{"EachOwnFile",
                  {{"ANSIBULL", "BULL.ANS"}, {"CALLLOG", "CALLS.LOG"}, {"HTMLBULL", "top.html"}},
                  {},
                  {"CALLS.LOG", "top.html", "", ""}},
        ClashCase{"CallLogOnTheBulletinInAnotherCase",
                  {{"ANSIBULL", "BULL.ANS"}, {"CALLLOG", "bull.ans"}},
                  {"CALLLOG bull.ans <=- Is the file of ANSIBULL BULL.ANS, and is not written"},
                  {"", "", "", ""}},
        ClashCase{"PageThroughALinkToTheBulletin",
                  {{"MONOBULL", "BULL.ANS"}, {"HTMLBULL", "LINK.ANS"}},
                  {"HTMLBULL LINK.ANS <=- Is the file of MONOBULL BULL.ANS, and is not written"},
                  {"", "", "", ""}},
        ClashCase{"CallLogKeepsItsFileFromThePageAndTheLeague",
                  {{"CALLLOG", "x.log"}, {"HTMLBULL", "X.LOG"}, {"LEAGUEMONO", "./x.log"}},
                  {"HTMLBULL X.LOG <=- Is the file of CALLLOG x.log, and is not written",
                   "LEAGUEMONO ./x.log <=- Is the file of CALLLOG x.log, and is not written"},
                  {"x.log", "", "", ""}},
        ClashCase{"LeagueAnsiBeforeLeagueMono",
                  {{"LEAGUEMONO", "league.txt"}, {"LEAGUEANSI", "LEAGUE.TXT"}},
                  {"LEAGUEMONO league.txt <=- Is the file of LEAGUEANSI LEAGUE.TXT, and is not "
                   "written"},
                  {"", "", "LEAGUE.TXT", ""}},
        ClashCase{"DevicesAreNoClash",
                  {{"ANSIBULL", "/dev/null"}, {"CALLLOG", "/dev/null"}, {"HTMLBULL", "/dev/null"}},
                  {},
                  {"/dev/null", "/dev/null", "", ""}}),
    [](const testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.name); });

}  // namespace
