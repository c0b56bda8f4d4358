// The door's files under hostile conditions, in whole calls: a disk that is full at the
// exit, and a caller whose name from the drop file holds escape sequences.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

bool WriteText(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// A small tmpfs over a folder, in a mount namespace of this test process alone (as root,
// or as the user mapped to root in a user namespace of its own); the folder's files are
// carried over onto it. Unmounted again at the end.
class SmallDisk {
 public:
  // False, with the reason, when this machine lets the test mount nothing.
  bool Mount(const std::string& folder, std::string& why) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      files[entry.path().filename().string()] = ReadFile(entry.path().string());
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        why = std::string("no mount namespace: ") + std::strerror(errno);
        return false;
      }
      WriteText("/proc/self/setgroups", "deny");
      WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("fivedraw-test", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
      why = std::string("no tmpfs: ") + std::strerror(errno);
      return false;
    }
    folder_ = folder;
    for (const auto& [name, bytes] : files) WriteFile(folder + "/" + name, bytes);
    return true;
  }
  // Fills the disk to its last byte.
  void Fill() const {
    int fd = ::open((folder_ + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }
  // Makes room again.
  void Free() const { std::filesystem::remove(folder_ + "/FILLER"); }
  ~SmallDisk() {
    if (!folder_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }

 private:
  std::string folder_;
};

TEST(Files, AFullDiskAtTheExitTellsTheCallerAndStillEndsTheCall) {
  Node node;
  const std::string caller = "Jane Caller";
  // Out of order, so that the save at the exit has a file to write.
  const std::string players = Record("No One", 0, Today()) + Record("No One", 0, Today()) +
                              Record(caller, 250, Today()) + Record("Other Player", 900, Today());
  WriteFile(node.File("FIVEDRAW.PLY"), players);
  // The log and the door's standard error already have a line: what is left of their last
  // block is all a full disk still lets them take.
  WriteFile(node.File("FIVEDRAW.ERR"), "An earlier line\r\n");
  WriteFile(node.File("stderr.txt"), "an earlier line\n");
  DoorOptions options = DoorSysCall(node, caller);
  SmallDisk disk;
  std::string why;
  if (!disk.Mount(node.path(), why)) GTEST_SKIP() << why;
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  disk.Fill();
  door.Type("Q");

  ASSERT_TRUE(door.WaitForCaller("The disk is full: your score could not be saved.", 15))
      << door.caller.Text();
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15));
  door.Type("N");
  ASSERT_TRUE(door.WaitForCaller("Please wait for the BBS to reload . . .", 15))
      << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("Closing the"));
  ASSERT_EQ(door.WaitExit(10), 0);

  EXPECT_EQ(node.Read("FIVEDRAW.PLY"), players);
  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("FIVEDRAW.PLY <=- Disk full, the score was not saved"), std::string::npos)
      << log;
  EXPECT_NE(node.Read("stderr.txt").find("Disk full, the score was not saved"), std::string::npos)
      << node.Read("stderr.txt");
  for (const auto& entry : std::filesystem::directory_iterator(node.path()))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// A call log whose disk takes only a part of the call's line: the part is cut off again and
// the log notes it, so the next call's line begins a line of its own.
TEST(Files, AFullDiskLeavesNoPartOfACallLogLine) {
  Node node;
  WriteFile(node.File("FIVEDRAW.CFG"), node.Read("FIVEDRAW.CFG") + "CALLLOG=CALLS.LOG\r\n");
  // Earlier lines up to 20 bytes short of a whole block: room for a part of a line.
  std::string earlier;
  while (earlier.size() + 14 <= 4096 - 20) earlier += "earlier line\r\n";
  earlier += std::string(4096 - 20 - earlier.size() - 2, 'x') + "\r\n";
  WriteFile(node.File("CALLS.LOG"), earlier);
  WriteFile(node.File("FIVEDRAW.ERR"), "An earlier line\r\n");
  SmallDisk disk;
  std::string why;
  if (!disk.Mount(node.path(), why)) GTEST_SKIP() << why;
  auto call = [&](bool full) {
    DoorProcess door(node.path(), DoorSysCall(node, "Jane Caller"));
    ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
    if (full) disk.Fill();
    door.Type("Q");
    ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15))
        << door.caller.Text();
    door.Type("N");
    ASSERT_EQ(door.WaitExit(15), 0);
  };
  call(true);
  EXPECT_EQ(node.Read("CALLS.LOG"), earlier);
  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("CALLS.LOG <=- The call log was not written ("), std::string::npos) << log;

  disk.Free();
  call(false);
  const std::string after = node.Read("CALLS.LOG");
  ASSERT_GT(after.size(), earlier.size());
  ASSERT_EQ(after.substr(0, earlier.size()), earlier);
  const std::string line = after.substr(earlier.size());
  EXPECT_EQ(line.substr(0, 2), "20") << line;  // the date it came in, at a line's start
  EXPECT_EQ(line.find("\r\n"), line.size() - 2) << line;
}

