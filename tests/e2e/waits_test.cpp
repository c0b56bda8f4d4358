// Every wait of the door sees what can end it, in every output mode and while the caller
// holds the output back with XOFF: a hang-up ends the call within moments, and keys taken in
// while the output was held are acted on once it flows again.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"
#include "watcher_process.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";
constexpr const char* kOutputModes[] = {"STANDARD", "COMPACT"};
constexpr const char* kXoff = "\x13";
constexpr const char* kXon = "\x11";

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The caller holds the output and hangs up half a second later: the door ends at once, in
// each output mode. At the title a space and an XOFF come in one write (the title ends and
// the menu is held back); at the menu an XOFF, then I (the instructions are held back).
TEST(Waits, AHangUpWhileTheOutputIsHeldEndsTheCallAtOnceInEveryOutputMode) {
  struct Case {
    const char* name;
    bool at_menu;         // the caller leaves the title first
    std::string holding;  // sent in one write
    std::string then;     // sent after it
  };
  const Case cases[] = {
      {"at the title", false, std::string(" ") + kXoff, ""},
      {"in the instructions", true, kXoff, "I"},
  };
  for (const Case& c : cases) {
    for (const char* output : kOutputModes) {
      SCOPED_TRACE(std::string(c.name) + ", " + output);
      NodeSetup setup;
      setup.output = output;
      Node node(setup);
      DoorProcess door(node.path(), DoorSysCall(node, kCaller));
      door.Start();
      if (c.at_menu) {
        ToMenu(door);
      } else {
        ASSERT_TRUE(door.WaitForCaller("*****", 20)) << door.caller.Text();
      }
      ASSERT_EQ(door.Send(c.holding, 5), c.holding.size());
      EXPECT_EQ(door.Send(c.then, 5), c.then.size());
      door.Pump(0.5);
      const double hung_up = Seconds();
      door.HangUp();
      ASSERT_EQ(door.WaitExit(3.0), 0) << "still running " << Seconds() - hung_up << " s after";
      EXPECT_NE(node.Read("FIVEDRAW.ERR").find(std::string(kCaller) + " Dropped Carrier on "),
                std::string::npos);
      EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);  // saved, at the menu
    }
  }
}

// A headless call in the compact mode at the bet prompt: the caller holds the output, and
// the echo of a key waits in the wait that sends the screen. F7 from a watcher meanwhile is
// taken in; once the caller lets the output go, the chat begins at once.
TEST(Waits, AHotKeyTakenInWhileTheOutputIsHeldIsActedOnWhenItFlows) {
  NodeSetup setup;
  setup.output = "COMPACT";
  Node node(setup);
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  const std::string socket = node.File("FIVEDRAW.N1.SOCK");
  ASSERT_TRUE(door.WaitUntil(
      [&] {
        struct stat found = {};
        return ::lstat(socket.c_str(), &found) == 0;
      },
      10));
  WatcherProcess watcher(node.path());
  ASSERT_TRUE(watcher.WaitFor("your keys are the door's keyboard")) << watcher.screen.Text();
  ASSERT_NO_FATAL_FAILURE(ToBetPrompt(door));

  door.Send(kXoff, 5);
  door.Pump(0.3);
  door.Type("1");  // its echo is held
  door.Pump(0.3);
  watcher.Type("\x1b[18~");  // F7
  for (int i = 0; i < 10; ++i) {
    door.Pump(0.05);
    watcher.Pump(0.05);
  }
  EXPECT_EQ(door.caller_bytes.find("<Chat Mode Engaged>"), std::string::npos);
  door.Send(kXon, 5);
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 5)) << door.caller.Text();
  watcher.Type("\x1b");
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Ended>", 10)) << door.caller.Text();
  door.Pump(0.3);
  door.HangUp();
  ASSERT_EQ(door.WaitExit(10), 0);
}

}  // namespace
}  // namespace e2e
