// A node folder the door may not write: the player file is its own lock and is rewritten in
// place. A node killed at random moments of its saves never costs a record, and the next
// call leaves a clean file; neither lock can be taken without the folder or the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "contest/player.h"
#include "host/door_error.h"
#include "host/files.h"
#include "support/as_other_user.h"
#include "support/node_door.h"
#include "support/temp_dir.h"

namespace {

constexpr int kPlayers = 3000;  // 156 KB, the size the fault was seen at
constexpr int kRuns = 40;
constexpr const char* kCaller = "Player 1500";

// A node whose caller is the one player every save moves.
struct Node : testing_support::NodeDoor {
  Node() { kit.session.CallerName() = kCaller; }
};

std::string Record(const std::string& name, std::int32_t money) {
  contest::PlayerRecord r = contest::PlayerRecord::Made(name, "12-22-2026");
  r.SetMoney(money);
  return std::string(reinterpret_cast<const char*>(r.bytes.data()), 52);
}

// The file with the caller at place `at` among the others, ordered by money.
std::string FileWithCallerAt(int at, std::int32_t caller_money) {
  std::string bytes = Record("No One", 0) + Record("No One", 0);
  for (int i = 0, other = 0; i < kPlayers; ++i) {
    if (i == at) {
      bytes += Record(kCaller, caller_money);
      continue;
    }
    char name[32];
    std::snprintf(name, sizeof name, "Player %04d", other < 1500 ? other : other + 1);
    bytes += Record(name, 10 * (kPlayers - other) + 5);
    ++other;
  }
  return bytes;
}

constexpr std::int32_t kRich = 1000000, kPoor = 1;

// A node of the folder's other user: runs step in a child process with the folder as its
// current folder; the child's pid.
template <typename Step>
pid_t StartNode(const std::string& folder, Step step) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(2);
    if (testing_support::RunningAsRoot() && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    int code = 3;
    try {
      code = step();
    } catch (...) {
    }
    ::_exit(code);
  }
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class ReadOnlyFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(folder);
    dir.Write("node/FIVEDRAW.PLY", FileWithCallerAt(1500, 10 * (kPlayers - 1500) + 1));
    dir.Write("node/FIVEDRAW.ERR", "");
    ::chmod((folder + "/FIVEDRAW.PLY").c_str(), 0666);
    ::chmod((folder + "/FIVEDRAW.ERR").c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
  }
  void TearDown() override { ::chmod(folder.c_str(), 0755); }

  testing_support::TempDir dir;
  const std::string folder = dir.path() + "/node";
};

TEST_F(ReadOnlyFolderTest, KillsDuringTheInPlaceRewriteNeverLoseARecord) {
  const std::string start = dir.Read("node/FIVEDRAW.PLY");
  const std::string rich = FileWithCallerAt(0, kRich);
  const std::string poor = FileWithCallerAt(kPlayers - 1, kPoor);
  std::mt19937 random(20261223);
  int interrupted = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // A node saving the caller again and again, rich and poor by turns, until killed.
    pid_t node = StartNode(folder, [] {
      Node door;
      for (int round = 0;; ++round) {
        door.players.LoadPlayer();
        door.players.record.SetMoney(round % 2 == 0 ? kRich : kPoor);
        if (!door.players.SavePlayer()) return 1;
      }
      return 0;
    });
    ::usleep(std::uniform_int_distribution<int>(0, 15000)(random));
    ::kill(node, SIGKILL);
    EXPECT_EQ(Wait(node), 100 + SIGKILL);

    // Every reader sees one whole file: the one before a save or the one after it.
    const std::string raw = dir.Read("node/FIVEDRAW.PLY");
    const std::string meant = host::ReadReplacedFile(folder + "/FIVEDRAW.PLY");
    ASSERT_TRUE(meant == start || meant == rich || meant == poor) << meant.size() << " bytes";
    if (raw != meant) ++interrupted;
    // The next call finds the caller and leaves the file clean.
    pid_t next = StartNode(folder, [] {
      Node door;
      door.players.LoadPlayer();
      return door.players.record.Name() == kCaller ? 0 : 1;
    });
    ASSERT_EQ(Wait(next), 0);
    EXPECT_EQ(dir.Read("node/FIVEDRAW.PLY"), meant);
  }
  RecordProperty("interrupted_runs", interrupted);
  // The kills did land inside rewrites (the test is not only one of finished saves).
  EXPECT_GT(interrupted, 0);
  EXPECT_FALSE(dir.Exists("node/FIVEDRAW.PLY.LCK"));
  // The weaker way is logged once per call, not once per save.
  const std::string log = dir.Read("node/FIVEDRAW.ERR");
  EXPECT_NE(log.find("FIVEDRAW.PLY <=- Rewritten in place"), std::string::npos) << log;
}

TEST_F(ReadOnlyFolderTest, ThePlayerFileIsItsOwnLockWhenNoLockFileCanBeMade) {
  // While this test holds the player file's lock, a node waits; once it lets go, the node
  // plays its call and saves.
  int fd = ::open((folder + "/FIVEDRAW.PLY").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  pid_t node = StartNode(folder, [&] {
    Node door;
    door.players.LoadPlayer();
    door.players.record.SetMoney(kRich);
    const bool saved = door.players.SavePlayer();
    char c = 'd';
    (void)!::write(done[1], &c, 1);
    return saved ? 0 : 1;
  });
  ::close(done[1]);
  pollfd waiting{done[0], POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 300), 0) << "the node did not wait for the lock";
  ::flock(fd, LOCK_UN);
  ::close(fd);
  EXPECT_EQ(Wait(node), 0);
  ::close(done[0]);
  EXPECT_EQ(dir.Read("node/FIVEDRAW.PLY"), FileWithCallerAt(0, kRich));
  EXPECT_FALSE(dir.Exists("node/FIVEDRAW.PLY.LCK"));
}

TEST_F(ReadOnlyFolderTest, NeitherLockRefusesTheCallWithErrorSeventyNamingTheFolder) {
  ::chmod(folder.c_str(), 0755);
  std::filesystem::remove(folder + "/FIVEDRAW.PLY");
  ::chmod(folder.c_str(), 0555);
  pid_t node = StartNode(folder, [] {
    Node door;
    try {
      door.players.LoadPlayer();
    } catch (const host::ProgramExit&) {
      return 0;  // the trap left the door
    }
    return 1;
  });
  EXPECT_EQ(Wait(node), 0);
  const std::string log = dir.Read("node/FIVEDRAW.ERR");
  EXPECT_NE(log.find("ERROR 70"), std::string::npos) << log;
  EXPECT_NE(log.find("the folder " + folder + " may not be written"), std::string::npos) << log;
  EXPECT_FALSE(dir.Exists("node/FIVEDRAW.PLY"));
}

}  // namespace

namespace {

TEST_F(ReadOnlyFolderTest, AFullDiskDuringTheInPlaceRewriteLeavesTheOldFileAlone) {
  const std::string before = dir.Read("node/FIVEDRAW.PLY");
  pid_t node = StartNode(folder, [] {
    Node door;
    door.players.LoadPlayer();
    door.players.record.SetMoney(kRich);
    host::SimulateFullDisk(true);
    return door.players.SavePlayer() ? 1 : 0;
  });
  EXPECT_EQ(Wait(node), 0);
  EXPECT_EQ(dir.Read("node/FIVEDRAW.PLY"), before);
}

}  // namespace
