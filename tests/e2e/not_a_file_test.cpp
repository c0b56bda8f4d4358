// Files the door reads that are no files, or far too long ones, in whole calls: a FIFO
// without a writer, an endless character device and a sparse file of a gigabyte's length as
// FIVEDRAW.CFG, the drop file, FIVEDRAW.PLY and FIVEDRAW.INS. The door neither waits nor
// grows: it refuses the file at once with a log line that names it and what it is, and
// changes nothing. A signal while the door waits for another node's lock ends it too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";

enum class Special { kFifo, kEndlessDevice, kTooLong };

// Puts the special file in place of name in the node folder.
void MakeSpecial(const Node& node, const std::string& name, Special special) {
  const std::string path = node.File(name);
  std::filesystem::remove(path);
  switch (special) {
    case Special::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      break;
    case Special::kEndlessDevice:
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case Special::kTooLong: {
      // Just past the bound: 1 MB for the texts, 64 MB for the player file; sparse.
      const off_t bound = name == "FIVEDRAW.PLY" ? (off_t{64} << 20) : (off_t{1} << 20);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, bound + 52), 0);
      ::close(fd);
      break;
    }
  }
}

struct Case {
  const char* file;
  Special special;
  const char* logged;  // after "reading <file> ("
};

TEST(SpecialFiles, EachIsRefusedAtOnceWithALineThatSaysWhatItIs) {
  const Case cases[] = {
      {"FIVEDRAW.CFG", Special::kFifo, "a FIFO, not a file"},
      {"FIVEDRAW.CFG", Special::kEndlessDevice, "a character device, not a file"},
      {"FIVEDRAW.CFG", Special::kTooLong, "1048628 bytes, more than the 1048576 it may hold"},
      {"DOOR.SYS", Special::kFifo, "a FIFO, not a file"},
      {"DOOR.SYS", Special::kEndlessDevice, "a character device, not a file"},
      {"DOOR.SYS", Special::kTooLong, "1048628 bytes, more than the 1048576 it may hold"},
      {"FIVEDRAW.PLY", Special::kFifo, "a FIFO, not a file"},
      {"FIVEDRAW.PLY", Special::kEndlessDevice, "a character device, not a file"},
      {"FIVEDRAW.PLY", Special::kTooLong, "67108916 bytes, more than the 67108864 it may hold"},
      {"FIVEDRAW.INS", Special::kFifo, "a FIFO, not a file"},
      {"FIVEDRAW.INS", Special::kEndlessDevice, "a character device, not a file"},
      {"FIVEDRAW.INS", Special::kTooLong, "1048628 bytes, more than the 1048576 it may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.logged);
    Node node;
    DoorOptions options = DoorSysCall(node, kCaller);
    MakeSpecial(node, c.file, c.special);
    DoorProcess door(node.path(), options);
    door.Start();
    if (std::string(c.file) == "FIVEDRAW.INS") {
      ASSERT_NO_FATAL_FAILURE(ToMenu(door));
      door.Type("I");
    }
    ASSERT_EQ(door.WaitExit(10), 0) << "the door still runs";
    const std::string log = node.Read("FIVEDRAW.ERR");
    // The drop file as the board named it (a whole path), the door's own files by name.
    EXPECT_NE(log.find(std::string(c.file) + " (" + c.logged + ")"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR 75 (path/file access error) reading "), std::string::npos) << log;
    if (std::string(c.file) == "FIVEDRAW.PLY" && c.special == Special::kTooLong) {
      // Changed in nothing: the caller is not added, the length is what it was.
      EXPECT_EQ(std::filesystem::file_size(node.File(c.file)), (std::uintmax_t{64} << 20) + 52);
    }
  }
}

// fivedraw --check on the same files: a problem named at once, never a wait or a read of
// a gigabyte.
TEST(SpecialFiles, TheCheckNamesEachAsAProblemAtOnce) {
  for (const char* file : {"FIVEDRAW.CFG", "FIVEDRAW.PLY"})
    for (Special special : {Special::kFifo, Special::kEndlessDevice, Special::kTooLong}) {
      SCOPED_TRACE(std::string(file) + " " + std::to_string(static_cast<int>(special)));
      Node node;
      MakeSpecial(node, file, special);
      DoorProcess check(node.path(), [] {
        DoorOptions options;
        options.args = {"--check"};
        return options;
      }());
      check.Start();
      ASSERT_EQ(check.WaitExit(10), 1) << "the check still runs";
      // A player file that is no file is named as such before it is read.
      const std::string said = std::string("PROBLEM ") + file +
                               (std::string(file) == "FIVEDRAW.PLY" && special != Special::kTooLong
                                    ? " <=- Is not a file"
                                    : " <=- Cannot be read");
      EXPECT_NE(check.caller_bytes.find(said), std::string::npos) << check.caller_bytes;
    }
}

// A board's SIGTERM while the door waits for the player file's lock, which another node
// holds: the door ends as a hang-up ends it, with exit code 0, and the file is unchanged.
TEST(SpecialFiles, ASignalWhileTheLockIsHeldElsewhereEndsTheDoor) {
  Node node;
  const std::string players = Record("No One", 0) + Record("No One", 0) + Record(kCaller, 500);
  WriteFile(node.File("FIVEDRAW.PLY"), players);
  const int lock = ::open(node.File("FIVEDRAW.PLY.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  door.Start();
  door.Pump(1.5);  // at the lock by now
  ASSERT_TRUE(door.Running());
  ::kill(door.pid(), SIGTERM);
  const int exit_code = door.WaitExit(10);
  ::close(lock);
  ASSERT_EQ(exit_code, 0) << "the door still waits for the lock";
  EXPECT_EQ(node.Read("FIVEDRAW.PLY"), players);
}

}  // namespace
}  // namespace e2e