// One record of NUL bytes (a hole in a sparse file) before the caller's: the call rolls
// nothing over, every player keeps the month's money, the hole stays where it is, and the
// log names its record.
TEST(Files, ARecordOfNulBytesBeforeTheCallersWipesNoMonth) {
  Node node;
  const std::string tops =
      Record("Year Best", 5000, "03-01-2026") + Record("Month Top", 900, "11-30-2026");
  const std::string hole(52, '\0');
  WriteFile(node.File("FIVEDRAW.PLY"), tops + Record("Rich Player", 800, Today()) + hole +
                                           Record("Jane Caller", 250, Today()));
  DoorProcess door(node.path(), DoorSysCall(node, "Jane Caller"));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15));
  door.Type("N");
  ASSERT_EQ(door.WaitExit(15), 0);
  const std::string players = node.Read("FIVEDRAW.PLY");
  EXPECT_EQ(players.substr(0, 2 * 52), tops);
  EXPECT_EQ(StoredMoney(players, "Rich Player"), 800);
  EXPECT_EQ(StoredMoney(players, "Jane Caller"), 250);
  ASSERT_EQ(players.size(), 5u * 52);
  EXPECT_EQ(players.substr(3 * 52, 52), hole);
  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("FIVEDRAW.PLY <=- Record 4 has no date (damaged)"), std::string::npos) << log;
}

// A node folder the door's user may not write, with a player file it may: the whole call
// plays, the player file is its own lock and is rewritten in place, and the log says so.
TEST(Files, AFolderWithoutWriteAccessPlaysUnderTheLockOfThePlayerFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  constexpr uid_t kNobody = 65534;
  Node node;
  const std::string caller = "Jane Caller";
  WriteFile(node.File("FIVEDRAW.PLY"), Record("No One", 0, Today()) + Record("No One", 0, Today()) +
                                           Record("Poor Player", 5, Today()) +
                                           Record("Rich Player", 900, Today()));
  WriteFile(node.File("FIVEDRAW.ERR"), "");
  WriteFile(node.File("FIVEDRAW.ANS"), "last caller's bulletin");
  WriteFile(node.File("FIVEDRAW.ASC"), "last caller's bulletin");
  DoorOptions options = DoorSysCall(node, caller);
  options.uid = kNobody;
  // The board's files may be written (the door opens them so), the folder may not.
  for (const auto& entry : std::filesystem::directory_iterator(node.path()))
    ASSERT_EQ(::chmod(entry.path().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(node.path().c_str(), 0555), 0);
  struct Writable {
    std::string folder;
    ~Writable() { ::chmod(folder.c_str(), 0755); }
  } restore{node.path()};
  DoorProcess door(node.path(), options);
  if (!StartToTitleAsOtherUser(door, node)) return;
  door.Type(" ");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 20)) << door.caller.Text();
  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15))
      << door.caller.Text();
  door.Type("N");
  ASSERT_TRUE(door.WaitForCaller("Please wait for the BBS to reload . . .", 15));
  ASSERT_EQ(door.WaitExit(10), 0);

  const std::string players = node.Read("FIVEDRAW.PLY");
  EXPECT_EQ(players.size(), 5u * 52);
  EXPECT_EQ(StoredMoney(players, caller), 0);
  EXPECT_EQ(players.substr(2 * 52, 11), "Rich Player");  // sorted by money at the exit
  EXPECT_FALSE(node.Exists("FIVEDRAW.PLY.LCK"));
  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find("FIVEDRAW.PLY <=- Rewritten in place"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_FALSE(door.caller.Contains("ERROR"));
  EXPECT_NE(node.Read("FIVEDRAW.ASC").find("Rich Player"), std::string::npos);
}

TEST(Files, ANameWithEscapeSequencesIsStoredShownLoggedAndBulletinedAsText) {
  Node node;
  DoorOptions options;
  options.args = {node.DoorSys("MAL\x1b]0;owned\x07 LORY\x1b[?1049h\x1b[2J", 45, true)};
  const std::string clean = "Mal]0;owned Lory[?1049h[2j";
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.Type("S");
  ASSERT_TRUE(door.WaitForCaller("The Top", 15)) << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains(clean)) << door.caller.Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 15));
  door.HangUp();  // the carrier line names the caller in the log
  ASSERT_EQ(door.WaitExit(5), 0);

  for (const char* sequence : {"\x1b]", "\x07", "\x1b[?1049h"})
    EXPECT_EQ(door.caller_bytes.find(sequence), std::string::npos) << sequence + 1;
  EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), clean), 0);
  const std::string plain = node.Read("FIVEDRAW.ASC");
  const std::string ansi = node.Read("FIVEDRAW.ANS");
  EXPECT_NE(plain.find(clean), std::string::npos);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(ansi.find(clean), std::string::npos);
  EXPECT_EQ(ansi.find("\x1b]"), std::string::npos);
  const std::string log = node.Read("FIVEDRAW.ERR");
  EXPECT_NE(log.find(clean + " Dropped Carrier on "), std::string::npos) << log;
  for (char c : log) {
    if (c == '\r' || c == '\n') continue;
    EXPECT_GE(static_cast<unsigned char>(c), 32) << log;
  }
}

}  // namespace
}  // namespace e2e
