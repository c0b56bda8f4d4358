// A caller on the board's telnet socket who sends raw telnet of its own making: the door
// acts only on what it agreed to.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";

// A DOOR32.SYS for a telnet call on the descriptor handle.
std::string TelnetDoor32(const Node& node, int handle) {
  const std::string lines[] = {
      "2", std::to_string(handle), "38400", "Test Board 1.0", "1", kCaller, "jc", "100", "45", "1",
      "1"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFile(node.File("DOOR32.SYS"), text);
  return node.File("DOOR32.SYS");
}

// IAC SB COMPRESS2 IAC SE starts compression only where both sides agreed to it; the door
// never did, so the bytes after it are the caller's keys as they stand (here not a
// compressed stream at all), and the call goes on.
TEST(TelnetCaller, ACompressionStartNeverAgreedChangesNothing) {
  Node node;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  DoorOptions options;
  options.inherited_fd = pair[1];
  options.caller_end = pair[0];
  options.args = {TelnetDoor32(node, pair[1])};
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitForCaller("*****", 20)) << door.caller.Text();
  const std::string compress_start = "\xFF\xFA\x56\xFF\xF0";
  const std::string after = compress_start + "\x8b\x01\x9c\x02\xfe\x7f\x05\x06\xc3";
  ASSERT_EQ(door.Send(after, 5), after.size());
  door.Pump(0.5);
  ASSERT_EQ(door.WaitExit(0), -1) << "the door ended: " << node.Read("FIVEDRAW.ERR");
  door.Type(" ");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 20)) << door.caller.Text();
  QuitFromMenu(door);
  EXPECT_EQ(node.Read("FIVEDRAW.ERR").find("Dropped Carrier"), std::string::npos)
      << node.Read("FIVEDRAW.ERR");
}

}  // namespace
}  // namespace e2e
