// A league of three boards on one machine, each with its own node folder, its own keys file
// and its own Debian binkd on a 127.0.0.1 port, a password and a key per link: callers play
// on each board, the members' binkd poll the hub's (binkd -p -P) and `fivedraw --league`
// runs on each; then every board's league bulletin lists the players of all three boards and
// a caller's exit screen shows the caller's place. What a member's mailer carries that the
// member may not say (for another board, a sequence from the future, counts beyond range)
// changes nothing and lands in the hub's bad folder with its reason logged.

#include "league/league.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "league/league_file.h"
#include "league/outbound.h"
#include "node.h"
#include "test_ports.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

#ifndef BINKD_PROGRAM
#define BINKD_PROGRAM ""
#endif

bool Listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return up;
}

// Runs a program in a folder and waits for it (at most seconds); its exit status, -1 when
// it had to be stopped. Its output goes to output_file.
int RunIn(const std::string& folder, const std::vector<std::string>& args,
          const std::string& output_file, double seconds) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    FILE* out = std::fopen(output_file.c_str(), "a");
    if (out != nullptr) {
      ::dup2(fileno(out), 1);
      ::dup2(fileno(out), 2);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The minutes since 2020 began: what a sequence number counts now.
std::uint32_t MinutesNow() {
  return static_cast<std::uint32_t>((std::time(nullptr) - 1577836800) / 60);
}

int ThisMonth() { return std::stoi(Today().substr(6, 4) + Today().substr(0, 2)); }

// Writes a file only its owner may read (a keys file).
void WriteSecret(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  ::chmod(path.c_str(), 0600);
}

// A league file of one board's standings, signed with key.
std::string Standings(const std::string& from, std::uint32_t sequence, const std::string& key,
                      const std::string& player = "Mallory", std::int32_t money = 2000000000,
                      int players = 1, const std::string& bbs_name = "") {
  league::LeagueFile file;
  file.league = "QUINTA";
  file.from = *league::ParseFtnAddress(from);
  file.bbs_name = bbs_name.empty() ? "Board " + from : bbs_name;
  file.month = ThisMonth();
  file.sequence = sequence;
  file.players = players;
  file.top = {{player, money, Today(), file.from}};
  return league::FormatLeagueFile(file, key);
}

// One board of the league: its node folder, its mailer's folders and configuration, its
// keys file, and its binkd answering on its port.
struct Board {
  std::string address;
  std::string bbs_name;
  int port = 0;
  std::unique_ptr<Node> node;
  pid_t binkd = -1;

  std::string Mail(const std::string& name) const { return node->File("mail/" + name); }
  std::string BinkdConfig() const { return Mail("binkd.conf"); }

  // The mailer's configuration: this board, its links with their passwords.
  void WriteBinkdConfig(const std::vector<std::pair<const Board*, std::string>>& links,
                        const std::string& more = "") const {
    for (const char* folder : {"outbound", "inbound", "inbound-unsecure", "temp"})
      fs::create_directories(Mail(folder));
    std::string text = "domain fidonet " + Mail("outbound") + " 1\n" + "address " + address +
                       "@fidonet\n" + "sysname \"" + bbs_name +
                       "\"\nsysop \"Test Sysop\"\nlocation \"Test\"\n"
                       "nodeinfo 115200,TCP,BINKP\n" +
                       "iport " + std::to_string(port) +
                       "\nbindaddr 127.0.0.1\n"
                       "log " +
                       Mail("binkd.log") +
                       "\nloglevel 6\nconlog 0\ntry 1\n"
                       "inbound " +
                       Mail("inbound") + "\ninbound-nonsecure " + Mail("inbound-unsecure") +
                       "\ntemp-inbound " + Mail("temp") + "\n";
    for (const auto& [link, password] : links)
      text += "node " + link->address + "@fidonet 127.0.0.1:" + std::to_string(link->port) + " " +
              password + "\n";
    WriteFile(BinkdConfig(), text + more);
  }

  void StartBinkd() {
    binkd = ::fork();
    if (binkd == 0) {
      ::setpgid(0, 0);  // a group of its own, with the sessions it forks
      FILE* out = std::fopen(Mail("binkd.out").c_str(), "a");
      if (out != nullptr) {
        ::dup2(fileno(out), 1);
        ::dup2(fileno(out), 2);
      }
      ::execl(BINKD_PROGRAM, BINKD_PROGRAM, "-s", BinkdConfig().c_str(), nullptr);
      ::_exit(127);
    }
  }
  void StopBinkd() {
    if (binkd <= 0) return;
    ::kill(-binkd, SIGTERM);
    ::waitpid(binkd, nullptr, 0);
    ::kill(-binkd, SIGKILL);  // a session it left behind
    binkd = -1;
  }

  // This board's binkd calls the hub once and quits.
  int Poll(const Board& hub) const {
    return RunIn(node->path(), {BINKD_PROGRAM, "-p", "-P", hub.address, BinkdConfig()},
                 Mail("poll.out"), 60);
  }
  int League(const std::string& output, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args = {DoorBinary(), "--league"};
    args.insert(args.end(), more.begin(), more.end());
    return RunIn(node->path(), args, output, 30);
  }

  // A call of a player already in the file: to the menu and out again; the exit screen as
  // the caller's terminal shows it once the door has ended.
  std::string Call(const std::string& caller) const {
    DoorOptions options;
    options.args = {node->DoorSys(caller, 30, true)};
    DoorProcess door(node->path(), options);
    door.Start();
    ToMenu(door);
    door.Type("Q");
    EXPECT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15))
        << door.caller.Text();
    door.Type("N");
    EXPECT_TRUE(door.WaitForCaller("Please wait for the BBS to reload", 15)) << door.caller.Text();
    EXPECT_EQ(door.WaitExit(15), 0);
    return door.caller.Text();
  }
};

