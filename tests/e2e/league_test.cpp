// A league of three boards on one machine, each with its own node folder and its own
// Debian binkd on a 127.0.0.1 port, a password per link: callers play on each board, the
// members' binkd poll the hub's (binkd -p -P) and `fivedraw --league` runs on each; then
// every board's league bulletin lists the players of all three boards and a caller's exit
// screen shows the caller's place. Forged files dropped into the hub's inbound change
// nothing and land in its bad folder with their reasons logged.

#include "league/league.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "league/league_file.h"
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

// One board of the league: its node folder, its mailer's folders and configuration, and its
// binkd answering on its port.
struct Board {
  std::string address;
  std::string bbs_name;
  int port = 0;
  std::unique_ptr<Node> node;
  pid_t binkd = -1;

  std::string Mail(const std::string& name) const { return node->File("mail/" + name); }
  std::string BinkdConfig() const { return Mail("binkd.conf"); }

  // The mailer's configuration: this board, its links with their passwords.
  void WriteBinkdConfig(const std::vector<std::pair<const Board*, std::string>>& links) const {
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
    WriteFile(BinkdConfig(), text);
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
  int League(const std::string& output, bool show = false) const {
    std::vector<std::string> args = {DoorBinary(), "--league"};
    if (show) args.push_back("--show");
    return RunIn(node->path(), args, output, 30);
  }

  // A call of a player already in the file: to the menu and out again, the exit screen's
  // text kept.
  std::string Call(const std::string& caller) const {
    DoorOptions options;
    options.args = {node->DoorSys(caller, 30, true)};
    DoorProcess door(node->path(), options);
    door.Start();
    ToMenu(door);
    door.Type("Q");
    EXPECT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15))
        << door.caller.Text();
    const std::string exit_screen = door.caller.Text();
    door.Type("N");
    EXPECT_EQ(door.WaitExit(15), 0);
    return exit_screen;
  }
};

