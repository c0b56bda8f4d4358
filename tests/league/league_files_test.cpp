// FTN addresses and their places in the outbound, the league file format and the flow
// files the mailer reads.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "league/address.h"
#include "league/league.h"
#include "league/league_file.h"
#include "league/link_keys.h"
#include "league/outbound.h"

namespace league {
namespace {

namespace fs = std::filesystem;

// The text must be an address from end to end, so a lone dot or a blank after it refuses the
// whole. 32768 is one more than a signed 16-bit number holds. Text() leaves out a zero point:
// 1:234/5 comes back without .0.
TEST(FtnAddressTest, ParsesOnlyWholeAddresses) {
  struct Case {
    const char* text;
    bool valid;
    FtnAddress address;
  };
  const Case cases[] = {
      {"1:234/5", true, {1, 234, 5, 0}},
      {"2:5020/1042.7", true, {2, 5020, 1042, 7}},
      {"0:1/1", false, {}},
      {"1:234", false, {}},
      {"1:234/5.", false, {}},
      {"1:234/5 ", false, {}},
      {"1:32768/1", false, {}},
      {"1:-2/3", false, {}},
  };
  for (const Case& c : cases) {
    std::optional<FtnAddress> parsed = ParseFtnAddress(c.text);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
    if (parsed && c.valid) {
      EXPECT_EQ(*parsed, c.address) << c.text;
      EXPECT_EQ(parsed->Text(), c.text);
    }
  }
}

// Net and node take four hex digits each: 5020 is 139c and 1042 is 0412. A point other than 0
// moves the file into the node's .pnt folder, and a zone other than LinkFor's second argument gets
// an outbound of its own, .002 for zone 2.
TEST(FtnAddressTest, LinksHaveTheirBinkleyPlaces) {
  struct Case {
    FtnAddress to;
    const char* flow;
  };
  const Case cases[] = {
      {{1, 100, 2, 0}, "/ob/00640002.flo"},
      {{1, 0x1234, 0xabc, 0}, "/ob/12340abc.flo"},
      {{1, 100, 2, 3}, "/ob/00640002.pnt/00000003.flo"},
      {{2, 5020, 1042, 0}, "/ob.002/139c0412.flo"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkFor("/ob/", 1, c.to).FlowFile(), c.flow);
  EXPECT_EQ(LinkFor("/ob", 1, {1, 100, 2, 0}).BusyFlag(), "/ob/00640002.bsy");
}

// The refusal test edits this table's text and expects its line numbers, 10 for Ann and 14 for the
// winner, so a field or player added here shifts them. The players stand richest first, as the
// parser demands.
LeagueFile SampleTable() {
  LeagueFile file;
  file.type = LeagueFile::Type::kTable;
  file.league = "QUINTA";
  file.from = {1, 100, 1, 0};
  // Split because a hex escape takes in every hex digit after it: unsplit, the b and e of "ber"
  // would join \x81.
  file.bbs_name =
      "Kestrel \x81"
      "ber";  // CP437 u-umlaut
  file.month = 202612;
  file.sequence = 17;
  file.players = 12;
  file.boards = 2;
  file.top = {{"Ann", 900, "12-03-2026", {1, 100, 2, 0}},
              {"Bob", -5, "12-01-2026", {1, 100, 1, 0}}};
  file.board_list = {{{1, 100, 2, 0}, "Two", 900, 7}, {{1, 100, 1, 0}, "One", -5, 5}};
  file.last_winner = LeagueWinner{202611, {"Cy", 4000, "", {1, 100, 2, 0}}, "Two"};
  return file;
}

constexpr const char* kKey = "the link's key";

TEST(LeagueFileTest, ReadsBackWhatItWritesAndOnlyItsKeyVerifiesIt) {
  const LeagueFile file = SampleTable();
  std::string why;
  const std::string bytes = FormatLeagueFile(file, kKey);
  std::optional<LeagueFile> read = ParseLeagueFile(bytes, why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(*read, file);
  EXPECT_NE(bytes.find("BBS Kestrel \xc3\xbc"
                       "ber\n"),
            std::string::npos);  // UTF-8 in the file
  EXPECT_EQ(bytes.rfind("QUINTADEAL LEAGUE 2\n", 0), 0u);
  EXPECT_TRUE(VerifyLeagueMac(bytes, kKey));
  EXPECT_FALSE(VerifyLeagueMac(bytes, "another link's key"));
  EXPECT_FALSE(VerifyLeagueMac(bytes, ""));
  // A changed byte anywhere before the MAC line breaks it; so does a changed MAC.
  for (std::size_t at :
       {std::size_t{0}, bytes.find("Ann"), bytes.rfind("MAC ") - 1, bytes.size() - 2}) {
    std::string changed = bytes;
    changed[at] = changed[at] == '0' ? '1' : '0';
    EXPECT_FALSE(VerifyLeagueMac(changed, kKey)) << at;
  }
  // The MAC is HMAC-SHA256 as RFC 4231 gives it (its test case 2).
  const std::string rfc = SignedLeagueFile("what do ya want for nothing?", "Jefe");
  EXPECT_EQ(rfc.substr(rfc.size() - 65, 64),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// Each kind keeps the TYPE word and the name's letter the boards of a league already send.
TEST(LeagueFileTest, EachKindHasItsTypeLineAndNameLetter) {
  struct Case {
    LeagueFile::Type type;
    const char* type_line;
    const char* name;
  };
  const Case cases[] = {
      {LeagueFile::Type::kStandings, "TYPE STANDINGS\n", "quinta-1.100.1.0-s17.fdl"},
      {LeagueFile::Type::kTable, "TYPE TABLE\n", "quinta-1.100.1.0-t17.fdl"},
  };
  for (const Case& c : cases) {
    LeagueFile file = SampleTable();
    file.type = c.type;
    if (!KindOf(c.type).boards) {
      file.boards = 0;
      file.board_list.clear();
      file.last_winner.reset();
      file.top.resize(1);
      file.top[0].board = file.from;
    }
    const std::string bytes = FormatLeagueFile(file, kKey);
    EXPECT_EQ(bytes.substr(bytes.find('\n') + 1, std::strlen(c.type_line)), c.type_line);
    std::string why;
    std::optional<LeagueFile> read = ParseLeagueFile(bytes, why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(*read, file);
    EXPECT_EQ(LeagueFileName("QUINTA", file.from, c.type, 17), c.name);
  }
}

TEST(LeagueFileTest, RefusesBrokenFilesWithAReason) {
  const std::string good = FormatLeagueFile(SampleTable(), kKey);
  const std::string body = good.substr(0, good.rfind("MAC "));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = body;
    text.replace(text.find(from), from.size(), to);
    return SignedLeagueFile(text, kKey);
  };
  std::string upper = good;
  for (std::size_t k = upper.rfind("MAC ") + 4; k + 1 < upper.size(); ++k)
    upper[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[k])));
  struct Case {
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {body, "no MAC line"},
      {body + "CHECKSUM 01234567\n", "no MAC line"},
      {upper, "a MAC line that is not 64 lowercase hex digits"},
      {std::string(20000, 'x'), "larger than 16 KB"},
      {replaced("QUINTADEAL LEAGUE 2", "QUINTADEAL LEAGUE 1"),
       "a league file of version 1, unsigned: its sender must upgrade fivedraw and set "
       "LEAGUEKEYS"},
      {replaced("QUINTADEAL LEAGUE 2", "QUINTADEAL LEAGUE 3"), "not a league file of version 2"},
      {replaced("P 900", "P 99999999999"), "line 10 is not a player"},
      {replaced("Ann", "\x01\x02"), "line 10 has no name of 1 to 30 characters"},
      {replaced("P -5", "P 901"), "players not richest first"},
      {replaced("MONTH 202612", "MONTH 202613"), "no MONTH line"},
      {replaced("FROM 1:100/1", "FROM 1:100"), "FROM 1:100 is not an address"},
      {replaced("W 202611", "X 202611"), "line 14 is not a record"},
      // Counts beyond the player file's range, which the hub's sums could not hold.
      {replaced("PLAYERS 12", "PLAYERS 1000000001"),
       "PLAYERS 1000000001 is not a count of 0 to 1000000000"},
      {replaced("BOARDS 2", "BOARDS 10001"), "BOARDS 10001 is not a count of 0 to 10000"},
      {replaced("900\t7\t", "900\t100001\t"), "line 12 is not a board"},
      {replaced("BBS Kestrel", "BBS " + std::string(80, 'K')),
       "a BBS name longer than 80 characters"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(ParseLeagueFile(c.bytes, why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
  // A member's standings carry at most a board's players.
  LeagueFile standings = SampleTable();
  standings.type = LeagueFile::Type::kStandings;
  standings.board_list.clear();
  standings.last_winner.reset();
  standings.top = {{"Ann", 900, "12-03-2026", standings.from}};
  standings.players = kMostPlayers + 1;
  std::string why;
  EXPECT_FALSE(ParseLeagueFile(FormatLeagueFile(standings, kKey), why));
  EXPECT_EQ(why, "PLAYERS 100001 is not a count of 0 to 100000");
  standings.players = kMostPlayers;
  EXPECT_TRUE(ParseLeagueFile(FormatLeagueFile(standings, kKey), why)) << why;
  // Control bytes in a name are dropped, the rest of the name kept.
  std::optional<LeagueFile> file = ParseLeagueFile(replaced("Ann", "A\x1b[2Jnn"), why);
  ASSERT_TRUE(file) << why;
  EXPECT_EQ(file->top[0].name, "A[2Jnn");
}

class OutboundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("league_outbound_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(OutboundTest, NamesEachFileOnceUnderTheBusyFlag) {
  // The outbound does not exist yet and the link is to a point, so QueueFiles has to make the
  // folders down to the .pnt one itself.
  const BsoLink link = LinkFor((folder_ / "outbound").string(), 1, {1, 100, 2, 3});
  std::string why;
  ASSERT_EQ(QueueFiles(link, {"/spool/a.fdl", "/spool/b.fdl"}, why), QueueResult::kQueued) << why;
  ASSERT_EQ(QueueFiles(link, {"/spool/b.fdl", "/spool/c.fdl"}, why), QueueResult::kQueued) << why;
  std::ifstream in(link.FlowFile());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "^/spool/a.fdl\n^/spool/b.fdl\n^/spool/c.fdl\n");
  EXPECT_FALSE(fs::exists(link.BusyFlag()));

  // The mailer's flag is never taken over or waited for; one our dead process left is.
  std::ofstream(link.BusyFlag()) << "binkd 1\n";
  EXPECT_EQ(QueueFiles(link, {"/spool/d.fdl"}, why), QueueResult::kBusy);
  EXPECT_TRUE(fs::exists(link.BusyFlag()));
  // The flag bears our own name and a process id above what Linux hands out, so its owner counts
  // as dead and the flag gives way.
  std::ofstream(link.BusyFlag(), std::ios::trunc) << "fivedraw 999999999\n";
  EXPECT_EQ(QueueFiles(link, {"/spool/d.fdl"}, why), QueueResult::kQueued) << why;
  EXPECT_EQ(QueuedFiles(link).size(), 4u);
}

TEST_F(OutboundTest, SupersededFilesGoFromTheFolderAndTheFlowFile) {
  const BsoLink link = LinkFor((folder_ / "outbound").string(), 1, {1, 100, 2, 0});
  const std::string old_file = (folder_ / "t1.fdl").string(),
                    new_file = (folder_ / "t2.fdl").string();
  std::ofstream(old_file) << "old";
  std::ofstream(new_file) << "new";
  std::string why;
  ASSERT_EQ(QueueFiles(link, {"/other/program.pkt", old_file}, why), QueueResult::kQueued);
  std::vector<std::string> whys;
  ASSERT_EQ(QueueFilesForLinks({{link, {new_file}, {old_file}}}, whys)[0], QueueResult::kQueued);
  EXPECT_EQ(QueuedFiles(link), (std::vector<std::string>{"/other/program.pkt", new_file}));
  EXPECT_FALSE(fs::exists(old_file));
  EXPECT_TRUE(fs::exists(new_file));
}

TEST_F(OutboundTest, AKilledRoundsFlagIsClearedAndAnOldForeignOneIsSeen) {
  const BsoLink link = LinkFor((folder_ / "outbound").string(), 1, {1, 100, 2, 0});
  fs::create_directories(link.folder);
  EXPECT_FALSE(ForeignBusyFlagAge(link));
  std::ofstream(link.BusyFlag()) << "fivedraw 999999999\n";
  EXPECT_FALSE(ForeignBusyFlagAge(link));
  EXPECT_TRUE(ClearStaleBusyFlag(link));
  EXPECT_FALSE(fs::exists(link.BusyFlag()));
  // A living process's flag stays, ours or not.
  std::ofstream(link.BusyFlag()) << "fivedraw " << ::getpid() << "\n";
  EXPECT_FALSE(ClearStaleBusyFlag(link));
  std::ofstream(link.BusyFlag(), std::ios::trunc) << " 4242\n";
  EXPECT_FALSE(ClearStaleBusyFlag(link));
  const struct utimbuf hours_ago { ::time(nullptr) - 3 * 3600, ::time(nullptr) - 3 * 3600 };
  ASSERT_EQ(::utime(link.BusyFlag().c_str(), &hours_ago), 0);
  ASSERT_TRUE(ForeignBusyFlagAge(link));
  EXPECT_GE(*ForeignBusyFlagAge(link), 3 * 3600 - 5);
}

TEST_F(OutboundTest, TheKeysFileIsReadOnlyWhenNoOneElseMayReadIt) {
  const std::string path = (folder_ / "keys").string();
  auto keys_file = [&](const std::string& text, mode_t mode) {
    fs::remove(path);
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
  };
  keys_file("# the hub's links\n1:100/2 alpha-Secret#1\n\n  1:100/3.5\tbeta  # a point\r\n", 0600);
  std::string why;
  std::optional<LinkKeys> keys = ReadLinkKeys(path, why);
  ASSERT_TRUE(keys) << why;
  ASSERT_EQ(keys->keys.size(), 2u);
  EXPECT_EQ(*keys->Find({1, 100, 2, 0}), "alpha-Secret");
  EXPECT_EQ(*keys->Find({1, 100, 3, 5}), "beta");
  EXPECT_EQ(keys->Find({1, 100, 4, 0}), nullptr);
  struct Case {
    std::string text;
    mode_t mode;
    std::string why;
  };
  const Case cases[] = {
      {"1:100/2 Kx9key\n", 0640,
       "may be read or changed by its group or others (mode 0640): the keys are secret; chmod "
       "600 it, owned by the door's user"},
      {"1:100/2 Kx9key\n", 0604, "may be read or changed by its group or others (mode 0604)"},
      {"1:100/2 Kx9key\n", 0620, "may be read or changed by its group or others (mode 0620)"},
      {"1:100/2 Kx9key\n1:100/2\n", 0600, "line 2 is not <address> <key>"},
      {"1:100/2 two words\n", 0600, "line 1 is not <address> <key>"},
      {"1:100 Kx9key\n", 0600, "line 1 is not <address> <key>"},
      {"1:100/2 Kx9key\n1:100/2 other\n", 0600, "line 2 names 1:100/2 a second time"},
  };
  for (const Case& c : cases) {
    keys_file(c.text, c.mode);
    EXPECT_FALSE(ReadLinkKeys(path, why)) << c.text;
    EXPECT_EQ(why.substr(0, c.why.size()), c.why);
    EXPECT_EQ(why.find("Kx9"), std::string::npos) << "a key in a message: " << why;
  }
  keys_file("1:100/2 secret\n", 0600);
  fs::create_symlink(path, folder_ / "link");
  EXPECT_FALSE(ReadLinkKeys((folder_ / "link").string(), why));
  EXPECT_EQ(why, "is a symbolic link, not the keys file itself");
  EXPECT_FALSE(ReadLinkKeys((folder_ / "none").string(), why));
  EXPECT_EQ(why, "cannot be opened: No such file or directory");
}

}  // namespace
}  // namespace league