class LeagueBoards : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BINKD_PROGRAM)) GTEST_SKIP() << "no binkd (tools/deps.sh installs it)";
    hub_ = MakeBoard("1:100/1", "Hub House");
    alpha_ = MakeBoard("1:100/2", "Alpha Base");
    beta_ = MakeBoard("1:100/3", "Beta Point", "COMPACT");
    hub_.WriteBinkdConfig({{&alpha_, "alphaSecret"}, {&beta_, "betaSecret"}});
    alpha_.WriteBinkdConfig({{&hub_, "alphaSecret"}});
    beta_.WriteBinkdConfig({{&hub_, "betaSecret"}});
    WriteSecret(hub_.Mail("league.keys"), std::string("# the members' keys\n1:100/2 ") + kAlphaKey +
                                              "\n1:100/3 " + kBetaKey + "\n");
    WriteSecret(alpha_.Mail("league.keys"), std::string("1:100/1 ") + kAlphaKey + "\n");
    WriteSecret(beta_.Mail("league.keys"), std::string("1:100/1 ") + kBetaKey + "\n");
    Configure(hub_, "LEAGUEMEMBERS=1:100/2, 1:100/3\r\n");
    Configure(alpha_, "LEAGUEHUB=1:100/1\r\n");
    Configure(beta_, "LEAGUEHUB=1:100/1\r\n");
    WritePlayers(hub_, {{"Hal Hub", 5000}, {"Hank Hub", 300}});
    WritePlayers(alpha_, {{"Ann Alpha", 9000}});
    WritePlayers(beta_, {{"Bea Beta", 7000}, {"Bo Beta", 100}});
    for (Board* board : {&hub_, &alpha_, &beta_}) board->StartBinkd();
    for (int k = 0; k < 250; ++k) {
      if (Listening(hub_.port) && Listening(alpha_.port) && Listening(beta_.port)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(Listening(hub_.port)) << ReadFile(hub_.Mail("binkd.out"));
  }
  void TearDown() override {
    for (Board* board : {&hub_, &alpha_, &beta_}) board->StopBinkd();
  }

  static constexpr const char* kAlphaKey = "alpha-League-Key-7f3a";
  static constexpr const char* kBetaKey = "beta-League-Key-91c2";

  static Board MakeBoard(const std::string& address, const std::string& bbs_name,
                         const std::string& output = "") {
    NodeSetup setup;
    setup.bbs_name = bbs_name;
    setup.output = output;
    Board board{address, bbs_name, TestPort(), std::make_unique<Node>(setup)};
    return board;
  }

  static void Configure(const Board& board, const std::string& more) {
    WriteFile(board.node->File("FIVEDRAW.CFG"),
              board.node->Read("FIVEDRAW.CFG") + "LEAGUE=quinta\r\nLEAGUEADDRESS=" + board.address +
                  "\r\nLEAGUEOUTBOUND=" + board.Mail("outbound") + "\r\nLEAGUEINBOUND=" +
                  board.Mail("inbound") + "\r\nLEAGUEKEYS=" + board.Mail("league.keys") +
                  "\r\nLEAGUEANSI=LEAGUE.ANS\r\nLEAGUEMONO=LEAGUE.ASC\r\n" + more);
  }

  static void WritePlayers(const Board& board, std::vector<std::pair<std::string, int>> list) {
    const std::string today = Today();
    std::string bytes = Record("No One", 0, today) + Record("No One", 0, today);
    for (auto& [name, money] : list) bytes += Record(name, money, today);
    WriteFile(board.node->File("FIVEDRAW.PLY"), bytes);
  }

  // The mailers meet and every board runs its round.
  void Round() {
    for (Board* member : {&alpha_, &beta_})
      ASSERT_EQ(member->Poll(hub_), 0) << ReadFile(member->Mail("binkd.log"));
    for (Board* board : {&hub_, &alpha_, &beta_})
      ASSERT_EQ(board->League(board->Mail("league.out")), 0) << ReadFile(board->Mail("league.out"));
  }

  // Has a member's mailer carry files to the hub at its next poll, as its flow file names
  // them (each is deleted once sent).
  static void HandToMailer(const Board& member,
                           const std::vector<std::pair<std::string, std::string>>& files) {
    fs::create_directories(member.Mail("carried"));
    std::string flow;
    for (const auto& [name, bytes] : files) {
      WriteFile(member.Mail("carried/") + name, bytes);
      flow += "^" + member.Mail("carried/") + name + "\n";
    }
    const league::BsoLink link = league::LinkFor(member.Mail("outbound"), 1, {1, 100, 1, 0});
    fs::create_directories(link.folder);
    WriteFile(link.FlowFile(), flow);
  }

  Board hub_, alpha_, beta_;
};

