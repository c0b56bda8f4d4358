// The player file: loading with the monthly roll-over, saving with the re-sort, the record
// layout, and files of any content.

#include "contest/player.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/door_error.h"
#include "support/as_other_user.h"
#include "support/journal_file.h"
#include "support/test_door.h"

namespace {

using contest::PlayerRecord;
using contest::Players;

// One record built straight from the file layout: name 30, date 10, money int32 LE, two
// reserved 4-byte fields.
std::string Rec(const std::string& name, const std::string& date, std::int32_t money,
                std::uint32_t reserved1 = 0, std::uint32_t reserved2 = 0) {
  std::string bytes = name.substr(0, 30);
  bytes.resize(30, ' ');
  std::string d = date.substr(0, 10);
  d.resize(10, ' ');
  bytes += d;
  for (std::uint32_t value : {static_cast<std::uint32_t>(money), reserved1, reserved2})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

std::string RecordAt(const std::string& file, int k) { return file.substr((k - 1) * 52, 52); }

std::string Bytes(const PlayerRecord& record) {
  return std::string(record.bytes.begin(), record.bytes.end());
}

class PlayerFileTest : public ::testing::Test {
 protected:
  PlayerFileTest() : players(door.kit) {
    door.NameProgram();
    door.kit.session.CallerName() = "Joe Caller";
    door.clock.SetDate("12-22-2026");
    players.PlayerFileName = "FIVEDRAW.PLY";
  }
  std::string File() const { return door.dir.Read("FIVEDRAW.PLY"); }
  void Put(const std::string& bytes) { door.dir.Write("FIVEDRAW.PLY", bytes); }

  testing_support::TestDoor door;
  Players players;
};

TEST_F(PlayerFileTest, NewFileGetsTwoNoOneRecordsAndTheCaller) {
  players.LoadPlayer();
  const std::string no_one = Rec("No One", "12-22-2026", 0);
  const std::string caller = Rec("Joe Caller", "12-22-2026", 0);
  EXPECT_EQ(File(), no_one + no_one + caller);
  EXPECT_EQ(Bytes(players.record), caller);
}

TEST_F(PlayerFileTest, CallerFoundAtRecordFiveLeavesTheFileAlone) {
  const std::string file = Rec("Year Best", "03-30-2026", 900) +
                           Rec("Month Top", "11-30-2026", 700) + Rec("Ann", "12-20-2026", 300) +
                           Rec("Bob", "12-21-2026", 200) +
                           Rec("Joe Caller", "12-01-2026", 150, 0xDEADBEEF, 7);
  Put(file);
  players.LoadPlayer();
  EXPECT_EQ(File(), file);
  // The record as stored, reserved bytes kept; only the date changes, in memory.
  EXPECT_EQ(Bytes(players.record), Rec("Joe Caller", "12-22-2026", 150, 0xDEADBEEF, 7));
}

struct RollOverCase {
  const char* label;
  std::string today;
  std::string year_best;
  std::string last_month_top;
  std::string players;  // the month that ended, richest first
  std::string expected_year_best;
  std::string expected_last_month_top;
};

class RollOverTest : public PlayerFileTest, public ::testing::WithParamInterface<RollOverCase> {};

TEST_P(RollOverTest, FirstStartInANewMonthKeepsTheTopsAndClearsThePlayers) {
  const RollOverCase& c = GetParam();
  door.clock.SetDate(c.today);
  Put(c.year_best + c.last_month_top + c.players);
  players.LoadPlayer();
  const std::string caller = Rec("Joe Caller", c.today, 0);
  EXPECT_EQ(File(), c.expected_year_best + c.expected_last_month_top + caller);
  EXPECT_EQ(Bytes(players.record), caller);
}

const std::string kAnn = Rec("Ann", "10-31-2026", 500, 1, 2);
const std::string kBob = Rec("Bob", "10-30-2026", 300);
const std::string kDi = Rec("Di", "11-05-2026", 100);
const std::string kJoeOld = Rec("Joe Caller", "11-02-2026", 50);

INSTANTIATE_TEST_SUITE_P(
    Cases, RollOverTest,
    ::testing::Values(RollOverCase{"PoorerTopKeepsYearBest", "12-22-2026", kAnn, kBob,
                                   Rec("Cy", "11-20-2026", 400, 9, 9) + kJoeOld + kDi, kAnn,
                                   Rec("Cy", "11-20-2026", 400, 9, 9)},
                      RollOverCase{"RicherTopBecomesYearBest", "12-01-2026", kAnn, kBob,
                                   Rec("Cy", "11-20-2026", 600, 9, 9) + kDi,
                                   Rec("Cy", "11-20-2026", 600, 9, 9),
                                   Rec("Cy", "11-20-2026", 600, 9, 9)},
                      RollOverCase{"EqualMoneyDoesNotReplaceYearBest", "12-22-2026", kAnn, kBob,
                                   Rec("Cy", "11-20-2026", 500) + kDi, kAnn,
                                   Rec("Cy", "11-20-2026", 500)},
                      RollOverCase{"JanuaryAfterDecemberStartsTheYearAtZero", "01-03-2027", kAnn,
                                   kBob, Rec("Cy", "12-28-2026", 50), Rec("Cy", "12-28-2026", 50),
                                   Rec("Cy", "12-28-2026", 50)},
                      RollOverCase{"JanuaryAfterAPennilessDecember", "01-03-2027", kAnn, kBob,
                                   Rec("Cy", "12-28-2026", 0), Rec("Ann", "10-31-2026", 0, 1, 2),
                                   Rec("Cy", "12-28-2026", 0)},
                      RollOverCase{"NegativeTopDoesNotBeatAZeroedYear", "01-03-2027", kAnn, kBob,
                                   Rec("Cy", "12-28-2026", -20), Rec("Ann", "10-31-2026", 0, 1, 2),
                                   Rec("Cy", "12-28-2026", -20)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlayerFileTest, NamesMatchDespitePaddingButNotCaseOrTrailingBlank) {
  const std::string tops = Rec("No One", "12-01-2026", 0) + Rec("No One", "12-01-2026", 0);
  const std::string joe = Rec("Joe Caller", "12-10-2026", 80);
  struct Case {
    std::string caller;
    bool found;
  };
  for (const Case& c : {Case{"Joe Caller", true}, Case{"joe caller", false},
                        Case{"Joe Caller ", false}, Case{"Joe", false}}) {
    SCOPED_TRACE(c.caller);
    Put(tops + joe);
    door.kit.session.CallerName() = c.caller;
    players.LoadPlayer();
    if (c.found) {
      EXPECT_EQ(File(), tops + joe);
      EXPECT_EQ(players.record.Money(), 80);
    } else {
      EXPECT_EQ(File(), tops + joe + Rec(c.caller, "12-22-2026", 0));
      EXPECT_EQ(players.record.Money(), 0);
    }
  }
}

TEST_F(PlayerFileTest, LongNameIsCutAndFoundAgainOnTheNextCall) {
  // 40 characters, and a 31-character one whose cut ends in a blank.
  for (const std::string& name : {std::string("Bartholomew Montgomery-Smythe the Third!"),
                                  std::string("Abcdefghijklmnopqrstuvwxyzabc Z")}) {
    SCOPED_TRACE(name);
    door.dir.Write("FIVEDRAW.PLY", "");
    door.kit.session.CallerName() = name;
    players.LoadPlayer();
    players.record.SetMoney(777);
    players.SavePlayer();
    players.LoadPlayer();
    const std::string file = File();
    ASSERT_EQ(file.size(), 3u * 52);
    EXPECT_EQ(RecordAt(file, 3), Rec(name.substr(0, 30), "12-22-2026", 777));
    EXPECT_EQ(players.record.Money(), 777);
  }
}

TEST_F(PlayerFileTest, PartialTrailingRecordIsNotReadAndANewCallerOverwritesIt) {
  const std::string whole = Rec("No One", "12-01-2026", 0) + Rec("No One", "12-01-2026", 0) +
                            Rec("Ann", "12-05-2026", 40);
  // The partial bytes hold the caller's name: a scan that read them would find him.
  Put(whole + Rec("Joe Caller", "12-05-2026", 999).substr(0, 45));
  players.LoadPlayer();
  EXPECT_EQ(File(), whole + Rec("Joe Caller", "12-22-2026", 0));
  EXPECT_EQ(players.record.Money(), 0);
}

TEST_F(PlayerFileTest, FileTooShortForTheTwoTopsGetsThemMade) {
  for (const std::string& start : {std::string(30, 'x'), Rec("Old Best", "12-01-2026", 5)}) {
    Put(start);
    players.LoadPlayer();
    const std::string file = File();
    ASSERT_EQ(file.size(), 3u * 52);
    if (start.size() == 52) {
      EXPECT_EQ(RecordAt(file, 1), start);
    } else {
      EXPECT_EQ(RecordAt(file, 1), Rec("No One", "12-22-2026", 0));
    }
    EXPECT_EQ(RecordAt(file, 2), Rec("No One", "12-22-2026", 0));
    EXPECT_EQ(RecordAt(file, 3), Rec("Joe Caller", "12-22-2026", 0));
  }
}

// Sorts records 3 and up by money in place, highest first, keeping any partial record at
// the end, as another program that follows the record format re-sorts the players.
std::string SortedByMoney(std::string file) {
  auto money = [&](std::size_t k) {
    std::int32_t value;
    std::memcpy(&value, file.data() + k * 52 + 40, 4);
    return value;
  };
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t k = 2; (k + 2) * 52 <= file.size(); ++k)
      if (money(k + 1) > money(k)) {
        const std::string held = file.substr(k * 52, 52);
        file.replace(k * 52, 52, file, (k + 1) * 52, 52);
        file.replace((k + 1) * 52, 52, held);
        swapped = true;
      }
  }
  return file;
}

// A node was killed during its in-place rewrite (it had added New Caller), then another
// program that knows no trailer saved the file over the pending journal: Joe Caller's
// $300 written over his record, and the players re-sorted. The next call loses none of the
// records that program saved.
TEST_F(PlayerFileTest, AnotherProgramsSaveOverAPendingRewriteLosesNoRecord) {
  const std::string today = "12-22-2026";
  const std::string old_file = Rec("No One", today, 0) + Rec("No One", today, 0) +
                               Rec("Joe Caller", today, 100) + Rec("Ann Other", today, 50);
  const std::string new_file = old_file + Rec("New Caller", today, 0);
  const std::string joe_rich = Rec("Joe Caller", today, 300);
  auto with_joe_rich = [&](std::string file) { return file.replace(2 * 52, 52, joe_rich); };
  struct Case {
    const char* label;
    std::string file;
    std::vector<const char*> names;  // besides Joe's $300 record
  };
  using testing_support::EarlierPendingRewrite;
  using testing_support::PendingRewrite;
  // A killed save that only changed Ann's money, journalled in the trailer's earlier form.
  const std::string ann_changed = old_file.substr(0, 3 * 52) + Rec("Ann Other", today, 80);
  const Case cases[] = {
      {"journal whole, Joe's record written",
       with_joe_rich(PendingRewrite(old_file, new_file, 'W', new_file.size())),
       {"Ann Other", "New Caller"}},
      {"journal half written, Joe's record written and the players sorted",
       SortedByMoney(with_joe_rich(PendingRewrite(old_file, new_file, 'W', 130))),
       {"Ann Other", "New Caller"}},
      {"journal being copied, the players sorted",
       SortedByMoney(with_joe_rich(PendingRewrite(old_file, new_file, 'C', new_file.size(), 52))),
       {"Ann Other", "New Caller"}},
      {"earlier form, Joe's record written and the players sorted",
       SortedByMoney(with_joe_rich(EarlierPendingRewrite(old_file, ann_changed, old_file.size()))),
       {"Ann Other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(c.file);
    players.LoadPlayer();
    EXPECT_EQ(players.record.Money(), 300);
    EXPECT_TRUE(players.SavePlayer());
    const std::string after = File();
    EXPECT_NE(after.find(joe_rich), std::string::npos);
    for (const char* name : c.names) EXPECT_NE(after.find(name), std::string::npos) << name;
  }
}

TEST_F(PlayerFileTest, LowerCaseFileIsTheSameFile) {
  door.dir.Write("fivedraw.ply", Rec("No One", "12-01-2026", 0) + Rec("No One", "12-01-2026", 0) +
                                     Rec("Joe Caller", "12-02-2026", 60));
  players.LoadPlayer();
  EXPECT_EQ(players.record.Money(), 60);
  players.record.SetMoney(65);
  players.SavePlayer();
  EXPECT_FALSE(door.dir.Exists("FIVEDRAW.PLY"));
  EXPECT_EQ(RecordAt(door.dir.Read("fivedraw.ply"), 3), Rec("Joe Caller", "12-22-2026", 65));
  ASSERT_EQ(players.ReadAll().size(), 3u);
}

TEST_F(PlayerFileTest, ANodeOfAnotherUserStillTakesTheLockAndSaves) {
  // Nodes may run under different users sharing one player file: the lock file another
  // node made (and may be read-only to this one) still gives the exclusive lock.
  Put(Rec("No One", "12-01-2026", 0) + Rec("No One", "12-01-2026", 0) +
      Rec("Joe Caller", "12-02-2026", 60));
  door.dir.Write("FIVEDRAW.PLY.LCK", "");
  ::chmod((door.dir.path() + "/FIVEDRAW.PLY.LCK").c_str(), 0444);
  ::chmod((door.dir.path() + "/FIVEDRAW.PLY").c_str(), 0666);
  ::chmod(door.dir.path().c_str(), 0777);
  EXPECT_TRUE(testing_support::RunAsOtherUser([&] {
    players.LoadPlayer();
    players.record.SetMoney(75);
    players.SavePlayer();
  }));
  EXPECT_EQ(RecordAt(File(), 3), Rec("Joe Caller", "12-22-2026", 75));
}

TEST_F(PlayerFileTest, SaveSortsByMoneyKeepingTheOrderOfEqualAmounts) {
  const std::string tops = Rec("Best", "12-01-2026", 1000) + Rec("Top", "11-30-2026", 800);
  const std::string p300 = Rec("Joe Caller", "12-20-2026", 300);
  const std::string p500a = Rec("Ann", "12-20-2026", 500, 1);
  const std::string p500b = Rec("Bob", "12-20-2026", 500, 2);
  const std::string p100 = Rec("Cy", "12-20-2026", 100);
  Put(tops + p300 + p500a + p500b + p100);
  players.LoadPlayer();
  players.SavePlayer();
  EXPECT_EQ(File(), tops + p500a + p500b + Rec("Joe Caller", "12-22-2026", 300) + p100);
}

TEST_F(PlayerFileTest, SaveStoresTheMoneyOfTheWayOut) {
  struct Case {
    const char* label;
    int quit_flag;
    double money_left;
    double bet;
    std::int32_t stored;
  };
  const Case cases[] = {
      {"quit with a typed bet", 2, 150, 50, 200},
      {"quit at the menu", 2, 200, 0, 200},
      {"half rounds to even, down", 2, 100.5, 0, 100},
      {"half rounds to even, up", 2, 101.5, 0, 102},
      {"beyond int32 is held at the limit", 2, 3e9, 5e9, INT_MAX},
      {"watch in the middle of a hand keeps the money", 0, 150, 50, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put(Rec("No One", "12-01-2026", 0) + Rec("No One", "12-01-2026", 0) +
        Rec("Joe Caller", "12-02-2026", 120));
    players.LoadPlayer();
    players.QuitFlag = c.quit_flag;
    players.MoneyLeft = c.money_left;
    players.Bet = c.bet;
    players.SavePlayer();
    EXPECT_EQ(RecordAt(File(), 3), Rec("Joe Caller", "12-22-2026", c.stored));
  }
}

TEST_F(PlayerFileTest, SaveOfAnUnknownNameWritesNothingButTheOrder) {
  const std::string tops = Rec("No One", "12-01-2026", 0) + Rec("No One", "12-01-2026", 0);
  Put(tops + Rec("Ann", "12-02-2026", 10) + Rec("Bob", "12-02-2026", 20));
  players.record = PlayerRecord::Made("Nobody Here", "12-22-2026");
  players.record.SetMoney(5000);
  players.SavePlayer();
  EXPECT_EQ(File(), tops + Rec("Bob", "12-02-2026", 20) + Rec("Ann", "12-02-2026", 10));
}

TEST(PlayerRecordTest, FieldsSitWhereTheFileHasThem) {
  PlayerRecord record = PlayerRecord::Made("Joe", "12-01-1995");
  record.SetMoney(-2);
  EXPECT_EQ(std::string(record.bytes.begin(), record.bytes.end()), Rec("Joe", "12-01-1995", -2));
  EXPECT_EQ(record.StoredName(), "Joe" + std::string(27, ' '));
  EXPECT_EQ(record.Name(), "Joe");
}

TEST(PlayerRecordTest, AddMoneyIsHeldAtTheLimitsOfInt32) {
  struct Case {
    std::int32_t start;
    std::int64_t add;
    std::int32_t result;
  };
  const Case cases[] = {
      {100, 50, 150},           {INT_MAX - 5, 10, INT_MAX}, {INT_MIN + 5, -10, INT_MIN},
      {-5, INT64_MAX, INT_MAX}, {5, INT64_MIN, INT_MIN},
  };
  for (const Case& c : cases) {
    PlayerRecord record;
    record.SetMoney(c.start);
    record.AddMoney(c.add);
    EXPECT_EQ(record.Money(), c.result) << c.start << " + " << c.add;
  }
}

// Files of any content: the caller ends up in the file exactly once, the file holds whole
// records, and the players (records with a date: the others are damaged and stay where they
// are) stay ordered by money.
TEST_F(PlayerFileTest, AnyFileContentGivesAWholeFileWithTheCallerOnce) {
  std::mt19937 gen(4242);
  std::vector<std::string> files = {
      "",
      std::string(51, '\0'),
      std::string(52 * 4 + 7, '\xFF'),
      Rec("No One", "12-01-2026", 0) + Rec("No One", "12-01-2026", 0) +
          Rec("Neg", "12-01-2026", INT_MIN) + Rec("Joe Caller", "12-01-2026", -1),
      Rec("\x01\x1b[2J\r\n", "12-01-2026", 3) + Rec("No One", "\x00\x00-\x00-", 0) +
          Rec("\t\x7f\xff", "12-31-2026", 10),
  };
  for (int i = 0; i < 40; ++i) {
    std::string bytes(gen() % 600, '\0');
    for (char& b : bytes) b = static_cast<char>(gen() & 0xFF);
    files.push_back(bytes);
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE("file " + std::to_string(f));
    Put(files[f]);
    players.LoadPlayer();
    players.record.SetMoney(321);
    players.QuitFlag = 0;
    players.SavePlayer();
    const std::string file = File();
    ASSERT_EQ(file.size() % 52, 0u);
    std::vector<PlayerRecord> records = players.ReadAll();
    ASSERT_GE(records.size(), 3u);
    int callers = 0;
    const PlayerRecord* before = nullptr;
    for (std::size_t k = 2; k < records.size(); ++k) {
      if (records[k].Name() == "Joe Caller") ++callers;
      if (!contest::IsPlayerDate(records[k].LastDate())) continue;
      if (before != nullptr) {
        EXPECT_GE(before->Money(), records[k].Money());
      }
      before = &records[k];
    }
    EXPECT_EQ(callers, 1);
  }
}

TEST(PlayerDateTest, OnlyARealMonthDayAndYearIsADate) {
  const struct {
    const char* date;
    bool is_date;
  } cases[] = {
      {"12-31-2026", true},  {"01-01-0000", true},  {"02-29-2024", true},  {"02-29-2000", true},
      {"02-29-2026", false}, {"02-29-1900", false}, {"04-31-2026", false}, {"13-01-2026", false},
      {"00-10-2026", false}, {"12-00-2026", false}, {"12/01/2026", false}, {"1-1-2026  ", false},
      {"12-01-26  ", false}, {"          ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(contest::IsPlayerDate(std::string(c.date)), c.is_date) << c.date;
  EXPECT_FALSE(contest::IsPlayerDate(std::string(10, '\0')));
}

// A record whose date is no date (a hole of NUL bytes, another program's crash) before the
// caller's: no roll-over, the players keep their money, the record stays where and as it
// stands through the load and the sort, and the log names it once.
TEST_F(PlayerFileTest, ARecordWithoutADateIsPassedOverAndKept) {
  const std::string damaged(52, '\0');
  const std::string garbled = Rec("Garbled", "12-32-2026", 5000);
  const std::string tops =
      Rec("Year Best", "03-30-2026", 900) + Rec("Month Top", "11-30-2026", 700);
  Put(tops + damaged + Rec("Ann", "12-20-2026", 100) + garbled + Rec("Bob", "12-21-2026", 300) +
      Rec("Joe Caller", "12-01-2026", 150));
  players.LoadPlayer();
  EXPECT_EQ(players.record.Money(), 150);
  players.record.SetMoney(200);
  players.SavePlayer();
  EXPECT_EQ(File(), tops + damaged + Rec("Bob", "12-21-2026", 300) + garbled +
                        Rec("Joe Caller", "12-22-2026", 200) + Rec("Ann", "12-20-2026", 100));
  const std::string log = door.dir.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("FIVEDRAW.PLY <=- Records 3, 5 have no date (damaged): passed over and kept "
                     "as they stand"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Record", log.find("Record") + 1), std::string::npos) << "logged twice";
}

TEST_F(PlayerFileTest, UnusablePlayerFileGoesToTheErrorTrap) {
  door.kit.leave.SetTrap(true);
  players.PlayerFileName = "no/such/folder/FIVEDRAW.PLY";
  EXPECT_THROW(players.LoadPlayer(), host::ProgramExit);
  EXPECT_NE(door.dir.Read("FIVEDRAW.ERR").find("Quintadeal ERROR"), std::string::npos);
}

}  // namespace
