// The bulletins in whole calls where the board's files are hostile: a socket whose queue of
// connections is full, a node folder the door may not write (with no bulletins in it yet,
// and with bulletins a kill cuts off while they are rewritten in place, the kill placed at
// every step of the rewrite by tracing the door's system calls).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr uid_t kNobody = 65534;

// Players out of order, so that the save at the exit has something to write.
std::string UnsortedPlayers(const std::string& caller) {
  return Record("No One", 0) + Record("No One", 0) + Record(caller, 250) +
         Record("Rich Player", 900);
}

// The node folder the door's user (nobody) may not write, its files it may; writable again
// at the end of the test.
struct ReadOnlyFolder {
  explicit ReadOnlyFolder(const std::string& path) : folder(path) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      ::chmod(entry.path().c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
  }
  ~ReadOnlyFolder() { ::chmod(folder.c_str(), 0755); }
  std::string folder;
};

TEST(Bulletins, ASocketWhoseQueueIsFullIsSkippedAndTheCallEnds) {
  Node node;
  const std::string caller = "Jane Caller";
  // A listener that never accepts, its queue filled by connections that wait.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = node.File("FIVEDRAW.ASC");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> waiting;
  bool full = false;
  while (!full && waiting.size() < 64) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      waiting.push_back(fd);
      continue;
    }
    full = errno == EAGAIN;
    ::close(fd);
  }
  ASSERT_TRUE(full);

  DoorProcess door(node.path(), DoorSysCall(node, caller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  QuitFromMenu(door);  // the closing lines and exit code 0

  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("FIVEDRAW.ASC <=- The bulletin was not written (connect "), std::string::npos)
      << log;
  EXPECT_NE(node.Read("FIVEDRAW.ANS").find(caller), std::string::npos);
  EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), caller), 0);
  for (int fd : waiting) ::close(fd);
  ::close(listener);
}

TEST(Bulletins, AFolderWithoutWriteAccessOrBulletinsStillEndsTheCallWithTheMoneySaved) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  Node node;
  const std::string caller = "Jane Caller";
  WriteFile(node.File("FIVEDRAW.PLY"), UnsortedPlayers(caller));
  DoorOptions options = DoorSysCall(node, caller);
  options.uid = kNobody;
  ReadOnlyFolder read_only(node.path());
  DoorProcess door(node.path(), options);
  if (!StartToTitleAsOtherUser(door, node)) return;
  ToMenu(door);
  QuitFromMenu(door);
  EXPECT_TRUE(door.caller.Contains("Closing the")) << door.caller.Text();

  const std::string players = node.Read("FIVEDRAW.PLY");
  EXPECT_EQ(players.substr(2 * 52, 11), "Rich Player");  // saved and sorted, in place
  EXPECT_EQ(StoredMoney(players, caller), 250);
  EXPECT_FALSE(node.Exists("FIVEDRAW.ASC"));
  EXPECT_FALSE(node.Exists("FIVEDRAW.ANS"));
  // FIVEDRAW.ERR cannot be made there: standard error names each bulletin and why.
  const std::string said = node.Read("stderr.txt");
  for (const char* name : {"FIVEDRAW.ASC", "FIVEDRAW.ANS"}) {
    const std::size_t line = said.find(std::string(name) + " <=- The bulletin was not written (");
    ASSERT_NE(line, std::string::npos) << said;
    EXPECT_NE(said.find("Permission denied", line), std::string::npos) << said;
  }
  EXPECT_EQ(said.find("Error "), std::string::npos) << said;
}

// Whether every byte is one a text bulletin holds: CP437 glyphs, ESC, CR and LF.
bool IsText(const std::string& bytes) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 && b != '\r' && b != '\n' && b != 27) return false;
  }
  return true;
}

// Whether descriptor fd of process pid is open on a bulletin.
bool OnABulletin(pid_t pid, std::uint64_t fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(pid),
                static_cast<unsigned long long>(fd));
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string path(target, static_cast<std::size_t>(n));
  return path.ends_with("/FIVEDRAW.ASC") || path.ends_with("/FIVEDRAW.ANS");
}

