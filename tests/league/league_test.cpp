// The league's rounds between a hub and its members, the mailer played by moving the files
// each flow file names into the receiver's inbound.

#include "league/league.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/files.h"
#include "league/outbound.h"

namespace league {
namespace {

namespace fs = std::filesystem;

const FtnAddress kHub{1, 100, 1, 0}, kAlpha{1, 100, 2, 0}, kBeta{1, 100, 3, 5};
constexpr int kMonth = 202612;
constexpr const char* kAlphaKey = "alpha-Key.1";
constexpr const char* kBetaKey = "beta-Key.2";

// Writes a keys file that only its owner may read.
void WriteKeys(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), 0600);
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// One board: its folders and its league, logging into lines.
struct Board {
  LeagueSettings settings;
  fs::path root;
  std::vector<std::string> log;

  // Each call builds a new League, so what one round knows of the last has come from the disk, as
  // after a restart of the door. The log callback holds this board's address: the League must not
  // outlive the Board or be kept while the Board is moved.
  League Make() {
    return League(settings, (root / "LEAGUE").string(),
                  [this](const std::string& line) { log.push_back(line); });
  }
  std::optional<LeagueFile> Run(const LocalStandings& local) { return Make().Run(local); }
  fs::path Inbound() const { return settings.inbound; }
  // Refused files are moved here, to a folder beside the inbound.
  fs::path Bad() const { return root / "mail" / "bad"; }
};

class LeagueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = fs::temp_directory_path() / ("league_test_" + std::to_string(::getpid()));
    fs::remove_all(top_);
    // A board without a hub is the hub itself, and it alone is given members. Deliver tells the
    // two roles apart the same way.
    hub_ = MakeBoard("hub", kHub, std::nullopt, "Hub House");
    alpha_ = MakeBoard("alpha", kAlpha, kHub, "Alpha Base");
    beta_ = MakeBoard("beta", kBeta, kHub, "Beta Point");
    hub_.settings.members = {kAlpha, kBeta};
  }
  void TearDown() override { fs::remove_all(top_); }

  Board MakeBoard(const char* name, FtnAddress address, std::optional<FtnAddress> hub,
                  const char* bbs) {
    Board board;
    board.root = top_ / name;
    board.settings = {"QUINTA",
                      address,
                      hub,
                      {},
                      (board.root / "mail" / "outbound").string(),
                      (board.root / "mail" / "inbound").string(),
                      (board.root / "keys").string(),
                      bbs};
    fs::create_directories(board.settings.inbound);
    const std::string own = address == kAlpha ? kAlphaKey : kBetaKey;
    WriteKeys(board.settings.keys_file, hub ? "1:100/1 " + own + "\n"
                                            : std::string("# the members\n1:100/2 ") + kAlphaKey +
                                                  "\n1:100/3.5 " + kBetaKey + "\n");
    return board;
  }

  // Deliver uses the result unchecked, so a test may link only the three boards of the fixture.
  Board* BoardAt(const FtnAddress& address) {
    for (Board* board : {&hub_, &alpha_, &beta_})
      if (board->settings.address == address) return board;
    return nullptr;
  }

  // The mailer of from: every file its flow files name goes to the link's inbound, and is
  // deleted ("^"); the flow files go.
  void Deliver(Board& from) {
    const std::vector<FtnAddress> links =
        from.settings.hub ? std::vector<FtnAddress>{*from.settings.hub} : from.settings.members;
    for (const FtnAddress& to : links) {
      const BsoLink link = LinkFor(from.settings.outbound, 1, to);
      // The copy comes before the delete, as the spool file is the only one there is. Removing a
      // flow file that does not exist is no error, so a link with nothing queued passes through
      // quietly.
      for (const std::string& file : QueuedFiles(link)) {
        fs::copy_file(file, BoardAt(to)->Inbound() / fs::path(file).filename(),
                      fs::copy_options::overwrite_existing);
        fs::remove(file);
      }
      fs::remove(link.FlowFile());
    }
  }

  // count is for boards with more players than their top shows: Ann and Abe with a count of 40
  // give two rows and 40 players. Left at 0, it becomes the number of rows. The players' boards
  // stay unset until On fills them in.
  static LocalStandings Local(std::vector<std::pair<std::string, int>> players, int count = 0,
                              int month = kMonth) {
    LocalStandings local;
    local.month = month;
    for (auto& [name, money] : players) local.top.push_back({name, money, "12-05-2026", {}});
    local.players = count > 0 ? count : static_cast<int>(players.size());
    return local;
  }
  // Fills in the board of each player, as the game does.
  static LocalStandings On(const Board& board, LocalStandings local) {
    for (LeaguePlayer& player : local.top) player.board = board.settings.address;
    return local;
  }

  // A full round: members send, the hub combines and answers, members take the table.
  void FullRound(const LocalStandings& hub, const LocalStandings& alpha,
                 const LocalStandings& beta) {
    // The order matters: the hub can combine only what was delivered before its run, and the
    // members see the table only in their second run. That run repeats the same standings, so it
    // takes the table without sending anything new.
    alpha_.Run(On(alpha_, alpha));
    beta_.Run(On(beta_, beta));
    Deliver(alpha_);
    Deliver(beta_);
    hub_.Run(On(hub_, hub));
    Deliver(hub_);
    alpha_.Run(On(alpha_, alpha));
    beta_.Run(On(beta_, beta));
  }

  fs::path top_;
  Board hub_, alpha_, beta_;
};

