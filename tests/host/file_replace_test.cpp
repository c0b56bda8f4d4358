// Whole-file replacement beyond the regular case: devices, FIFOs and sockets written in
// place, an in-place rewrite read back whole at every step a kill can leave and a trailer
// that no longer matches its file read as the file stands, leftovers of dead replacements
// removed and a live one's kept, names that reach the same file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/door_error.h"
#include "host/files.h"
#include "support/as_other_user.h"
#include "support/journal_file.h"
#include "support/temp_dir.h"

namespace host {
namespace {

class FileReplaceTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
  mode_t TypeOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::lstat(Path(name).c_str(), &st), 0) << name;
    return st.st_mode & S_IFMT;
  }
  testing_support::TempDir dir;
};

// Reads everything a FIFO or socket receives until its writer closes.
std::string Drain(int fd) {
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  return got;
}

TEST_F(FileReplaceTest, ADeviceFifoOrSocketTakesTheBytesAndStaysWhatItWas) {
  const std::string bulletin(1500, 'b');
  // A null device: made here where the test may (root), else the machine's own.
  std::string null_device = "/dev/null";
  if (::mknod(Path("NULL.DEV").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
    null_device = Path("NULL.DEV");
  EXPECT_EQ(ReplaceFile(null_device, bulletin), ReplaceWay::kDevice);
  struct stat st {};
  ASSERT_EQ(::stat(null_device.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A FIFO with a reader gets the bulletin; without one nothing waits and nothing changes.
  ASSERT_EQ(::mkfifo(Path("BULL.FIFO").c_str(), 0666), 0);
  EXPECT_EQ(ReplaceFile(Path("bull.fifo"), bulletin), ReplaceWay::kNoReader);
  std::string got;
  std::thread reader([&] {
    int fd = ::open(Path("BULL.FIFO").c_str(), O_RDONLY);
    got = Drain(fd);
    ::close(fd);
  });
  ReplaceWay way = ReplaceWay::kNoReader;
  // The reader may not have opened yet: a FIFO nobody reads is left, so try until it has.
  for (int i = 0; i < 500 && way == ReplaceWay::kNoReader; ++i) {
    way = ReplaceFile(Path("BULL.FIFO"), bulletin);
    if (way == ReplaceWay::kNoReader) ::usleep(2000);
  }
  reader.join();
  EXPECT_EQ(way, ReplaceWay::kDevice);
  EXPECT_EQ(got, bulletin);
  EXPECT_EQ(TypeOf("BULL.FIFO"), S_IFIFO);

  // A listening socket gets it over a connection.
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = Path("BULL.SOCK");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::thread server([&] {
    int peer = ::accept(listener, nullptr, nullptr);
    got = Drain(peer);
    ::close(peer);
  });
  EXPECT_EQ(ReplaceFile(socket_path, bulletin), ReplaceWay::kDevice);
  server.join();
  ::close(listener);
  EXPECT_EQ(got, bulletin);
  EXPECT_EQ(TypeOf("BULL.SOCK"), S_IFSOCK);

  // Nothing else appeared beside them, and a folder is still an error.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  std::filesystem::create_directory(Path("FOLDER.BUL"));
  EXPECT_THROW(ReplaceFile(Path("FOLDER.BUL"), bulletin), DoorError);
}

// Runs step in a child process: its exit code, or -1 when it had not ended after seconds
// (it is killed then).
int InChild(const std::function<int()>& step, int seconds) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(step());
  for (int waited = 0; waited < seconds * 100; ++waited) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// A socket that takes no connection (its queue full) or no datagram (its queue full) is an
// error after a short bound, never a wait for good; the socket stays.
TEST_F(FileReplaceTest, ASocketWhoseQueueIsFullIsAnErrorSoon) {
  for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
    SCOPED_TRACE(type == SOCK_STREAM ? "stream" : "datagram");
    const std::string path = Path(type == SOCK_STREAM ? "STREAM.BUL" : "DGRAM.BUL");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int server = ::socket(AF_UNIX, type, 0);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (type == SOCK_STREAM) {
      ASSERT_EQ(::listen(server, 0), 0);
    }
    std::vector<int> clients;
    bool full = false;
    while (!full && clients.size() < 4096) {
      const int fd = ::socket(AF_UNIX, type | SOCK_NONBLOCK, 0);
      clients.push_back(fd);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        full = errno == EAGAIN;
        continue;
      }
      if (type == SOCK_DGRAM)
        while (!full) full = ::send(fd, "x", 1, 0) < 0 && errno == EAGAIN;
    }
    ASSERT_TRUE(full);
    const int code = InChild(
        [&] {
          try {
            ReplaceFile(path, std::string(1500, 'b'));
          } catch (const DoorError& error) {
            return std::string(error.what()).find(path) != std::string::npos ? 0 : 1;
          }
          return 2;
        },
        10);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TypeOf(type == SOCK_STREAM ? "STREAM.BUL" : "DGRAM.BUL"), S_IFSOCK);
    for (int fd : clients) ::close(fd);
    ::close(server);
  }
}

// Records of 52 bytes, as the player file holds them: a name and a filler.
std::string Records(std::initializer_list<const char*> names) {
  std::string bytes;
  for (const char* name : names) {
    std::string record = name;
    record.resize(52, '.');
    bytes += record;
  }
  return bytes;
}

// Writes one record over record k (from 0), as a program that knows no trailer saves one.
std::string Edited(std::string file, std::size_t k, const char* name) {
  file.replace(k * 52, 52, Records({name}));
  return file;
}

// Sorts the whole records in place, keeping a trailing partial record, as a program that
// knows no trailer re-sorts the players.
std::string Sorted(std::string file) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 52 <= file.size(); at += 52) records.push_back(file.substr(at, 52));
  std::sort(records.begin(), records.end());
  for (std::size_t k = 0; k < records.size(); ++k) file.replace(k * 52, 52, records[k]);
  return file;
}

