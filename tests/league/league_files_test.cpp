// FTN addresses and their places in the outbound, the league file format and the flow
// files the mailer reads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "league/address.h"
#include "league/league_file.h"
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

TEST(LeagueFileTest, ReadsBackWhatItWrites) {
  const LeagueFile file = SampleTable();
  std::string why;
  const std::string bytes = FormatLeagueFile(file);
  std::optional<LeagueFile> read = ParseLeagueFile(bytes, why);
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(*read, file);
  EXPECT_NE(bytes.find("BBS Kestrel \xc3\xbc"
                       "ber\n"),
            std::string::npos);  // UTF-8 in the file
}

// Rewrites a file's body and signs it again, as a forger who knows the format would.
std::string Resigned(std::string body) {
  // The checksum covers the bytes before its own line. That line takes 18 characters and a closing
  // zero, within the 32.
  char line[32];
  std::snprintf(line, sizeof line, "CHECKSUM %08x\n", Crc32(body));
  return body + line;
}

TEST(LeagueFileTest, RefusesBrokenFilesWithAReason) {
  const std::string good = FormatLeagueFile(SampleTable());
  const std::string body = good.substr(0, good.rfind("CHECKSUM"));
  // from must occur in the body, or replace throws on npos; the first match is changed. Signing
  // again gets the edit past the checksum, so the reason under test is the one reported.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = body;
    text.replace(text.find(from), from.size(), to);
    return Resigned(text);
  };
  struct Case {
    std::string bytes;
    const char* why;
  };
  std::string flipped = good;
  flipped[good.find("Ann")] = 'E';
  // The reasons show which check comes first: 20000 bytes have no checksum line either, but the
  // size, over 16384, is what is reported. Bob's 901 after Ann's 900 breaks the order, and a name
  // of control bytes alone ends up empty.
  const Case cases[] = {
      {flipped, "broken checksum"},
      {good.substr(0, good.size() - 3), "no checksum line"},
      {std::string(20000, 'x'), "larger than 16 KB"},
      {replaced("QUINTADEAL LEAGUE 1", "QUINTADEAL LEAGUE 2"), "not a league file of version 1"},
      {replaced("P 900", "P 99999999999"), "line 10 is not a player"},
      {replaced("Ann", "\x01\x02"), "line 10 has no name of 1 to 30 characters"},
      {replaced("P -5", "P 901"), "players not richest first"},
      {replaced("MONTH 202612", "MONTH 202613"), "no MONTH line"},
      {replaced("FROM 1:100/1", "FROM 1:100"), "FROM 1:100 is not an address"},
      {replaced("W 202611", "X 202611"), "line 14 is not a record"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(ParseLeagueFile(c.bytes, why));
    EXPECT_EQ(why, c.why);
  }
  // Control bytes in a name are dropped, the rest of the name kept.
  std::string why;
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

}  // namespace
}  // namespace league