TEST_F(LeagueTest, EveryBoardEndsWithTheCombinedTable) {
  // The counts add up to 3 + 40 + 2 = 45 players, although only four are named. Boards are listed
  // by their best player, Alpha 900, Beta 800, Hub 700, which puts Beta Point at index 1.
  FullRound(Local({{"Hal", 700}}, 3), Local({{"Ann", 900}, {"Abe", 100}}, 40),
            Local({{"Bea", 800}}, 2));
  for (Board* board : {&hub_, &alpha_, &beta_}) {
    std::optional<LeagueFile> table = board->Make().CurrentTable();
    ASSERT_TRUE(table) << board->root;
    ASSERT_EQ(table->top.size(), 4u);
    EXPECT_EQ(table->top[0].name, "Ann");
    EXPECT_EQ(table->top[0].board, kAlpha);
    EXPECT_EQ(table->top[1].name, "Bea");
    EXPECT_EQ(table->top[2].name, "Hal");
    EXPECT_EQ(table->players, 45);
    EXPECT_EQ(table->boards, 3);
    ASSERT_EQ(table->board_list.size(), 3u);
    EXPECT_EQ(table->board_list[1].bbs_name, "Beta Point");
    // front() is evaluated only when the check fails, so it is not called on an empty log.
    EXPECT_TRUE(board->log.empty()) << board->log.front();
  }
  const std::optional<LeagueFile> table = beta_.Make().CurrentTable();
  EXPECT_EQ(CallerLeagueLine("QUINTA", table, "Bea", kBeta),
            "League QUINTA: 2nd of 45 players on 3 boards");
  // A player is known by name and board together: a Bea calling Alpha is not the Bea of Beta.
  EXPECT_EQ(CallerLeagueLine("QUINTA", table, "Bea", kAlpha),
            "League QUINTA: not in the top ten of 45 players on 3 boards");
  EXPECT_EQ(CallerLeagueLine("QUINTA", std::nullopt, "Bea", kBeta),
            "League QUINTA: no table from the hub yet");
  // The member's bulletin lines name every board's players with the board's name.
  const std::vector<std::string> lines = TableLines(*table);
  // Three lines of heading come before the players, so lines[3] is Ann in first place and lines[5]
  // is Hal in third.
  EXPECT_NE(lines[3].find("Ann"), std::string::npos);
  EXPECT_NE(lines[3].find("Alpha Base"), std::string::npos);
  EXPECT_NE(lines[5].find("Hub House"), std::string::npos);
}

TEST_F(LeagueTest, NothingIsSentTwiceAndNewerStandingsReplaceOlder) {
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 900}}), Local({{"Bea", 800}}));
  const std::string before = ReadAll(alpha_.root / "LEAGUE" / "STATE");
  // The same standings again: no file, no new table.
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 900}}), Local({{"Bea", 800}}));
  EXPECT_EQ(ReadAll(alpha_.root / "LEAGUE" / "STATE"), before);
  // Files to send wait in OUT, in a folder named for the receiver, here the hub. is_empty throws
  // on a missing path, so the folder itself has to stay after its files are delivered.
  EXPECT_TRUE(fs::is_empty(alpha_.root / "LEAGUE" / "OUT" / "1.100.1.0"));
  // Alpha's new top passes Hal; Beta's new month-old file is not involved.
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 950}, {"Abe", 750}}), Local({{"Bea", 800}}));
  // The order is now Ann 950, Bea 800, Abe 750, Hal 700. The unchanged round in between made no
  // table, so this one has sequence 2, not 3.
  const std::optional<LeagueFile> table = beta_.Make().CurrentTable();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->top[0].money, 950);
  EXPECT_EQ(table->top[2].name, "Abe");
  EXPECT_EQ(table->sequence, 2u);
}