TEST_F(FileReplaceTest, ATrailerIsTakenOnlyWhenEverythingInItMatchesTheFile) {
  using testing_support::EarlierPendingRewrite;
  using testing_support::PendingRewrite;
  const std::string old_bytes = Records({"No One", "No One", "Joe Caller", "Ann Other"});
  const std::string new_bytes =
      Records({"No One", "No One", "Ann Other", "Joe Caller", "New Caller"});
  const std::string shrunk = Records({"No One", "No One", "Ann Other"});
  const std::size_t half = new_bytes.size() / 2;
  struct Case {
    const char* label;
    std::string file;
    std::string meant;  // empty: the file as it stands
  };
  const std::string writing = PendingRewrite(old_bytes, new_bytes, 'W', half);
  const std::string journalled = PendingRewrite(old_bytes, new_bytes, 'W', new_bytes.size());
  const std::string copying = PendingRewrite(old_bytes, new_bytes, 'C', new_bytes.size(), 100);
  const std::string earlier = EarlierPendingRewrite(old_bytes, new_bytes, new_bytes.size());
  std::string bad_sum = journalled;
  bad_sum[bad_sum.size() - 30] ^= 1;
  const Case cases[] = {
      // What a kill leaves: the old bytes or the new ones.
      {"cut off while the journal is written", writing, old_bytes},
      {"cut off once the journal is whole", journalled, new_bytes},
      {"cut off while the journal is copied", copying, new_bytes},
      {"a shrinking file cut off while copied",
       PendingRewrite(old_bytes, shrunk, 'C', shrunk.size(), shrunk.size()), shrunk},
      {"the earlier form with its journal whole", earlier, new_bytes},
      // What another program saved over a pending journal stands as it is.
      {"a record changed at the start", Edited(journalled, 2, "Joe Caller 300"), ""},
      {"a record changed while the journal was written", Edited(writing, 3, "Ann Other 9"), ""},
      {"a record changed in the journal while copied", Edited(copying, 7, "Joe Caller 300"), ""},
      {"the records re-sorted", Sorted(writing), ""},
      {"the earlier form re-sorted", Sorted(EarlierPendingRewrite(old_bytes, new_bytes, half)), ""},
      {"the earlier form with a record changed in its journal", Edited(earlier, 8, "Joe 300"), ""},
      {"a trailer whose own sum is wrong", bad_sum, ""},
      {"a trailer not at the end", journalled + "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.Write("FIVEDRAW.PLY", c.file);
    bool interrupted = true;
    const std::string read = ReadReplacedFile(Path("FIVEDRAW.PLY"), &interrupted);
    const std::string& meant = c.meant.empty() ? c.file : c.meant;
    EXPECT_EQ(read, meant);
    EXPECT_EQ(interrupted, !c.meant.empty());
    EXPECT_EQ(ReadReplacedStart(Path("FIVEDRAW.PLY"), 104), meant.substr(0, 104));
    EXPECT_EQ(dir.Read("FIVEDRAW.PLY"), c.file);  // reading never changes the file
  }
}

// A process id that no process has now: a child that has ended and been waited for.
pid_t DeadPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(FileReplaceTest, LeftoversOfDeadReplacementsGoAndALiveNodesStay) {
  dir.Write("FIVEDRAW.ASC", "old");
  const std::string dead = "FIVEDRAW.ASC.tmp" + std::to_string(DeadPid()) + "-4242";
  dir.Write(dead, "left by a kill");
  // A live node in the middle of its replacement: its process runs and holds the lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t live = ::fork();
  if (live == 0) {
    const std::string own = "FIVEDRAW.ASC.tmp" + std::to_string(::getpid()) + "-77";
    int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ::flock(fd, LOCK_EX);
    char c = 'r';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::string live_temp = "FIVEDRAW.ASC.tmp" + std::to_string(live) + "-77";
  // Names that only look alike are not leftovers of this file.
  dir.Write("FIVEDRAW.ASC.tmpnotes", "kept");
  dir.Write("FIVEDRAW.ANS.tmp" + std::to_string(DeadPid()) + "-1", "another file's");

  EXPECT_EQ(ReplaceFile("FIVEDRAW.ASC", "new"), ReplaceWay::kRenamed);

  EXPECT_EQ(dir.Read("FIVEDRAW.ASC"), "new");
  EXPECT_FALSE(dir.Exists(dead));
  EXPECT_TRUE(dir.Exists(live_temp));
  EXPECT_TRUE(dir.Exists("FIVEDRAW.ASC.tmpnotes"));
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
  // Once that node is gone its temporary is a leftover too.
  ReplaceFile("FIVEDRAW.ASC", "newer");
  EXPECT_FALSE(dir.Exists(live_temp));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(FileReplaceTest, NamesReachTheSameFileThroughCaseLinksAndFolders) {
  std::filesystem::create_directory(Path("node"));
  dir.Write("node/FIVEDRAW.PLY", "players");
  std::filesystem::create_symlink("node/FIVEDRAW.PLY", Path("scores.txt"));
  EXPECT_TRUE(SameFile("node/fivedraw.ply", "NODE/FIVEDRAW.PLY"));
  EXPECT_TRUE(SameFile("scores.txt", "node/FIVEDRAW.PLY"));
  EXPECT_TRUE(SameFile("./node/../node/FIVEDRAW.PLY", Path("node/FIVEDRAW.PLY")));
  // Names that do not exist yet: the same folder and the same name in any case.
  EXPECT_TRUE(SameFile("node/fivedraw.err", "NODE/FIVEDRAW.ERR"));
  EXPECT_FALSE(SameFile("node/FIVEDRAW.ANS", "node/FIVEDRAW.ASC"));
  EXPECT_FALSE(SameFile("FIVEDRAW.PLY", "node/FIVEDRAW.PLY"));
  EXPECT_TRUE(IsDeviceFile("/dev/null"));
  EXPECT_FALSE(IsDeviceFile("scores.txt"));
}

}  // namespace
}  // namespace host