TEST_F(LeagueBoards, EveryBoardListsThePlayersOfAllThreeAfterTwoRounds) {
  hub_.Call("Hal Hub");
  alpha_.Call("Ann Alpha");
  beta_.Call("Bea Beta");
  Round();
  Round();
  for (Board* board : {&hub_, &alpha_, &beta_}) {
    const std::string bulletin = board->node->Read("LEAGUE.ASC");
    SCOPED_TRACE(board->bbs_name + ":\n" + bulletin);
    EXPECT_NE(bulletin.find("League QUINTA"), std::string::npos);
    EXPECT_NE(bulletin.find("5 players on 3 boards"), std::string::npos);
    // Richest first, each with the name of its board.
    const std::size_t ann = bulletin.find("Ann Alpha"), bea = bulletin.find("Bea Beta"),
                      hal = bulletin.find("Hal Hub");
    ASSERT_TRUE(ann != std::string::npos && bea != std::string::npos && hal != std::string::npos);
    EXPECT_LT(ann, bea);
    EXPECT_LT(bea, hal);
    for (auto [player, bbs] : {std::pair{"Ann Alpha", "Alpha Base"},
                               {"Bea Beta", "Beta Point"},
                               {"Hal Hub", "Hub House"}}) {
      const std::size_t at = bulletin.find(player);
      const std::string line = bulletin.substr(at, bulletin.find("\r\n", at) - at);
      EXPECT_NE(line.find(bbs), std::string::npos) << line;
    }
    EXPECT_NE(board->node->Read("LEAGUE.ANS").find("\x1b["), std::string::npos);
    EXPECT_FALSE(board->node->Exists("FIVEDRAW.ERR")) << board->node->Read("FIVEDRAW.ERR");
  }
  // The mailers sent every file and deleted it ("^"), each of the hub's copies once.
  EXPECT_TRUE(fs::is_empty(alpha_.node->File("LEAGUE/OUT/1.100.1.0")));
  EXPECT_TRUE(fs::is_empty(hub_.node->File("LEAGUE/OUT/1.100.2.0")));
  EXPECT_TRUE(fs::is_empty(hub_.node->File("LEAGUE/OUT/1.100.3.0")));
  // The files went through the mailers' password-protected sessions only.
  EXPECT_TRUE(fs::is_empty(hub_.Mail("inbound-unsecure")));
  EXPECT_TRUE(fs::is_empty(alpha_.Mail("inbound-unsecure")));

  // The next caller's exit screen shows the league line whole once the door has left (Beta
  // draws it in the compact mode); the sysop's --show the table and the links.
  for (auto [board, caller, line] :
       {std::tuple{&beta_, "Bea Beta", "League QUINTA: 2nd of 5 players on 3 boards"},
        {&alpha_, "Ann Alpha", "League QUINTA: 1st of 5 players on 3 boards"},
        {&hub_, "Hank Hub", "League QUINTA: 4th of 5 players on 3 boards"}}) {
    const std::string screen = board->Call(caller);
    EXPECT_NE(screen.find(line), std::string::npos) << screen;
    EXPECT_NE(screen.find("Returning to "), std::string::npos) << screen;
  }
  ASSERT_EQ(alpha_.League(alpha_.Mail("show.out"), {"--show"}), 0);
  const std::string shown = ReadFile(alpha_.Mail("show.out"));
  EXPECT_NE(shown.find("Bea Beta"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Hub House"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Hub (the date of its last table):\n  1:100/1"), std::string::npos) << shown;
  ASSERT_EQ(hub_.League(hub_.Mail("show.out"), {"--show"}), 0);
  const std::string members = ReadFile(hub_.Mail("show.out"));
  EXPECT_NE(members.find("Members (the date of their last standings):\n  1:100/2"),
            std::string::npos)
      << members;
  EXPECT_EQ(members.find("silent"), std::string::npos) << members;
  // The coordinator forgets Beta: logged, and the hub's next table is without it.
  ASSERT_EQ(hub_.League(hub_.Mail("forget.out"), {"--forget", "1:100/3"}), 0)
      << ReadFile(hub_.Mail("forget.out"));
  EXPECT_NE(hub_.node->Read("FIVEDRAW.ERR").find("League QUINTA <=- Forgot 1:100/3's standings"),
            std::string::npos);
  EXPECT_EQ(hub_.League(hub_.Mail("forget.out"), {"--forget", "1:100/9"}), 1);
  EXPECT_NE(ReadFile(hub_.Mail("forget.out")).find("1:100/9 is not a member of the league"),
            std::string::npos);
  ASSERT_EQ(hub_.League(hub_.Mail("league.out")), 0);
  EXPECT_NE(hub_.node->Read("LEAGUE.ASC").find("3 players on 2 boards"), std::string::npos)
      << hub_.node->Read("LEAGUE.ASC");
}

