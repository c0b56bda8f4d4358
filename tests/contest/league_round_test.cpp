// The league as the game runs it: the settings of FIVEDRAW.CFG, this board's month from
// the player file, the league bulletins.

#include "contest/league_round.h"

#include <gtest/gtest.h>

namespace contest {
namespace {

TEST(LeagueSettingsTest, NameWhatMakesNoLeague) {
  const contest::LeagueConfig member{"quinta", "1:100/2", "1:100/1", "", "/ob",
                                     "/in",    "/keys",   "",        ""};
  std::vector<std::string> problems;
  std::optional<league::LeagueSettings> settings = LeagueSettingsFrom(member, "Alpha", problems);
  ASSERT_TRUE(settings) << problems.front();
  EXPECT_EQ(settings->name, "QUINTA");
  EXPECT_EQ(settings->keys_file, "/keys");
  EXPECT_FALSE(settings->IsHub());

  struct Case {
    contest::LeagueConfig typed;
    const char* problem;
  };
  const Case cases[] = {
      {{"QUINTA!", "1:100/2", "1:100/1", "", "/ob", "/in", "/keys", "", ""},
       "LEAGUE=QUINTA! is not 1 to 8 letters or digits"},
      {{"Q", "1:100", "1:100/1", "", "/ob", "/in", "/keys", "", ""},
       "LEAGUEADDRESS=1:100 is not an FTN address"},
      {{"Q", "1:100/2", "1:100/2", "", "/ob", "/in", "/keys", "", ""},
       "LEAGUEHUB=1:100/2 is this board's own address"},
      {{"Q", "1:100/1", "", "", "/ob", "/in", "/keys", "", ""},
       "No LEAGUEHUB and no LEAGUEMEMBERS"},
      {{"Q", "1:100/1", "", "1:100/2, 1:100", "/ob", "/in", "/keys", "", ""},
       "LEAGUEMEMBERS=1:100 is not an FTN address"},
      {{"Q", "1:100/1", "", "1:100/2,1:100/1", "/ob", "/in", "/keys", "", ""},
       "LEAGUEMEMBERS lists the hub's own address 1:100/1"},
      {{"Q", "1:100/2", "1:100/1", "", "", "/in", "/keys", "", ""}, "No LEAGUEOUTBOUND"},
      {{"Q", "1:100/2", "1:100/1", "", "/ob", "", "/keys", "", ""}, "No LEAGUEINBOUND"},
      {{"Q", "1:100/2", "1:100/1", "", "/ob", "/in", "", "", ""}, "No LEAGUEKEYS"},
  };
  for (const Case& c : cases) {
    problems.clear();
    EXPECT_FALSE(LeagueSettingsFrom(c.typed, "B", problems)) << c.problem;
    ASSERT_EQ(problems.size(), 1u) << c.problem;
    EXPECT_NE(problems[0].find(std::string("FIVEDRAW.CFG <=- ") + c.problem), std::string::npos)
        << problems[0];
  }
  problems.clear();
  settings = LeagueSettingsFrom(
      {"Q", "1:100/1", "", " 1:100/2 , 2:5/6.7", "/ob", "/in", "/keys", "", ""}, "Hub", problems);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->members, (std::vector<league::FtnAddress>{{1, 100, 2, 0}, {2, 5, 6, 7}}));
}

PlayerRecord Player(const std::string& name, std::int32_t money, const std::string& date) {
  PlayerRecord record = PlayerRecord::Made(name, date);
  record.SetMoney(money);
  return record;
}

TEST(LeagueStandingsTest, CountOnlyThisMonthsPlayers) {
  std::vector<PlayerRecord> records = {Player("No One", 0, "12-01-2026"),
                                       Player("No One", 0, "12-01-2026")};
  for (int k = 0; k < 12; ++k)
    records.push_back(
        Player("P" + std::to_string(k), 1000 - k, "12-0" + std::to_string(k % 9 + 1) + "-2026"));
  records.insert(records.begin() + 3, Player("Old \x1b[5m", 999, "11-30-2026"));
  const league::LocalStandings local = LocalStandingsOf(records, "12-25-2026");
  EXPECT_EQ(local.month, 202612);
  EXPECT_EQ(local.players, 12);
  ASSERT_EQ(local.top.size(), 10u);
  EXPECT_EQ(local.top[0].name, "P0");
  EXPECT_EQ(local.top[1].name, "P1");
  EXPECT_EQ(local.top[9].money, 991);
  EXPECT_EQ(MonthOfDate("13-01-2026"), 0);
}

TEST(LeagueBulletinTest, PlainLinesEndWithCrLfAndAnsiLinesResetTheirColour) {
  league::LeagueFile table;
  table.league = "QUINTA";
  table.month = 202612;
  table.players = 1;
  table.boards = 1;
  table.top = {{"Ann", 900, "12-01-2026", {1, 100, 2, 0}}};
  table.board_list = {{{1, 100, 2, 0}, "Alpha Base", 900, 1}};
  const std::string plain = LeagueBulletin(table, false);
  EXPECT_EQ(plain.rfind("League QUINTA, December 2026: 1 player on 1 board\r\n\r\n", 0), 0u)
      << plain;
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // Place, the name in 30 columns, the money in 11, the board's name.
  const std::string row = "   1  Ann" + std::string(27 + 8, ' ') + "900  Alpha Base\r\n";
  EXPECT_NE(plain.find(row), std::string::npos) << plain;
  const std::string ansi = LeagueBulletin(table, true);
  EXPECT_NE(ansi.find("\x1b[1;33mLeague QUINTA"), std::string::npos);
  EXPECT_EQ(ansi.substr(ansi.size() - 6), "\x1b[0m\r\n");
}

}  // namespace
}  // namespace contest