class LeagueBoards : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BINKD_PROGRAM)) GTEST_SKIP() << "no binkd (tools/deps.sh installs it)";
    hub_ = MakeBoard("1:100/1", "Hub House");
    alpha_ = MakeBoard("1:100/2", "Alpha Base");
    beta_ = MakeBoard("1:100/3", "Beta Point");
    hub_.WriteBinkdConfig({{&alpha_, "alphaSecret"}, {&beta_, "betaSecret"}});
    alpha_.WriteBinkdConfig({{&hub_, "alphaSecret"}});
    beta_.WriteBinkdConfig({{&hub_, "betaSecret"}});
    Configure(hub_, "LEAGUEMEMBERS=1:100/2, 1:100/3\r\n");
    Configure(alpha_, "LEAGUEHUB=1:100/1\r\n");
    Configure(beta_, "LEAGUEHUB=1:100/1\r\n");
    const std::string today = Today();
    auto players = [&](std::vector<std::pair<std::string, int>> list) {
      std::string bytes = Record("No One", 0, today) + Record("No One", 0, today);
      for (auto& [name, money] : list) bytes += Record(name, money, today);
      return bytes;
    };
    WriteFile(hub_.node->File("FIVEDRAW.PLY"), players({{"Hal Hub", 5000}, {"Hank Hub", 300}}));
    WriteFile(alpha_.node->File("FIVEDRAW.PLY"), players({{"Ann Alpha", 9000}}));
    WriteFile(beta_.node->File("FIVEDRAW.PLY"), players({{"Bea Beta", 7000}, {"Bo Beta", 100}}));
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

  static Board MakeBoard(const std::string& address, const std::string& bbs_name) {
    NodeSetup setup;
    setup.bbs_name = bbs_name;
    Board board{address, bbs_name, TestPort(), std::make_unique<Node>(setup)};
    return board;
  }

  static void Configure(const Board& board, const std::string& more) {
    WriteFile(board.node->File("FIVEDRAW.CFG"),
              board.node->Read("FIVEDRAW.CFG") + "LEAGUE=quinta\r\nLEAGUEADDRESS=" + board.address +
                  "\r\nLEAGUEOUTBOUND=" + board.Mail("outbound") +
                  "\r\nLEAGUEINBOUND=" + board.Mail("inbound") +
                  "\r\nLEAGUEANSI=LEAGUE.ANS\r\nLEAGUEMONO=LEAGUE.ASC\r\n" + more);
  }

  // The mailers meet and every board runs its round.
  void Round() {
    for (Board* member : {&alpha_, &beta_})
      ASSERT_EQ(member->Poll(hub_), 0) << ReadFile(member->Mail("binkd.log"));
    for (Board* board : {&hub_, &alpha_, &beta_})
      ASSERT_EQ(board->League(board->Mail("league.out")), 0) << ReadFile(board->Mail("league.out"));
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
  // The mailers sent every file and deleted it ("^"), each hub's copy once per member.
  EXPECT_TRUE(fs::is_empty(alpha_.node->File("LEAGUE/OUT/1.100.1.0")));
  EXPECT_TRUE(fs::is_empty(hub_.node->File("LEAGUE/OUT/1.100.2.0")));
  EXPECT_TRUE(fs::is_empty(hub_.node->File("LEAGUE/OUT/1.100.3.0")));
  // The files went through the mailers' password-protected sessions only.
  EXPECT_TRUE(fs::is_empty(hub_.Mail("inbound-unsecure")));
  EXPECT_TRUE(fs::is_empty(alpha_.Mail("inbound-unsecure")));

  // The next caller's exit screen shows the league line; the sysop's --show the table.
  EXPECT_NE(beta_.Call("Bea Beta").find("League QUINTA: 2nd of 5 players on 3 boards"),
            std::string::npos);
  EXPECT_NE(alpha_.Call("Ann Alpha").find("League QUINTA: 1st of 5 players on 3 boards"),
            std::string::npos);
  EXPECT_NE(hub_.Call("Hank Hub").find("League QUINTA: 4th of 5 players on 3 boards"),
            std::string::npos);
  ASSERT_EQ(alpha_.League(alpha_.Mail("show.out"), true), 0);
  const std::string shown = ReadFile(alpha_.Mail("show.out"));
  EXPECT_NE(shown.find("Bea Beta"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Hub House"), std::string::npos) << shown;
}

// A league file with a valid checksum, as a forger who knows the format writes one.
std::string Forged(const std::string& league, const std::string& from, std::uint32_t sequence) {
  league::LeagueFile file;
  file.league = league;
  file.from = *league::ParseFtnAddress(from);
  file.bbs_name = "Forged";
  file.month = std::stoi(Today().substr(6, 4) + Today().substr(0, 2));
  file.sequence = sequence;
  file.players = 1;
  file.top = {{"Mallory", 2000000000, Today(), file.from}};
  return league::FormatLeagueFile(file);
}

TEST_F(LeagueBoards, ForgedFilesChangeNothingAndLandInBadWithTheirReasons) {
  alpha_.Call("Ann Alpha");
  Round();
  const std::string state = hub_.node->Read("LEAGUE/STATE");
  const std::string bulletin = hub_.node->Read("LEAGUE.ASC");
  ASSERT_NE(bulletin.find("Ann Alpha"), std::string::npos) << bulletin;
  std::string broken = Forged("QUINTA", "1:100/2", 7);
  broken[broken.find("Mallory")] = 'W';
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {"other-1.100.2.0-s7.fdl", Forged("OTHER", "1:100/2", 7), "of the league OTHER, not QUINTA"},
      {"quinta-1.100.9.0-s7.fdl", Forged("QUINTA", "1:100/9", 7), "from 1:100/9, not a member"},
      {"quinta-1.100.2.0-s5.fdl", Forged("QUINTA", "1:100/2", 5), "sequence 5, older than "},
      {"quinta-1.100.2.0-s7.fdl", broken, "broken checksum"},
      {"quinta-1.100.2.0-s8.fdl", std::string(1 << 20, 'Q'), "larger than 16 KB"},
  };
  for (const Case& c : cases) WriteFile(hub_.Mail("inbound/") + c.name, c.bytes);
  WriteFile(hub_.Mail("inbound/00640002.pkt"), "another program's mail");
  ASSERT_EQ(hub_.League(hub_.Mail("league.out")), 0);

  EXPECT_EQ(hub_.node->Read("LEAGUE/STATE"), state);
  EXPECT_EQ(hub_.node->Read("LEAGUE.ASC"), bulletin);
  EXPECT_TRUE(fs::exists(hub_.Mail("inbound/00640002.pkt")));
  const std::string log = hub_.node->Read("FIVEDRAW.ERR");
  for (const Case& c : cases) {
    EXPECT_TRUE(fs::exists(hub_.Mail("bad/") + c.name)) << c.name;
    EXPECT_FALSE(fs::exists(hub_.Mail("inbound/") + c.name)) << c.name;
    // Sequence numbers start at the minutes since 2020: the older one names the newer.
    const std::string line = hub_.Mail("inbound/") + c.name + " <=- Bad league file: " + c.why;
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A hub's `fivedraw --league` killed at random moments of a round over many members' files:
// after every kill the state holds a whole table (old or new) and the bulletin is whole;
// the round that is let finish takes every file, quarantines none, and lists every board.
TEST(LeagueKill, AKilledRoundLeavesTheTableOldOrNew) {
  constexpr int kMembers = 200;
  Node node;
  std::string members;
  fs::create_directories(node.File("mail/inbound"));
  for (int k = 1; k <= kMembers; ++k) {
    const std::string address = "1:200/" + std::to_string(k);
    members += (k > 1 ? "," : "") + address;
    std::string file = Forged("QUINTA", address, 1);
    WriteFile(node.File("mail/inbound/quinta-1.200." + std::to_string(k) + ".0-s1.fdl"), file);
  }
  WriteFile(node.File("FIVEDRAW.CFG"),
            node.Read("FIVEDRAW.CFG") + "LEAGUE=QUINTA\r\nLEAGUEADDRESS=1:100/1\r\nLEAGUEMEMBERS=" +
                members + "\r\nLEAGUEOUTBOUND=" + node.File("mail/outbound") +
                "\r\nLEAGUEINBOUND=" + node.File("mail/inbound") + "\r\nLEAGUEMONO=LEAGUE.ASC\r\n");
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
}

}  // namespace
}  // namespace e2e