TEST_F(LeagueBoards, AMemberSpeaksOnlyForItselfAndWithinBounds) {
  // The members' standings reach the hub in the second round, its table back in the third.
  Round();
  Round();
  Round();
  const std::string bulletins[] = {hub_.node->Read("LEAGUE.ASC"), alpha_.node->Read("LEAGUE.ASC"),
                                   beta_.node->Read("LEAGUE.ASC")};
  ASSERT_NE(bulletins[0].find("5 players on 3 boards"), std::string::npos) << bulletins[0];
  // Alpha's mailer carries what Alpha signs with its own key: Beta's standings, a sequence
  // a year ahead, a billion players. A link in the hub's inbound names a sound file.
  const std::uint32_t now = MinutesNow();
  const std::uint32_t year = now + 365 * 24 * 60;
  struct Case {
    std::string name;
    std::string bytes;
    std::string why;
  };
  const Case cases[] = {
      {"quinta-1.100.3.0-s" + std::to_string(now + 1) + ".fdl",
       Standings("1:100/3", now + 1, kAlphaKey), "its MAC does not verify with the key of 1:100/3"},
      {"quinta-1.100.2.0-s" + std::to_string(year) + ".fdl", Standings("1:100/2", year, kAlphaKey),
       "sequence " + std::to_string(year) +
           " is from the future (more than a day ahead of this board's clock)"},
      {"quinta-1.100.2.0-s" + std::to_string(now + 2) + ".fdl",
       Standings("1:100/2", now + 2, kAlphaKey, "Ann Alpha", 9000, 1'000'000'000),
       "PLAYERS 1000000000 is not a count of 0 to 100000"},
  };
  std::vector<std::pair<std::string, std::string>> carried;
  for (const Case& c : cases) carried.push_back({c.name, c.bytes});
  HandToMailer(alpha_, carried);
  const std::string elsewhere = alpha_.Mail("sound.fdl");
  WriteFile(elsewhere, Standings("1:100/2", now + 3, kAlphaKey));
  ASSERT_EQ(alpha_.Poll(hub_), 0) << ReadFile(alpha_.Mail("binkd.log"));
  const std::string link_name = "quinta-1.100.2.0-s" + std::to_string(now + 3) + ".fdl";
  fs::create_symlink(elsewhere, hub_.Mail("inbound/") + link_name);
  for (const Case& c : cases) ASSERT_TRUE(fs::exists(hub_.Mail("inbound/") + c.name)) << c.name;
  // A name in UTF-8 reads as UTF-8 in what the round prints.
  WriteFile(hub_.Mail("inbound/quinta-sp\xc3\xa9.fdl"), "QUINTADEAL LEAGUE 2\n");
  Round();
  EXPECT_NE(ReadFile(hub_.Mail("league.out"))
                .find("inbound/quinta-sp\xc3\xa9.fdl <=- Bad league file: the name is not a "
                      "league file's name"),
            std::string::npos)
      << ReadFile(hub_.Mail("league.out"));
  const std::string log = hub_.node->Read("FIVEDRAW.ERR");
  for (const Case& c : cases) {
    EXPECT_TRUE(fs::exists(hub_.Mail("bad/") + c.name)) << c.name;
    const std::string line = hub_.Mail("inbound/") + c.name + " <=- Bad league file: " + c.why;
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_NE(log.find(link_name + " <=- Bad league file: a symbolic link, not a file the mailer "
                                 "received"),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_regular_file(elsewhere));
  EXPECT_TRUE(fs::is_empty(hub_.Mail("inbound")));
  // Every board's standings are kept: the tables are as before.
  EXPECT_EQ(hub_.node->Read("LEAGUE.ASC"), bulletins[0]);
  EXPECT_EQ(alpha_.node->Read("LEAGUE.ASC"), bulletins[1]);
  EXPECT_EQ(beta_.node->Read("LEAGUE.ASC"), bulletins[2]);
  EXPECT_EQ(hub_.node->Read("LEAGUE.ASC").find("Mallory"), std::string::npos);
  // Alpha's next true standings are taken.
  WritePlayers(alpha_, {{"Ann Alpha", 9500}});
  Round();
  Round();
  Round();
  for (Board* board : {&hub_, &alpha_, &beta_})
    EXPECT_NE(board->node->Read("LEAGUE.ASC").find("9500"), std::string::npos)
        << board->node->Read("LEAGUE.ASC");
}

TEST_F(LeagueBoards, AKilledRoundsFlagIsTakenOverAndOneTableWaitsPerLink) {
  Round();
  Round();
  // A round killed while it held the hub's flag for Alpha.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const league::BsoLink to_alpha = league::LinkFor(hub_.Mail("outbound"), 1, {1, 100, 2, 0});
  WriteFile(to_alpha.BusyFlag(), "fivedraw " + std::to_string(gone) + "\n");
  // Four table changes while no member polls.
  for (int money = 5001; money <= 5004; ++money) {
    WritePlayers(hub_, {{"Hal Hub", money}, {"Hank Hub", 300}});
    ASSERT_EQ(hub_.League(hub_.Mail("league.out")), 0);
  }
  EXPECT_FALSE(fs::exists(to_alpha.BusyFlag()));
  for (const char* member : {"1.100.2.0", "1.100.3.0"}) {
    const std::string spool = hub_.node->File(std::string("LEAGUE/OUT/") + member);
    EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()), 1) << member;
  }
  for (const league::FtnAddress& member : {league::FtnAddress{1, 100, 2, 0}, {1, 100, 3, 0}})
    EXPECT_EQ(league::QueuedFiles(league::LinkFor(hub_.Mail("outbound"), 1, member)).size(), 1u);
  EXPECT_NE(hub_.node->Read("FIVEDRAW.ERR")
                .find("A busy flag left by a killed league round is "
                      "taken over"),
            std::string::npos);
  // The members' sessions are not refused: each takes the newest table.
  Round();
  for (Board* member : {&alpha_, &beta_}) {
    EXPECT_NE(member->node->Read("LEAGUE.ASC").find("5004"), std::string::npos)
        << member->node->Read("LEAGUE.ASC");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(member->Mail("inbound")), fs::directory_iterator()),
        0);
  }
}