// Writes a signed league file into an inbound under name.
void Drop(const fs::path& inbound, const std::string& name, const std::string& bytes) {
  std::ofstream(inbound / name, std::ios::binary) << bytes;
}

TEST_F(LeagueTest, ForgedFilesChangeNothingAndAreQuarantinedWithTheirReason) {
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 900}}), Local({{"Bea", 800}}));
  const std::string state = ReadAll(hub_.root / "LEAGUE" / "STATE");
  LeagueFile forged;
  forged.league = "QUINTA";
  forged.from = kAlpha;
  forged.bbs_name = "Alpha Base";
  forged.month = kMonth;
  forged.sequence = 9;
  forged.players = 1;
  forged.top = {{"Mallory", 2000000000, "12-05-2026", kAlpha}};
  auto as = [&](auto change) {
    LeagueFile file = forged;
    change(file);
    return FormatLeagueFile(file, kAlphaKey);
  };
  std::string broken = FormatLeagueFile(forged, kAlphaKey);
  broken[broken.find("Mallory")] = 'W';
  struct Case {
    std::string name;
    std::string bytes;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"other-1.100.2.0-s9.fdl", as([](LeagueFile& f) { f.league = "OTHER"; }),
       "of the league OTHER, not QUINTA"},
      {"quinta-1.100.9.0-s9.fdl", as([](LeagueFile& f) {
         f.from = f.top[0].board = {1, 100, 9, 0};
       }),
       "from 1:100/9, not a member"},
      {"quinta-1.100.2.0-s0.fdl", as([](LeagueFile& f) { f.sequence = 0; }),
       "sequence 0, older than 1"},
      {"quinta-1.100.2.0-s9.fdl", broken, "its MAC does not verify with the key of 1:100/2"},
      // Another member speaks for Alpha with its own key.
      {"quinta-1.100.2.0-s12.fdl", FormatLeagueFile(forged, kBetaKey),
       "its MAC does not verify with the key of 1:100/2"},
      {"quinta-1.100.3.5-s9.fdl", FormatLeagueFile(forged, kAlphaKey),
       "named for 1:100/3.5 but from 1:100/2"},
      // The receiver's clock is at 0 here: a day of minutes on is the most a sequence may be.
      {"quinta-1.100.2.0-s1441.fdl", as([](LeagueFile& f) { f.sequence = kSequenceDay + 1; }),
       "sequence 1441 is from the future (more than a day ahead of this board's clock)"},
      {"quinta-1.100.2.0-s14.fdl", as([](LeagueFile& f) {
         f.sequence = 14;
         f.players = 1'000'000'000;
       }),
       "PLAYERS 1000000000 is not a count of 0 to 100000"},
      {"quinta-1.100.2.0-s15.fdl",
       [&] {
         std::string v1 = as([](LeagueFile& f) { f.sequence = 15; });
         v1.replace(0, 19, "QUINTADEAL LEAGUE 1");
         return v1;
       }(),
       "a league file of version 1, unsigned: its sender must upgrade fivedraw and set "
       "LEAGUEKEYS"},
      {"quinta-1.100.2.0-s10.fdl", as([](LeagueFile& f) {
         f.month = 202611;
         f.sequence = 10;
       }),
       "of the month 202611, not the hub's 202612"},
      {"quinta-1.100.2.0-s11.fdl", std::string(1 << 20, 'A'), "larger than 16 KB"},
      {"quinta.fdl", FormatLeagueFile(forged, kAlphaKey), "the name is not a league file's name"},
  };
  for (const Case& c : cases) Drop(hub_.Inbound(), c.name, c.bytes);
  Drop(hub_.Inbound(), "00640002.pkt", "another program's mail");
  hub_.Run(On(hub_, Local({{"Hal", 700}})));

  EXPECT_EQ(ReadAll(hub_.root / "LEAGUE" / "STATE"), state);
  ASSERT_EQ(hub_.log.size(), cases.size());
  for (const Case& c : cases) {
    EXPECT_TRUE(fs::exists(hub_.Bad() / c.name)) << c.name;
    const std::string expected = (hub_.Inbound() / c.name).string() +
                                 " <=- Bad league file: " + c.why + "; moved to " +
                                 (hub_.Bad() / c.name).string();
    EXPECT_NE(std::find(hub_.log.begin(), hub_.log.end(), expected), hub_.log.end()) << expected;
  }
  EXPECT_TRUE(fs::exists(hub_.Inbound() / "00640002.pkt"));

  // A member takes tables from its hub only.
  LeagueFile table = *hub_.Make().CurrentTable();
  table.from = kBeta;
  table.sequence = 50;
  Drop(alpha_.Inbound(), "quinta-1.100.3.5-t50.fdl", FormatLeagueFile(table, kAlphaKey));
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  ASSERT_EQ(alpha_.log.size(), 1u);
  EXPECT_NE(alpha_.log[0].find("from 1:100/3.5, not the hub 1:100/1"), std::string::npos);
}

