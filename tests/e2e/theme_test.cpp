// Callers whose terminals have a theme of their own (default colours apart from the palette's
// white and black, as xterm.js, VTE and most of today's terminals have): a whole call played
// in both output modes side by side, the same keys to both doors. After every step, every
// cell of the compact caller's screen carries the colours the standard bytes give the same
// local cell, the terminal's defaults included, and each caller's cursor is hidden and shown
// as the sysop's is.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";
// xterm.js's default theme.
constexpr std::uint32_t kThemeForeground = 0xD3D7CF;
constexpr std::uint32_t kThemeBackground = 0x2E3436;

struct ThemedCall {
  explicit ThemedCall(const char* output) : node(Setup(output)), door(node.path(), Options()) {
    door.caller.SetDefaultColours(kThemeForeground, kThemeBackground);
    door.Start();
  }
  static NodeSetup Setup(const char* output) {
    NodeSetup setup;
    setup.output = output;
    return setup;
  }
  DoorOptions Options() const {
    DoorOptions options = DoorSysCall(node, kCaller);
    options.sysop_terminal = true;
    return options;
  }
  Node node;
  DoorProcess door;
};

// A caller's look with the brightness of a blinking cell left out: the standard bytes give
// a blinking cell the brightness of the print before it, which for the stars of the title
// depends on where they fell ("fg9 blink" and "fg1 blink" are one look).
std::string BlinkFolded(std::string look) {
  if (look.size() < 6 || look.compare(look.size() - 6, 6, " blink") != 0) return look;
  const std::size_t fg = look.find(" fg");
  if (fg == std::string::npos) return look;
  std::size_t end = fg + 3;
  while (end < look.size() && look[end] != ' ') ++end;
  std::string colour = look.substr(fg + 3, end - fg - 3);
  if (colour == "D+") colour = "D";
  if (colour.size() <= 2 && std::isdigit(static_cast<unsigned char>(colour[0]))) {
    const int index = std::stoi(colour);
    if (index >= 8 && index < 16) colour = std::to_string(index - 8);
  }
  return look.substr(0, fg + 3) + colour + look.substr(end);
}

// The standard caller's look of every local look on the screen now (BlinkFolded); a local
// look the standard bytes show in two ways even so is left out.
std::map<std::string, std::string> StandardLooks(const DoorProcess& standard) {
  std::map<std::string, std::string> looks;
  std::map<std::string, bool> twofold;
  for (int row = 1; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column) {
      const std::string local = standard.local.LookAt(row, column);
      const std::string shown = BlinkFolded(standard.caller.LookAt(row, column));
      auto [at, added] = looks.emplace(local, shown);
      if (!added && at->second != shown) twofold[local] = true;
    }
  for (const auto& [local, ignored] : twofold) looks.erase(local);
  return looks;
}

void ExpectSameColours(DoorProcess& standard, DoorProcess& compact, const std::string& step) {
  standard.Pump(0.15);
  compact.Pump(0.15);
  for (DoorProcess* door : {&standard, &compact})
    EXPECT_EQ(door->caller.CursorVisible(), door->local.CursorVisible()) << "after " << step;
  const std::map<std::string, std::string> looks = StandardLooks(standard);
  int compared = 0;
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(compact.caller.Row(row), compact.local.Row(row))
        << "row " << row << " after " << step;
    for (int column = 1; column <= 80; ++column) {
      auto at = looks.find(compact.local.LookAt(row, column));
      if (at == looks.end()) continue;  // nothing on the standard screen looks like it now
      ++compared;
      EXPECT_EQ(BlinkFolded(compact.caller.LookAt(row, column)), at->second)
          << "cell " << row << "," << column << " after " << step;
    }
  }
  // Only the cards and the stars (dealt and placed at random) may differ between the calls.
  EXPECT_GT(compared, 23 * 80 * 9 / 10) << step;
}

TEST(ThemedCaller, EveryCellOfACompactCallCarriesTheStandardColours) {
  ThemedCall standard("STANDARD");
  ThemedCall compact("COMPACT");
  struct Step {
    const char* keys;
    const char* shown;  // the text that ends the step; empty: a short while
    const char* name;
  } steps[] = {
      {"", "*****", "title"},
      {" ", "Choice -=>", "main menu"},
      {"I", "to continue", "instructions page"},
      {"E\r", "Watch for future Kestrelwood Releases", "closing banner"},
      {"", "Choice -=>", "menu after the instructions"},
      {"S", "Best Score This Year", "top scores"},
      {"\r", "Choice -=>", "menu after the scores"},
      {"B", "Press Any Key", "odds panel"},
      {"x", "Insert your bet", "bet prompt"},
      {"10\r", "HOLD", "deal"},
      {"13", "DROP", "toggles"},
      {"D", "", "draw"},
      {"S", "QUIT", "settle"},
      {"Q", "Would you like to see the scores <y/N>?", "the exit's question"},
      {"Y", "The Top", "scores at the exit"},
  };
  for (const Step& step : steps) {
    for (ThemedCall* call : {&standard, &compact}) {
      DoorProcess& door = call->door;
      if (*step.keys) door.Type(step.keys);
      if (*step.shown) {
        ASSERT_TRUE(door.WaitForCaller(step.shown, 20)) << step.name << "\n" << door.caller.Text();
      }
      door.Pump(0.3);
    }
    ExpectSameColours(standard.door, compact.door, step.name);
  }
  // The closing lines: the same text on both callers' screens, in the same colours (the
  // sysop's terminal is given back by now).
  for (ThemedCall* call : {&standard, &compact}) {
    DoorProcess& door = call->door;
    door.Type("\r");
    ASSERT_TRUE(door.WaitForCaller("Please wait for the BBS to reload . . .", 20));
    ASSERT_EQ(door.WaitExit(10), 0);
    EXPECT_TRUE(door.caller.CursorVisible());  // the board gets its cursor back
  }
  for (int row = 1; row <= 23; ++row)
    for (int column = 1; column <= 80; ++column)
      EXPECT_EQ(compact.door.caller.LookAt(row, column), standard.door.caller.LookAt(row, column))
          << "cell " << row << "," << column << " after the closing lines";
}

}  // namespace
}  // namespace e2e
