// The sysop's keys of the door kit, pressed at `fivedraw --watch` beside a headless call:
// Up and Down move the caller's minutes, Alt-K turns the caller's keys off and on, Alt-H
// hangs up (the call log says so), Alt-L locks the caller out, whose next call is told so
// and sent back with their money untouched.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"
#include "watcher_process.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";

DoorOptions CallOf(Node& node) {
  DoorOptions options;
  options.args = {node.DoorSys(kCaller, 45, true)};
  return options;
}

bool Exists(const std::string& path) {
  struct stat found = {};
  return ::lstat(path.c_str(), &found) == 0;
}

// The minutes left that row 24 shows after "Time left -=>", or -1000 when none.
int MinutesShown(const WatcherProcess& watcher) {
  const std::string row = watcher.screen.Row(24);
  std::size_t at = row.find("Time left -=>");
  if (at == std::string::npos) return -1000;
  at += 13;
  while (at < row.size() && !std::isdigit(static_cast<unsigned char>(row[at]))) ++at;
  int minutes = 0;
  bool any = false;
  for (; at < row.size() && std::isdigit(static_cast<unsigned char>(row[at])); ++at) {
    minutes = minutes * 10 + (row[at] - '0');
    any = true;
  }
  return any ? minutes : -1000;
}

// Waits until the watcher shows wanted minutes left (or one less: a minute may pass).
bool ShowsMinutes(WatcherProcess& watcher, int wanted) {
  return watcher.WaitUntil(
      [&] {
        const int shown = MinutesShown(watcher);
        return shown == wanted || shown == wanted - 1;
      },
      10);
}

// A headless call at the main menu on node 1, with a call log, and its watcher attached.
struct WatchedCall {
  explicit WatchedCall(Node& node) : door(node.path(), CallOf(node)) {}
  void Start(Node& node) {
    door.Start();
    ToMenu(door);
    ASSERT_TRUE(door.WaitUntil([&] { return Exists(node.File("FIVEDRAW.N1.SOCK")); }, 10));
    watcher = std::make_unique<WatcherProcess>(node.path());
    ASSERT_TRUE(watcher->WaitFor("your keys are the door's keyboard")) << watcher->screen.Text();
  }
  DoorProcess door;
  std::unique_ptr<WatcherProcess> watcher;
};

void AddCallLog(const Node& node) {
  WriteFile(node.File("FIVEDRAW.CFG"), node.Read("FIVEDRAW.CFG") + "CALLLOG=CALLS.LOG\r\n");
}

// The last field of the call log's last line.
std::string LastCallEnd(const Node& node) {
  std::string log = node.Read("CALLS.LOG");
  if (log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) log.resize(log.size() - 2);
  const std::size_t line = log.rfind("\r\n");
  const std::string last = line == std::string::npos ? log : log.substr(line + 2);
  return last.substr(last.rfind('\t') + 1);
}

TEST(SysopKeys, UpDownAndAltKFromTheWatcherThenAltHHangsUp) {
  Node node;
  AddCallLog(node);
  WatchedCall call(node);
  ASSERT_NO_FATAL_FAILURE(call.Start(node));
  DoorProcess& door = call.door;
  WatcherProcess& watcher = *call.watcher;
  ASSERT_TRUE(watcher.WaitUntil([&] { return MinutesShown(watcher) > 20; }, 10))
      << watcher.screen.Text();
  const int minutes = MinutesShown(watcher);

  watcher.Type(kUp);
  EXPECT_TRUE(ShowsMinutes(watcher, minutes + 5)) << watcher.screen.Row(24);
  watcher.Type(kDown);
  watcher.Type(kDown);
  EXPECT_TRUE(ShowsMinutes(watcher, minutes - 5)) << watcher.screen.Row(24);

  // Alt-K as a terminal sends it, ESC and the letter: the caller's choice is dropped.
  watcher.Type("\x1bk");
  ASSERT_TRUE(watcher.WaitFor("KEYS OFF")) << watcher.screen.Row(24);
  door.Type("B");
  door.PumpUntilQuiet(1, 3);
  EXPECT_FALSE(door.caller.Contains("Press Any Key")) << door.caller.Text();
  watcher.Type("\x1bk");
  ASSERT_TRUE(watcher.WaitUntil([&] { return !watcher.screen.Contains("KEYS OFF"); }, 10));
  door.Type("B");
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15)) << door.caller.Text();
  door.Type("x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();

  const std::size_t sent = door.caller_bytes.size();
  watcher.Type("\x1bh");
  ASSERT_EQ(door.WaitExit(10), 0);
  ASSERT_EQ(watcher.WaitExit(10), 0);
  // The line was dropped: not even the closing lines reached the caller.
  EXPECT_EQ(door.caller_bytes.find("Closing the ", sent), std::string::npos);
  EXPECT_EQ(LastCallEnd(node), "sysop hang-up") << node.Read("CALLS.LOG");
  EXPECT_GE(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);  // the money saved
  EXPECT_FALSE(Exists(node.File("FIVEDRAW.BAR")));
}

TEST(SysopKeys, AltLLocksTheCallerOutAndTheNextCallIsSentBack) {
  Node node;
  AddCallLog(node);
  {
    WatchedCall call(node);
    ASSERT_NO_FATAL_FAILURE(call.Start(node));
    // Alt-L in the CSI form of terminals that report modifiers (kitty, foot, xterm).
    call.watcher->Type("\x1b[108;3u");
    ASSERT_EQ(call.door.WaitExit(10), 0);
    ASSERT_EQ(call.watcher->WaitExit(10), 0);
  }
  EXPECT_EQ(node.Read("FIVEDRAW.BAR"), std::string(kCaller) + "\r\n");
  EXPECT_EQ(LastCallEnd(node), "sysop hang-up");
  const std::string players = node.Read("FIVEDRAW.PLY");
  ASSERT_GE(StoredMoney(players, kCaller), 0);
  const std::string log = node.Read("CALLS.LOG");

  // The next call, a key, and back to the board; nothing of the caller's is touched.
  DoorProcess again(node.path(), CallOf(node));
  again.Start();
  ASSERT_TRUE(again.WaitForCaller("You are locked out of Quintadeal by the sysop.", 15))
      << again.caller.Text();
  again.Type("x");
  ASSERT_EQ(again.WaitExit(5), 0);
  EXPECT_TRUE(again.caller.Contains("Returning to")) << again.caller.Text();
  EXPECT_EQ(node.Read("FIVEDRAW.PLY"), players);
  EXPECT_EQ(node.Read("CALLS.LOG"), log);

  // Without a key, back after 10 seconds.
  DoorProcess waited(node.path(), CallOf(node));
  waited.Start();
  ASSERT_TRUE(waited.WaitForCaller("You are locked out of Quintadeal by the sysop.", 15));
  EXPECT_EQ(waited.WaitExit(5), -1);
  EXPECT_EQ(waited.WaitExit(10), 0);
  EXPECT_EQ(node.Read("FIVEDRAW.PLY"), players);
}

}  // namespace
}  // namespace e2e