TEST_F(LeagueTest, AFileTakenBeforeAKillIsRemovedSilently) {
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  Deliver(alpha_);
  const fs::path file = hub_.Inbound() / "quinta-1.100.2.0-s1.fdl";
  const std::string bytes = ReadAll(file);
  hub_.Run(On(hub_, Local({})));
  ASSERT_FALSE(fs::exists(file));
  // A kill after the state was saved and before the file went leaves it in the inbound.
  Drop(hub_.Inbound(), file.filename().string(), bytes);
  // The state already holds Alpha's sequence 1, so the second copy is known as taken: it is
  // deleted, not moved to bad, and neither the log nor the state changes.
  const std::string state = ReadAll(hub_.root / "LEAGUE" / "STATE");
  hub_.Run(On(hub_, Local({})));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(hub_.log.empty());
  EXPECT_EQ(ReadAll(hub_.root / "LEAGUE" / "STATE"), state);
}

TEST_F(LeagueTest, TheHubsNewMonthKeepsLastMonthsWinner) {
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 900}}), Local({{"Bea", 800}}));
  // Beta's month has begun, the hub's not yet: Beta's file waits in the inbound.
  beta_.Run(On(beta_, Local({{"Bob", 10}}, 1, 202701)));
  Deliver(beta_);
  hub_.Run(On(hub_, Local({{"Hal", 700}})));
  EXPECT_TRUE(fs::exists(hub_.Inbound() / "quinta-1.100.3.5-s2.fdl"));
  EXPECT_TRUE(hub_.log.empty());
  // The hub's month changes: last month's top is the winner, Beta's file is taken.
  hub_.Run(On(hub_, Local({}, 0, 202701)));
  EXPECT_FALSE(fs::exists(hub_.Inbound() / "quinta-1.100.3.5-s2.fdl"));
  const std::optional<LeagueFile> table = hub_.Make().CurrentTable();
  ASSERT_TRUE(table && table->last_winner);
  EXPECT_EQ(table->month, 202701);
  EXPECT_EQ(table->last_winner->player.name, "Ann");
  EXPECT_EQ(table->last_winner->bbs_name, "Alpha Base");
  ASSERT_EQ(table->top.size(), 1u);
  EXPECT_EQ(table->top[0].name, "Bob");
  EXPECT_EQ(table->players, 1);
  ASSERT_EQ(hub_.log.size(), 1u);
  EXPECT_NE(hub_.log[0].find("A new month 202701, last month's winner: Ann of Alpha Base"),
            std::string::npos);
  // The winner survives the state's next save.
  hub_.Run(On(hub_, Local({{"Hal", 5}}, 1, 202701)));
  EXPECT_EQ(hub_.Make().CurrentTable()->last_winner->player.name, "Ann");
}

TEST_F(LeagueTest, AMembersLastFileOfTheMonthCountsOnTheNewMonthsFirstDay) {
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 900}}), Local({{"Bea", 800}}));
  // Beta's last standings of December were sent late on the 31st; the hub's January began.
  beta_.Run(On(beta_, Local({{"Bea", 1200}})));
  Deliver(beta_);
  LocalStandings january = On(hub_, Local({}, 0, 202701));
  january.day = 1;
  hub_.Run(january);
  EXPECT_FALSE(fs::exists(hub_.Bad())) << hub_.log.back();
  EXPECT_TRUE(fs::is_empty(hub_.Inbound()));
  ASSERT_EQ(hub_.log.size(), 2u);
  EXPECT_NE(hub_.log[1].find("last month's winner is now Bea of Beta Point"), std::string::npos)
      << hub_.log[1];
  hub_.Run(january);
  std::optional<LeagueFile> table = hub_.Make().CurrentTable();
  ASSERT_TRUE(table && table->last_winner);
  EXPECT_EQ(table->last_winner->player.name, "Bea");
  EXPECT_EQ(table->last_winner->player.money, 1200);
  EXPECT_EQ(table->month, 202701);
  // On the second day a file of December is refused.
  beta_.Run(On(beta_, Local({{"Bea", 1300}})));
  Deliver(beta_);
  january.day = 2;
  hub_.log.clear();
  hub_.Run(january);
  ASSERT_EQ(hub_.log.size(), 1u);
  EXPECT_NE(hub_.log[0].find("of the month 202612, not the hub's 202701"), std::string::npos);
  EXPECT_EQ(hub_.Make().CurrentTable()->last_winner->player.money, 1200);
}