// Traces the door from a child process of ours and kills it (SIGKILL) as it enters its
// step-th write, flush or cut of a bulletin, so that every moment of a rewrite can be met
// without timing a kill. Returns the tracer's pid once it is attached; the tracer exits 0
// when it killed the door.
pid_t KillAtBulletinStep(pid_t door, int step) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    if (::ptrace(PTRACE_SEIZE, door, nullptr, PTRACE_O_TRACESYSGOOD) != 0 ||
        ::ptrace(PTRACE_INTERRUPT, door, nullptr, nullptr) != 0)
      ::_exit(2);
    (void)!::write(ready[1], "r", 1);
    int seen = 0;
    for (;;) {
      int status = 0;
      if (::waitpid(door, &status, __WALL) != door) ::_exit(3);
      if (WIFEXITED(status) || WIFSIGNALED(status)) ::_exit(seen >= step ? 0 : 4);
      int deliver = 0;
      if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, door, sizeof info, &info) > 0 &&
            info.op == PTRACE_SYSCALL_INFO_ENTRY) {
          const auto nr = static_cast<long>(info.entry.nr);
          const bool step_call = nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_fdatasync ||
                                 nr == SYS_fsync || nr == SYS_ftruncate;
          if (step_call && OnABulletin(door, info.entry.args[0]) && ++seen == step)
            ::kill(door, SIGKILL);
        }
      } else if (status >> 16 == 0) {
        deliver = WSTOPSIG(status);  // a signal for the door: passed on
      }
      ::ptrace(PTRACE_SYSCALL, door, nullptr, deliver);
    }
  }
  ::close(ready[1]);
  char c;
  const bool attached = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  if (!attached && tracer > 0) ::waitpid(tracer, nullptr, 0);
  return attached ? tracer : -1;
}

// The exit code of a child that has ended, or -1 while it runs.
int ExitOf(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, WNOHANG) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A node folder the door may not write, with bulletins that are longer than the new ones:
// a door killed at any moment of a bulletin's rewrite in place leaves at worst the new
// text over the start of the old one, never a NUL or a binary byte.
TEST(Bulletins, AKillDuringABulletinsInPlaceRewriteLeavesOnlyText) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  Node node;
  const std::string caller = "Jane Caller";
  WriteFile(node.File("FIVEDRAW.PLY"), UnsortedPlayers(caller));
  WriteFile(node.File("FIVEDRAW.ERR"), "");
  std::string old_text;
  for (int i = 0; i < 60; ++i)
    old_text += "The bulletin of an earlier door, line " + std::to_string(i) + "\r\n";
  WriteFile(node.File("FIVEDRAW.ASC"), old_text);
  WriteFile(node.File("FIVEDRAW.ANS"), old_text);
  DoorOptions options = DoorSysCall(node, caller);
  options.uid = kNobody;
  ReadOnlyFolder read_only(node.path());

  int mixed = 0, steps_met = 0;
  bool finished = false;
  for (int step = 1; step <= 20 && !finished; ++step) {
    SCOPED_TRACE("killed at bulletin step " + std::to_string(step));
    DoorProcess door(node.path(), options);
    if (!StartToTitleAsOtherUser(door, node)) return;
    ToMenu(door);
    const pid_t tracer = KillAtBulletinStep(door.pid(), step);
    if (tracer < 0) GTEST_SKIP() << "this machine lets the test trace no process";
    door.Type("Q");
    int traced = -1;
    ASSERT_TRUE(door.WaitUntil(
        [&] {
          traced = ExitOf(tracer);
          return traced >= 0 || door.caller.Contains("Would you like to see the scores");
        },
        20));
    if (traced < 0) {
      // Past the last step: both bulletins are written whole.
      ::kill(tracer, SIGKILL);
      ::waitpid(tracer, nullptr, 0);
      finished = true;
      door.Type("N");
      ASSERT_EQ(door.WaitExit(10), 0);
    } else {
      ASSERT_EQ(traced, 0);
      EXPECT_EQ(door.WaitExit(5), 128 + SIGKILL);
      ++steps_met;
    }
    for (const char* name : {"FIVEDRAW.ASC", "FIVEDRAW.ANS"}) {
      const std::string bytes = node.Read(name);
      EXPECT_TRUE(IsText(bytes)) << name << " holds bytes of no text";
      EXPECT_EQ(bytes.find("FIVEDRAW"), std::string::npos) << name << " holds a trailer";
      const bool has_old = bytes.find("The bulletin of an earlier door") != std::string::npos;
      if (has_old && bytes != old_text) ++mixed;
      if (finished) {
        EXPECT_NE(bytes.find(caller), std::string::npos) << name;
        EXPECT_FALSE(has_old) << name;
      }
    }
  }
  EXPECT_TRUE(finished);
  RecordProperty("kill_points", steps_met);
  RecordProperty("half_rewritten", mixed);
  // Some kills met a bulletin half rewritten (the test is not only one of whole ones).
  EXPECT_GT(mixed, 0);
}

}  // namespace
}  // namespace e2e
