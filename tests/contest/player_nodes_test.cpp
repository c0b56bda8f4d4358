// Several door processes on one player file at once: no record is lost or duplicated,
// whatever the interleaving.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "contest/player.h"
#include "support/node_door.h"
#include "support/temp_dir.h"

namespace {

constexpr int kNodes = 6;
constexpr int kPlayersPerNode = 4;
constexpr int kRounds = 12;

std::string PlayerName(int node, int player) {
  return "Node " + std::to_string(node) + " Player " + std::to_string(player);
}

std::int32_t MoneyOf(int node, int player, int round) {
  return 100000 * node + 1000 * player + round + 1;
}

using Node = testing_support::NodeDoor;

// A playing node: loads and saves its own players round after round; each load must give
// back the money of the node's previous save. Returns the exit code.
int PlayRounds(int node) {
  Node door;
  contest::Players& players = door.players;
  for (int round = 0; round < kRounds; ++round) {
    for (int p = 0; p < kPlayersPerNode; ++p) {
      door.kit.session.CallerName() = PlayerName(node, p);
      players.LoadPlayer();
      const std::int32_t before = round == 0 ? 0 : MoneyOf(node, p, round - 1);
      if (players.record.Money() != before) return 1;
      players.record.SetMoney(MoneyOf(node, p, round));
      players.QuitFlag = 0;
      players.SavePlayer();
    }
  }
  return 0;
}

// A reading node: every snapshot it reads holds each name at most once.
int ReadSnapshots() {
  Node door;
  contest::Players& players = door.players;
  for (int i = 0; i < 200; ++i) {
    std::vector<contest::PlayerRecord> records = players.ReadAll();
    std::set<std::string> names;
    for (std::size_t k = 2; k < records.size(); ++k)
      if (!names.insert(records[k].Name()).second) return 1;
  }
  return 0;
}

template <typename Work>
pid_t Spawn(Work work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 2;
    try {
      code = work();
    } catch (...) {
      code = 3;
    }
    ::_exit(code);
  }
  return pid;
}

TEST(PlayerNodesTest, NodesAtOnceLoseAndDuplicateNoPlayer) {
  testing_support::TempDir dir;
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node)
    children.push_back(Spawn([node] { return PlayRounds(node); }));
  children.push_back(Spawn([] { return ReadSnapshots(); }));
  for (pid_t child : children) {
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "node process " << child;
  }

  const std::string file = dir.Read("FIVEDRAW.PLY");
  EXPECT_EQ(file.size() % 52, 0u);
  Node door;
  contest::Players& players = door.players;
  std::vector<contest::PlayerRecord> records = players.ReadAll();
  ASSERT_EQ(records.size(), 2u + kNodes * kPlayersPerNode);
  std::map<std::string, std::int32_t> money;
  for (std::size_t k = 2; k < records.size(); ++k) {
    EXPECT_TRUE(money.emplace(records[k].Name(), records[k].Money()).second)
        << records[k].Name() << " twice";
    if (k > 2) {
      EXPECT_GE(records[k - 1].Money(), records[k].Money());
    }
  }
  for (int node = 0; node < kNodes; ++node)
    for (int p = 0; p < kPlayersPerNode; ++p)
      EXPECT_EQ(money[PlayerName(node, p)], MoneyOf(node, p, kRounds - 1)) << PlayerName(node, p);
}

}  // namespace