TEST_F(LeagueTest, ABusyLinkIsHandedItsFilesAtTheNextRound) {
  const BsoLink link = LinkFor(alpha_.settings.outbound, 1, kHub);
  // No round has run yet, so the folder is made by hand for the flag to lie in.
  fs::create_directories(link.folder);
  std::ofstream(link.BusyFlag()) << "binkd\n";
  // The standings are written to the spool folder all the same; only naming them in the flow file
  // is put off, and a busy link is not worth a log line.
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  EXPECT_FALSE(fs::exists(link.FlowFile()));
  EXPECT_TRUE(alpha_.log.empty());
  fs::remove(link.BusyFlag());
  // The standings are unchanged, so no second file is made: the one queued now is still s1 from
  // the round before.
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  ASSERT_EQ(QueuedFiles(link).size(), 1u);
  EXPECT_EQ(fs::path(QueuedFiles(link)[0]).filename(), "quinta-1.100.2.0-s1.fdl");
}

TEST_F(LeagueTest, MissingFoldersAreLoggedAndTheRoundGoesOn) {
  alpha_.settings.inbound = (top_ / "nowhere").string();
  // Nobody can create a folder in /proc, not even root, so this fails whichever user runs the
  // tests.
  alpha_.settings.outbound = "/proc/no-outbound";
  // No table has ever arrived, so Run has none to return. The two log lines show that the round
  // went on to the outbound after the inbound failed.
  EXPECT_FALSE(alpha_.Run(On(alpha_, Local({{"Ann", 900}}))));
  ASSERT_EQ(alpha_.log.size(), 2u);
  EXPECT_NE(alpha_.log[0].find("nowhere <=- The league's inbound cannot be read"),
            std::string::npos);
  EXPECT_NE(alpha_.log[1].find("were not queued"), std::string::npos);
  // The standings wait in the spool folder for the outbound to be there.
  EXPECT_FALSE(fs::is_empty(alpha_.root / "LEAGUE" / "OUT" / "1.100.1.0"));
}

TEST_F(LeagueTest, AFullDiskKeepsTheInboundAndSendsNothing) {
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  Deliver(alpha_);
  host::SimulateFullDisk(true);
  hub_.Run(On(hub_, Local({{"Hal", 700}})));
  host::SimulateFullDisk(false);
  ASSERT_EQ(hub_.log.size(), 1u);
  EXPECT_NE(hub_.log[0].find("STATE <=- Disk full, the league's state was not saved"),
            std::string::npos);
  // Alpha's standings wait in the inbound; no table reached the outbound.
  EXPECT_TRUE(fs::exists(hub_.Inbound() / "quinta-1.100.2.0-s1.fdl"));
  EXPECT_TRUE(fs::is_empty(hub_.root / "LEAGUE" / "OUT" / "1.100.2.0"));
  EXPECT_FALSE(fs::exists(LinkFor(hub_.settings.outbound, 1, kAlpha).FlowFile()));
  // With room again the next round takes them.
  hub_.Run(On(hub_, Local({{"Hal", 700}})));
  EXPECT_FALSE(fs::exists(hub_.Inbound() / "quinta-1.100.2.0-s1.fdl"));
  EXPECT_EQ(hub_.Make().CurrentTable()->top[0].name, "Ann");
}

TEST_F(LeagueTest, AKeysFileOthersMayReadStopsTheRound) {
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  Deliver(alpha_);
  ::chmod(hub_.settings.keys_file.c_str(), 0644);
  EXPECT_FALSE(hub_.Run(On(hub_, Local({{"Hal", 700}}))));
  ASSERT_EQ(hub_.log.size(), 1u);
  EXPECT_EQ(hub_.log[0], hub_.settings.keys_file +
                             " <=- The league's keys file (LEAGUEKEYS) may be read or changed by "
                             "its group or others (mode 0644): the keys are secret; chmod 600 "
                             "it, owned by the door's user; no league round");
  EXPECT_TRUE(fs::exists(hub_.Inbound() / "quinta-1.100.2.0-s1.fdl"));
  EXPECT_FALSE(fs::exists(hub_.root / "LEAGUE" / "STATE"));
  // A member with no key for its hub sends nothing.
  WriteKeys(beta_.settings.keys_file, "1:100/9 other\n");
  beta_.Run(On(beta_, Local({{"Bea", 800}})));
  ASSERT_EQ(beta_.log.size(), 1u);
  EXPECT_NE(beta_.log[0].find("No key for the hub 1:100/1 in LEAGUEKEYS"), std::string::npos);
  EXPECT_FALSE(fs::exists(LinkFor(beta_.settings.outbound, 1, kHub).FlowFile()));
}

