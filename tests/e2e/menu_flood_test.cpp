// A flood of keys that are no choice at the main menu, in standard output: a burst costs
// the caller one redraw of the menu, not one a key, and the screen after it is the one the
// last key of the burst leaves.

#include <gtest/gtest.h>

#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";

struct MenuCall {
  MenuCall() : door(node.path(), DoorSysCall(node, kCaller)) {
    StartToMenu(door);
    door.PumpUntilQuiet(0.5, 5);
  }
  // The bytes the caller gets back for keys sent at once, once the door is quiet again.
  std::size_t BytesFor(const std::string& keys) {
    const std::size_t before = door.caller_bytes.size();
    EXPECT_EQ(door.Send(keys, 10), keys.size());
    door.PumpUntilQuiet(0.5, 20);
    return door.caller_bytes.size() - before;
  }
  Node node;
  DoorProcess door;
};

TEST(MenuFlood, ABurstOfWrongKeysRedrawsTheMenuOnce) {
  MenuCall call;
  const std::size_t one = call.BytesFor("x");
  ASSERT_GT(one, 100u) << "one wrong key redraws the menu";
  const std::string after_one = call.door.caller.Text();
  const std::string burst(1500, 'x');
  const std::size_t flood = call.BytesFor(burst + "z");
  // Each key of the burst redrew the menu before: 1501 times the bytes of one.
  EXPECT_LE(flood, 3 * one) << "one key: " << one << " bytes, the burst: " << flood;
  EXPECT_EQ(call.door.caller.Text(), after_one);
  RecordProperty("one_key_bytes", static_cast<int>(one));
  RecordProperty("burst_bytes", static_cast<int>(flood));
  // A choice at the end of a burst is acted on.
  call.door.Send(std::string(200, 'y') + "S", 10);
  ASSERT_TRUE(call.door.WaitForCaller("Best Score This Year", 15)) << call.door.caller.Text();
  call.door.Type("\r");
  ASSERT_TRUE(call.door.WaitForCaller("Choice -=>", 15));
  QuitFromMenu(call.door);
}

}  // namespace
}  // namespace e2e
