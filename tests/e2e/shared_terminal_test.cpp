// Two calls whose doors a board started on its own terminal, without a session of their own
// (a board that never calls setsid): the terminal is the sysop's screen of one door, the
// other runs headless; keys typed there reach only the door shown; both answer their callers,
// a hang-up ends its door at once, and the terminal is left in the modes the board had.

#include "shared_terminal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kF10 = "\x1b[21~";

bool Exists(const std::string& path) {
  struct stat found = {};
  return ::lstat(path.c_str(), &found) == 0;
}

TEST(SharedTerminal, OneDoorTakesTheTerminalAndBothAnswerTheirCallers) {
  SharedTerminal board;
  Node first_node;
  Node second_node;
  DoorOptions first_options;
  first_options.args = {first_node.DoorSys("Alice First", 45, true)};
  DoorOptions second_options;
  second_options.args = {second_node.DoorSys("Bruno Second", 45, true)};
  DoorProcess first(first_node.path(), first_options);
  DoorProcess second(second_node.path(), second_options);
  const termios before = board.Modes();
  board.Start({&first, &second});
  ToMenu(first);
  ToMenu(second);

  // Exactly one door's status line is on the terminal; the other door never paints there.
  ASSERT_TRUE(first.WaitUntil(
      [&] {
        return board.screen.Row(24).find("Alice First") != std::string::npos ||
               board.screen.Row(24).find("Bruno Second") != std::string::npos;
      },
      15))
      << board.screen.Text();
  const bool first_shown = board.screen.Row(24).find("Alice First") != std::string::npos;
  DoorProcess& shown = first_shown ? first : second;
  DoorProcess& headless = first_shown ? second : first;
  const Node& shown_node = first_shown ? first_node : second_node;
  const Node& headless_node = first_shown ? second_node : first_node;
  const std::string headless_name = first_shown ? "Bruno Second" : "Alice First";
  shown.Pump(0.5);
  EXPECT_EQ(board.bytes.find(headless_name), std::string::npos) << board.screen.Text();

  // Both remote calls can be watched, the one with a local screen too.
  EXPECT_TRUE(shown.WaitUntil([&] { return Exists(shown_node.File("FIVEDRAW.N1.SOCK")); }, 10));
  EXPECT_TRUE(Exists(headless_node.File("FIVEDRAW.N1.SOCK")));

  // A key typed on the terminal leaves both doors answering their callers.
  board.Type("x");  // no key of the menu: the door shown takes it and ignores it
  shown.Pump(0.5);
  for (DoorProcess* door : {&shown, &headless}) {
    door->Type("B");
    EXPECT_TRUE(door->WaitForCaller("Press Any Key", 10)) << door->caller.Text();
  }

  // The headless door's caller hangs up: that door ends at once, the other plays on.
  const auto hung_up = std::chrono::steady_clock::now();
  headless.HangUp();
  EXPECT_EQ(headless.WaitExit(5), 0);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - hung_up).count();
  EXPECT_LT(took, 5.0);
  shown.Type("x");
  EXPECT_TRUE(shown.WaitForCaller("Insert your bet", 10)) << shown.caller.Text();

  // F10 on the terminal recalls the caller on its status line.
  board.Type(kF10);
  EXPECT_TRUE(shown.WaitForCaller("has requested that you", 10)) << shown.caller.Text();
  EXPECT_EQ(shown.WaitExit(10), 0);

  // The terminal is given back in the modes the board had.
  const termios after = board.Modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

}  // namespace
}  // namespace e2e