TEST_F(LeagueTest, TheStateOfTheVersionBeforeSignedFilesStartsAfresh) {
  fs::create_directories(alpha_.root / "LEAGUE");
  std::ofstream(alpha_.root / "LEAGUE" / "STATE")
      << "FIVEDRAW LEAGUE STATE 1\nCOUNTER 9\nMONTH 0\nEND 00000000\n";
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  ASSERT_EQ(alpha_.log.size(), 1u);
  EXPECT_NE(alpha_.log[0].find("STATE <=- The league's state is of the version before signed "
                               "files; the league starts afresh"),
            std::string::npos);
  // The standings go out signed, and the hub takes them.
  Deliver(alpha_);
  hub_.Run(On(hub_, Local({{"Hal", 700}})));
  EXPECT_TRUE(hub_.log.empty()) << hub_.log.front();
  EXPECT_EQ(hub_.Make().CurrentTable()->boards, 2);
}

TEST_F(LeagueTest, AClockThatRanAheadLocksNoOneOut) {
  constexpr std::uint32_t kNow = 3'600'000, kYear = 365 * 24 * 60;
  LocalStandings ahead = On(alpha_, Local({{"Ann", 900}}));
  ahead.least_sequence = kNow + kYear;
  alpha_.Run(ahead);
  Deliver(alpha_);
  LocalStandings hub = On(hub_, Local({{"Hal", 700}}));
  hub.least_sequence = kNow;
  hub_.Run(hub);
  ASSERT_EQ(hub_.log.size(), 1u);
  EXPECT_NE(hub_.log[0].find("sequence " + std::to_string(kNow + kYear) +
                             " is from the future (more than a day ahead of this board's clock)"),
            std::string::npos)
      << hub_.log[0];
  // Alpha's clock is set right: its counter goes back to the clock, and the hub takes it.
  LocalStandings right = On(alpha_, Local({{"Ann", 950}}));
  right.least_sequence = kNow + 5;
  alpha_.Run(right);
  ASSERT_EQ(alpha_.log.size(), 1u);
  EXPECT_NE(alpha_.log[0].find("is more than a day ahead of this board's clock"),
            std::string::npos);
  Deliver(alpha_);
  hub_.log.clear();
  hub.least_sequence = kNow + 6;
  hub_.Run(hub);
  EXPECT_TRUE(hub_.log.empty()) << hub_.log.front();
  EXPECT_EQ(hub_.Make().CurrentTable()->top[0].money, 950);
}

TEST_F(LeagueTest, TheHubsMonthNeverMovesBack) {
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 900}}), Local({{"Bea", 800}}));
  // The hub's clock runs into the next month once: its table of 202701 is for later.
  hub_.Run(On(hub_, Local({{"Hal", 5}}, 1, 202701)));
  Deliver(hub_);
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  EXPECT_TRUE(alpha_.log.empty()) << alpha_.log.front();
  EXPECT_EQ(alpha_.Make().CurrentTable()->month, kMonth);
  EXPECT_FALSE(fs::is_empty(alpha_.Inbound()));
  // The hub's clock is set back: its month stays, no second winner is named.
  const std::string state = ReadAll(hub_.root / "LEAGUE" / "STATE");
  hub_.log.clear();
  hub_.Run(On(hub_, Local({{"Hal", 700}})));
  EXPECT_EQ(ReadAll(hub_.root / "LEAGUE" / "STATE"), state);
  ASSERT_EQ(hub_.log.size(), 1u);
  EXPECT_NE(hub_.log[0].find("The league's month 202701 is ahead of this board's clock (202612)"),
            std::string::npos);
  // When Alpha's month turns, it takes the table that waited.
  alpha_.Run(On(alpha_, Local({{"Ann", 10}}, 1, 202701)));
  EXPECT_EQ(alpha_.Make().CurrentTable()->month, 202701);
  EXPECT_TRUE(fs::is_empty(alpha_.Inbound()));
}

