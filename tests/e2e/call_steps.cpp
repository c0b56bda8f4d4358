#include "call_steps.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {

DoorOptions DoorSysCall(const Node& node, const std::string& caller) {
  DoorOptions options;
  options.args = {node.DoorSys(caller, 45, true)};
  return options;
}

void ToMenu(DoorProcess& door) {
  ASSERT_TRUE(door.WaitForCaller("*****", 20)) << door.caller.Text();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 20)) << door.caller.Text();
}

void StartToMenu(DoorProcess& door) {
  door.Start();
  ToMenu(door);
}

bool StartToTitleAsOtherUser(DoorProcess& door, const Node& node) {
  door.Start();
  if (door.WaitForCaller("*****", 20)) return true;
  const int code = door.WaitExit(5);
  // GTEST_SKIP and FAIL return from the function they stand in: each in a lambda of its own.
  if (code == 127) {
    [] { GTEST_SKIP() << "the user nobody cannot run " << FIVEDRAW_BINARY; }();
  } else {
    [&] { FAIL() << "exit " << code << ": " << door.caller.Text() << node.Read("stderr.txt"); }();
  }
  return false;
}

void ToBetPrompt(DoorProcess& door) {
  door.Type("B");
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15)) << door.caller.Text();
  door.Type("x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
}

void QuitFromMenu(DoorProcess& door) {
  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 10))
      << door.caller.Text();
  door.Type("N");
  ASSERT_TRUE(door.WaitForCaller("Please wait for the BBS to reload . . .", 10));
  ASSERT_EQ(door.WaitExit(10), 0);
}

void HoldOutputForGoodAtTheBetPrompt(DoorProcess& door) {
  ASSERT_NO_FATAL_FAILURE(ToMenu(door));
  ASSERT_NO_FATAL_FAILURE(ToBetPrompt(door));
  door.Send("\x13", 5);  // XOFF, and never an XON
  door.Pump(0.3);
  door.Type("1");  // its echo is held
  ASSERT_EQ(door.WaitExit(30), 0) << door.caller.Text();
}

long long MoneyLeftShown(const VtermScreen& screen) {
  std::string row = screen.Row(4);
  // The money left stands after the "$$$" label (one byte a column while the text is ASCII).
  std::size_t start = row.find("$$$");
  if (start == std::string::npos) return -1;
  std::string after = row.substr(start + 3);
  std::size_t digit = after.find_first_of("-0123456789");
  if (digit == std::string::npos) return -1;
  return std::stoll(after.substr(digit));
}

}  // namespace e2e