TEST_F(LeagueBoards, TheHubsExecLineRunsARoundWhenALeagueFileArrives) {
  // The guide's exec line, with this hub's folder and door.
  hub_.StopBinkd();
  hub_.WriteBinkdConfig(
      {{&alpha_, "alphaSecret"}, {&beta_, "betaSecret"}},
      "exec \"cd " + hub_.node->path() + " && " + DoorBinary() + " --league\" *.fdl\n");
  hub_.StartBinkd();
  for (int k = 0; k < 250 && !Listening(hub_.port); ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(alpha_.League(alpha_.Mail("league.out")), 0);
  ASSERT_EQ(alpha_.Poll(hub_), 0) << ReadFile(alpha_.Mail("binkd.log"));
  // No --league on the hub: its binkd ran the round once the session ended (and logs the
  // round's exit code once it is over).
  bool ran = false;
  for (int k = 0; k < 500 && !ran; ++k) {
    const std::string log = ReadFile(hub_.Mail("binkd.log"));
    const std::size_t at = log.find("executing `cd " + hub_.node->path());
    ran = at != std::string::npos && log.find("] rc=0", at) != std::string::npos;
    if (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(ran) << ReadFile(hub_.Mail("binkd.log"));
  std::optional<league::LeagueState> state = league::ParseState(hub_.node->Read("LEAGUE/STATE"));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->members.count({1, 100, 2, 0}), 1u);
  EXPECT_TRUE(fs::is_empty(hub_.Mail("inbound")));
  // binkd had let go of the link: the new table waits in its flow file for Alpha.
  EXPECT_EQ(league::QueuedFiles(league::LinkFor(hub_.Mail("outbound"), 1, {1, 100, 2, 0})).size(),
            1u);
}

// The guide's binkd.conf lines for the hub, as written but for the folders and the port,
// which move into the test's folder: Debian's binkd starts with them and listens.
TEST(LeagueGuide, TheGuidesBinkdLinesStartBinkd) {
  if (!fs::exists(BINKD_PROGRAM)) GTEST_SKIP() << "no binkd (tools/deps.sh installs it)";
  const std::string guide = ReadFile(std::string(FIVEDRAW_SHARE) + "/../docs/SYSOP.md");
  const std::string start = "    # /etc/binkd/binkd.cfg on the hub\n";
  const std::size_t at = guide.find(start);
  ASSERT_NE(at, std::string::npos) << "the guide's hub configuration";
  std::string config;
  for (std::size_t line = at; line < guide.size() && guide.compare(line, 4, "    ") == 0;) {
    const std::size_t end = guide.find('\n', line);
    config += guide.substr(line + 4, end - line - 4) + "\n";
    line = end + 1;
  }
  Node node;
  const std::string root = node.File("ftn");
  auto replace_all = [&](const std::string& from, const std::string& to) {
    for (std::size_t k = config.find(from); k != std::string::npos;
         k = config.find(from, k + to.size()))
      config.replace(k, from.size(), to);
  };
  replace_all("/var/spool/ftn", root + "/spool");
  replace_all("/var/log/binkd", root + "/log");
  const int port = TestPort();
  replace_all("iport 24554", "iport " + std::to_string(port) + "\nbindaddr 127.0.0.1");
  ASSERT_NE(config.find("iport " + std::to_string(port)), std::string::npos) << config;
  for (const char* folder : {"spool/outb", "spool/inb", "spool/inb-unsecure", "log"})
    fs::create_directories(root + "/" + folder);
  WriteFile(root + "/binkd.cfg", config);
  const pid_t binkd = ::fork();
  if (binkd == 0) {
    ::setpgid(0, 0);  // a group of its own, with the sessions it forks
    FILE* out = std::fopen((root + "/binkd.out").c_str(), "a");
    if (out != nullptr) {
      ::dup2(fileno(out), 1);
      ::dup2(fileno(out), 2);
    }
    ::execl(BINKD_PROGRAM, BINKD_PROGRAM, "-s", (root + "/binkd.cfg").c_str(), nullptr);
    ::_exit(127);
  }
  bool up = false;
  for (int k = 0; k < 250 && !up; ++k) {
    up = Listening(port);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int status = 0;
  const bool ended = ::waitpid(binkd, &status, WNOHANG) == binkd;
  if (!ended) {
    ::kill(-binkd, SIGTERM);
    ::waitpid(binkd, nullptr, 0);
  }
  ::kill(-binkd, SIGKILL);  // a session it left behind
  EXPECT_TRUE(up) << config << ReadFile(root + "/binkd.out");
  EXPECT_FALSE(ended) << ReadFile(root + "/binkd.out");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A hub's `fivedraw --league` killed at random moments of a round over 300 members' signed
// files: after every kill the state holds a whole table (old or new) and the bulletin is
// whole; the round that is let finish takes every file, quarantines none, counts every board
// and lists as many as its 16 KB hold, the hub's own among them.
TEST(LeagueKill, AKilledRoundLeavesTheTableOldOrNew) {
  constexpr int kMembers = 300;
  Node node;
  std::string members, keys;
  fs::create_directories(node.File("mail/inbound"));
  const std::uint32_t now = MinutesNow();
  for (int k = 1; k <= kMembers; ++k) {
    const std::string address = "1:200/" + std::to_string(k);
    const std::string key = "key-of-member-" + std::to_string(k);
    members += (k > 1 ? "," : "") + address;
    keys += address + " " + key + "\n";
    WriteFile(node.File("mail/inbound/quinta-1.200." + std::to_string(k) + ".0-s" +
                        std::to_string(now) + ".fdl"),
              Standings(address, now, key, "Player " + std::to_string(k), 1000 + k, 1,
                        "The Bulletin Board System Number " + std::to_string(k)));
  }
  WriteSecret(node.File("league.keys"), keys);
  WriteFile(node.File("FIVEDRAW.CFG"),
            node.Read("FIVEDRAW.CFG") + "LEAGUE=QUINTA\r\nLEAGUEADDRESS=1:100/1\r\nLEAGUEMEMBERS=" +
                members + "\r\nLEAGUEOUTBOUND=" + node.File("mail/outbound") +
                "\r\nLEAGUEINBOUND=" + node.File("mail/inbound") +
                "\r\nLEAGUEKEYS=" + node.File("league.keys") + "\r\nLEAGUEMONO=LEAGUE.ASC\r\n");
  unsigned seed = 12345;
  int killed_in_round = 0;
  for (int attempt = 0; attempt < 25; ++attempt) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(node.path().c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(DoorBinary(), DoorBinary(), "--league", nullptr);
      ::_exit(127);
    }
    seed = seed * 1103515245 + 12345;
    std::this_thread::sleep_for(std::chrono::microseconds(seed % 40000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++killed_in_round;
    if (node.Exists("LEAGUE/STATE")) {
      std::optional<league::LeagueState> state = league::ParseState(node.Read("LEAGUE/STATE"));
      ASSERT_TRUE(state) << "attempt " << attempt;
      ASSERT_TRUE(state->table) << "attempt " << attempt;
      std::string why;
      ASSERT_TRUE(league::ParseLeagueFile(*state->table, why)) << why;
    }
    if (node.Exists("LEAGUE.ASC")) {
      const std::string bulletin = node.Read("LEAGUE.ASC");
      EXPECT_EQ(bulletin.rfind("League QUINTA", 0), 0u) << bulletin;
      EXPECT_EQ(bulletin.substr(bulletin.size() - 2), "\r\n");
    }
  }
  EXPECT_GT(killed_in_round, 0);
  // The last round runs to its end.
  ASSERT_EQ(RunIn(node.path(), {DoorBinary(), "--league"}, node.File("last.out"), 30), 0);
  std::optional<league::LeagueState> state = league::ParseState(node.Read("LEAGUE/STATE"));
  ASSERT_TRUE(state && state->table);
  std::string why;
  const std::optional<league::LeagueFile> table = league::ParseLeagueFile(*state->table, why);
  ASSERT_TRUE(table) << why;
  EXPECT_EQ(table->boards, kMembers);
  EXPECT_EQ(state->members.size(), static_cast<std::size_t>(kMembers));
  for (const auto& entry : fs::directory_iterator(node.File("mail/inbound")))
    ADD_FAILURE() << "left in the inbound: " << entry.path();
  EXPECT_FALSE(fs::exists(node.File("mail/bad"))) << node.Read("FIVEDRAW.ERR");
  // Each member's copy of the table, signed with its key, fills the 16 KB.
  const std::string copy = ReadFile(node.File("LEAGUE/OUT/1.200.7.0/quinta-1.100.1.0-t" +
                                              std::to_string(table->sequence) + ".fdl"));
  EXPECT_TRUE(league::VerifyLeagueMac(copy, "key-of-member-7"));
  EXPECT_FALSE(league::VerifyLeagueMac(copy, "key-of-member-8"));
  EXPECT_LE(copy.size(), league::kMostFileBytes);
  EXPECT_GE(table->board_list.size(), 190u);
  EXPECT_NE(
      std::find_if(table->board_list.begin(), table->board_list.end(),
                   [](const league::LeagueBoard& b) { return b.address.Text() == "1:100/1"; }),
      table->board_list.end());
  ASSERT_EQ(RunIn(node.path(), {DoorBinary(), "--league", "--show"}, node.File("show.out"), 30), 0);
  const std::string shown = ReadFile(node.File("show.out"));
  EXPECT_NE(shown.find(std::to_string(table->board_list.size()) + " boards listed, " +
                       std::to_string(kMembers - static_cast<int>(table->board_list.size()) + 1) +
                       " not: the table holds 16 KB"),
            std::string::npos)
      << shown.substr(shown.find("... and"), 100);
}

}  // namespace
}  // namespace e2e