TEST_F(LeagueTest, OnlyRegularFilesAreTakenOrQueued) {
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  const BsoLink to_hub = LinkFor(alpha_.settings.outbound, 1, kHub);
  const std::string sound = QueuedFiles(to_hub).at(0);
  // A link in the inbound to a sound file elsewhere is not taken, and its target stays.
  fs::create_symlink(sound, hub_.Inbound() / fs::path(sound).filename());
  // A name too long for a numbered twin in the bad folder takes a short one.
  const std::string long_name = "quinta-" + std::string(243, 'x') + ".fdl";
  fs::create_directories(hub_.Bad());
  for (const fs::path& place : {hub_.Inbound() / long_name, hub_.Bad() / long_name})
    std::ofstream(place) << "x";
  hub_.Run(On(hub_, Local({{"Hal", 700}})));
  ASSERT_EQ(hub_.log.size(), 2u);
  std::sort(hub_.log.begin(), hub_.log.end());
  EXPECT_NE(hub_.log[0].find("-s1.fdl <=- Bad league file: a symbolic link, not a file the "
                             "mailer received; moved to "),
            std::string::npos)
      << hub_.log[0];
  EXPECT_NE(hub_.log[1].find("; moved to " + (hub_.Bad() / "long-name.fdl").string()),
            std::string::npos)
      << hub_.log[1];
  EXPECT_TRUE(fs::is_empty(hub_.Inbound()));
  EXPECT_TRUE(fs::is_regular_file(sound));
  EXPECT_FALSE(hub_.Make().CurrentTable()->board_list.size() > 1);
  // A link named like a league file in the spool folder is not named in the flow file.
  const fs::path spool = alpha_.root / "LEAGUE" / "OUT" / "1.100.1.0";
  fs::create_symlink("/etc/passwd", spool / "quinta-1.100.2.0-s99.fdl");
  alpha_.log.clear();
  alpha_.Run(On(alpha_, Local({{"Ann", 900}})));
  EXPECT_EQ(QueuedFiles(to_hub), std::vector<std::string>{sound});
  ASSERT_EQ(alpha_.log.size(), 1u);
  EXPECT_NE(alpha_.log[0].find("Not a league file this board wrote; not queued"),
            std::string::npos);
}

TEST_F(LeagueTest, OnlyTheNewestFileWaitsForALinkAndAKilledRoundsFlagIsTakenOver) {
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 900}}), Local({{"Bea", 800}}));
  // Four new tables while no member polls.
  for (int money = 701; money <= 704; ++money) hub_.Run(On(hub_, Local({{"Hal", money}})));
  for (const FtnAddress& member : {kAlpha, kBeta}) {
    const BsoLink link = LinkFor(hub_.settings.outbound, 1, member);
    ASSERT_EQ(QueuedFiles(link).size(), 1u);
    EXPECT_EQ(fs::path(QueuedFiles(link)[0]).filename(), "quinta-1.100.1.0-t5.fdl");
    const fs::path spool =
        hub_.root / "LEAGUE" / "OUT" / (member == kAlpha ? "1.100.2.0" : "1.100.3.5");
    EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()), 1);
  }
  // A round killed while it held a flag: the next round takes the flag over, with nothing to
  // send, so that the mailer's session is not refused.
  const BsoLink link = LinkFor(hub_.settings.outbound, 1, kAlpha);
  std::ofstream(link.BusyFlag()) << "fivedraw 999999999\n";
  hub_.log.clear();
  hub_.Run(On(hub_, Local({{"Hal", 704}})));
  EXPECT_FALSE(fs::exists(link.BusyFlag()));
  ASSERT_EQ(hub_.log.size(), 1u);
  EXPECT_NE(hub_.log[0].find("A busy flag left by a killed league round is taken over"),
            std::string::npos);
}

TEST_F(LeagueTest, TheHubForgetsALinkAndShowsWhenEachLastSent) {
  FullRound(Local({{"Hal", 700}}), Local({{"Ann", 900}}), Local({{"Bea", 800}}));
  League hub = hub_.Make();
  std::vector<League::LinkStatus> links = hub.LinkStatuses();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].link, kAlpha);
  EXPECT_EQ(links[0].sequence, std::optional<std::uint32_t>(1));
  std::string why;
  ASSERT_TRUE(hub.Forget(kAlpha, why)) << why;
  EXPECT_EQ(hub_.log.back(),
            "League QUINTA <=- Forgot 1:100/2's standings of sequence 1, as the "
            "sysop asked");
  EXPECT_FALSE(hub.LinkStatuses()[0].sequence);
  EXPECT_TRUE(hub.LinkStatuses()[1].sequence);
  EXPECT_FALSE(hub.Forget({1, 100, 9, 0}, why));
  EXPECT_EQ(why, "1:100/9 is not a member of the league");
  // The next round's table leaves Alpha out until it sends again.
  hub_.Run(On(hub_, Local({{"Hal", 700}})));
  EXPECT_EQ(hub_.Make().CurrentTable()->boards, 2);
}

TEST(LeagueTableTest, ThreeHundredBoardsFillTheTableWithTheHubsOwnAmongThem) {
  LeagueSettings hub{"QUINTA", kHub, std::nullopt, {}, "", "", "", "Hub House"};
  std::vector<LeagueFile> members;
  for (int k = 1; k <= 300; ++k) {
    LeagueFile member;
    member.from = {1, 200, k, 0};
    member.bbs_name = "Board number " + std::to_string(k) + " of a rather long name here";
    member.players = 3;
    member.top = {{"P" + std::to_string(k), 1000 + k, "12-01-2026", member.from}};
    members.push_back(member);
  }
  LocalStandings own{kMonth, {{"Hal", 5, "12-01-2026", kHub}}, 2, 0};
  const LeagueFile table = CombineTable(hub, own, members, std::nullopt);
  const std::string bytes = FormatLeagueFile(table, kAlphaKey);
  EXPECT_LE(bytes.size(), kMostFileBytes);
  // Filled: one more board's line would not fit.
  EXPECT_GT(bytes.size() + FormatBoardLine({members[0].from, members[0].bbs_name, 1001, 3}).size(),
            kMostFileBytes);
  EXPECT_GE(table.board_list.size(), 190u);
  EXPECT_EQ(table.boards, 301);
  EXPECT_EQ(table.board_list.back().address, kHub);  // the lowest best, still listed
  EXPECT_EQ(table.board_list[0].best, 1300);
  const std::vector<std::string> lines = TableLines(table);
  EXPECT_EQ(lines.back(), std::to_string(table.board_list.size()) + " boards listed, " +
                              std::to_string(301 - table.board_list.size()) +
                              " not: the table holds 16 KB");
}

TEST(LeagueTableTest, AThousandBoardsFitTheSizeLimitAndAllCount) {
  LeagueSettings hub{"QUINTA", kHub, std::nullopt, {}, "", "", "", "Hub"};
  std::vector<LeagueFile> members;
  for (int k = 1; k <= 1000; ++k) {
    LeagueFile member;
    member.from = {1, 200, k, 0};
    member.bbs_name = "Board number " + std::to_string(k) + " of a long name";
    member.players = 3;
    member.top = {{"P" + std::to_string(k), k, "12-01-2026", member.from}};
    members.push_back(member);
  }
  const LeagueFile table = CombineTable(hub, {kMonth, {}, 0}, members, std::nullopt);
  EXPECT_LE(FormatLeagueFile(table, kAlphaKey).size(), kMostFileBytes);
  EXPECT_EQ(table.players, 3000);
  EXPECT_EQ(table.boards, 1000);
  EXPECT_EQ(table.top[0].name, "P1000");
  ASSERT_GT(table.board_list.size(), 50u);
  EXPECT_EQ(table.board_list[0].best, 1000);  // the best boards stay listed
}

TEST(LeagueStateTest, ADamagedStateIsNoState) {
  LeagueState state;
  state.counter = 7;
  state.month = kMonth;
  state.winner = LeagueWinner{202611, {"Cy", 40, "", kAlpha}, "Alpha"};
  const std::string bytes = FormatState(state);
  std::optional<LeagueState> read = ParseState(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->counter, 7u);
  EXPECT_EQ(read->winner, state.winner);
  EXPECT_FALSE(ParseState(bytes.substr(0, bytes.size() - 1)));
  std::string changed = bytes;
  // One digit for another leaves the text well formed, so reading the fields alone would not show
  // the damage.
  changed[changed.find('7')] = '8';
  EXPECT_FALSE(ParseState(changed));
}

TEST(LeagueLineTest, PlacesReadAsOrdinals) {
  // 11, 12 and 13 take th in spite of their last digit, and so does 112, while 21 goes back to st:
  // the last two digits decide.
  const std::pair<int, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},
                                               {4, "4th"},   {11, "11th"}, {12, "12th"},
                                               {13, "13th"}, {21, "21st"}, {112, "112th"}};
  for (auto [place, text] : cases) EXPECT_EQ(Ordinal(place), text);
  LeagueFile table;
  table.players = 1;
  table.boards = 1;
  table.top = {{"Ann", 5, "12-01-2026", kAlpha}};
  // With a count of 1 both nouns are singular.
  EXPECT_EQ(CallerLeagueLine("Q", table, "Ann", kAlpha), "League Q: 1st of 1 player on 1 board");
}

}  // namespace
}  // namespace league
