// Callers with UTF-8 terminals: the door translates its CP437 to UTF-8 and back on the
// caller's line (CHARSET=UTF8), or asks the terminal which one it speaks (CHARSET=AUTO).
// The caller's side is libvterm decoding UTF-8 as xterm or PuTTY do, without the CP437
// mapping of an ANSI-BBS terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "call_steps.h"
#include "door_process.h"
#include "node.h"

namespace e2e {
namespace {

constexpr const char* kCaller = "Jane Caller";

void ExpectScreensAgree(DoorProcess& door, const std::string& step) {
  door.Pump(0.15);
  for (int row = 1; row <= 23; ++row)
    EXPECT_EQ(door.caller.Row(row), door.local.Row(row)) << "row " << row << " after " << step;
}

bool ContainsAny(const VtermScreen& screen, std::initializer_list<const char*> texts) {
  for (const char* text : texts)
    if (screen.Contains(text)) return true;
  return false;
}

TEST(Charset, Utf8CallerSeesSuitsBoxesAndStarsWithBothScreensAgreeing) {
  NodeSetup setup;
  setup.charset = "UTF8";
  Node node(setup);
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  options.caller_terminal = VtermScreen::Input::kUtf8;
  DoorProcess door(node.path(), options);
  door.Start();

  ASSERT_TRUE(door.WaitForCaller("*****", 20)) << door.caller.Text();
  door.Pump(1.0);  // the star field: *, ., + and the PC's °, ∙ and ·
  EXPECT_TRUE(ContainsAny(door.caller, {"°", "∙", "·"})) << door.caller.Text();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 20)) << door.caller.Text();
  ExpectScreensAgree(door, "main menu");
  EXPECT_TRUE(door.local.Contains("<UTF-8>")) << door.local.Text();

  door.Type("B");
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15)) << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("┌")) << door.caller.Text();
  ExpectScreensAgree(door, "odds panel");
  door.Type("x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
  // Typed one byte at a time: a sequence cut short by a digit, one cut short by Enter and a
  // character CP437 lacks are dropped; the Enter still ends the line, and the bet is 10.
  door.Type(
      "1\xC3"
      "0\xE2\x82\xAC\xE2\x94");
  door.Pump(0.2);
  EXPECT_NE(door.caller.Row(4).find("BET  10"), std::string::npos) << door.caller.Text();
  EXPECT_NE(door.caller.Row(4).find("$$$  90"), std::string::npos) << door.caller.Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15)) << door.caller.Text();
  door.Pump(0.3);
  EXPECT_TRUE(ContainsAny(door.caller, {"♥", "♦", "♣", "♠"})) << door.caller.Text();
  ExpectScreensAgree(door, "deal");
  // Not one glyph byte reached the caller raw: no suit as a control, no lone high byte.
  for (char c : std::string("\x03\x04\x05\x06\xDA\xC4"))
    EXPECT_EQ(door.caller_bytes.find(c), std::string::npos) << static_cast<int>(c);

  door.Type("D");
  door.Pump(0.5);
  ExpectScreensAgree(door, "draw");
  door.Type("S");
  ASSERT_TRUE(door.WaitForCaller("QUIT", 15)) << door.caller.Text();
  door.Pump(0.3);
  ExpectScreensAgree(door, "settle");
  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15));
  door.Type("Y");
  ASSERT_TRUE(door.WaitForCaller("The Top", 15)) << door.caller.Text();
  ExpectScreensAgree(door, "scores at the exit");
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Please wait for the BBS to reload . . .", 15));
  ASSERT_EQ(door.WaitExit(10), 0);
  EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
}

struct AutoCase {
  const char* name;
  std::string key;     // CHARSET in FIVEDRAW.CFG
  std::string option;  // --charset, which wins over it; empty for none
  VtermScreen::Input terminal;
  bool answers;
  const char* label;      // on the sysop's status line
  std::string box_bytes;  // how the top left corner of a box reaches the caller
  std::string erase;      // what blanks out the probe: the columns it moved the cursor
};

class AutoCharset : public testing::TestWithParam<AutoCase> {};

TEST_P(AutoCharset, AsksTheTerminalBeforeTheFirstScreen) {
  const AutoCase& c = GetParam();
  NodeSetup setup;
  setup.charset = c.key;
  Node node(setup);
  DoorOptions options;
  if (!c.option.empty()) options.args.push_back("--charset=" + c.option);
  options.args.push_back(node.DoorSys(kCaller, 45, true));
  options.sysop_terminal = true;
  options.caller_terminal = c.terminal;
  options.caller_answers = c.answers;
  DoorProcess door(node.path(), options);
  door.Start();
  ASSERT_TRUE(door.WaitForCaller("*****", 20)) << door.caller.Text();
  const std::size_t request = door.caller_bytes.find("\x1b[6n");
  EXPECT_EQ(request, door.caller_bytes.find('\r') + 7);
  EXPECT_EQ(door.caller_bytes.find(c.erase, request), request + 4);
  door.Type(" ");
  ASSERT_TRUE(door.WaitForCaller("Choice -=>", 20)) << door.caller.Text();
  EXPECT_TRUE(door.local.Contains(c.label)) << door.local.Text();
  ExpectScreensAgree(door, "main menu");
  door.Type("B");
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15)) << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("┌")) << door.caller.Text();
  EXPECT_NE(door.caller_bytes.find(c.box_bytes), std::string::npos);
  ExpectScreensAgree(door, "odds panel");
  door.Type("x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15));
  door.Type("Q");
  ASSERT_TRUE(door.WaitForCaller("Would you like to see the scores <y/N>?", 15))
      << door.caller.Text();
  door.Type("N");
  ASSERT_EQ(door.WaitExit(10), 0);
  EXPECT_FALSE(node.Exists("FIVEDRAW.ERR")) << node.Read("FIVEDRAW.ERR");
}

INSTANTIATE_TEST_SUITE_P(
    Charset, AutoCharset,
    testing::Values(AutoCase{"Utf8Terminal", "AUTO", "", VtermScreen::Input::kUtf8, true, "<UTF-8>",
                             "┌", "\r  \r"},
                    AutoCase{"Cp437Terminal", "auto", "", VtermScreen::Input::kCp437, true,
                             "<CP437>", "\xDA", "\r      \r"},
                    AutoCase{"SilentTerminalByTheOption", "UTF8", "auto",
                             VtermScreen::Input::kCp437, false, "<CP437>", "\xDA", "\r      \r"}),
    [](const testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

// The sample FIVEDRAW.CFG as a new sysop copies it: the first call from a UTF-8 terminal
// that answers the probe gets its frames and suits in UTF-8.
TEST(Charset, TheSampleConfigurationGivesAUtf8TerminalUtf8Frames) {
  Node node;
  std::filesystem::copy_file(std::string(FIVEDRAW_SHARE) + "/FIVEDRAW.CFG",
                             node.File("FIVEDRAW.CFG"),
                             std::filesystem::copy_options::overwrite_existing);
  DoorOptions options = DoorSysCall(node, kCaller);
  options.caller_terminal = VtermScreen::Input::kUtf8;
  options.caller_answers = true;
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  door.Type("B");
  ASSERT_TRUE(door.WaitForCaller("Press Any Key", 15)) << door.caller.Text();
  EXPECT_TRUE(door.caller.Contains("┌")) << door.caller.Text();
  door.Type("x");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
  door.Type("10\r");
  ASSERT_TRUE(door.WaitForCaller("HOLD", 15)) << door.caller.Text();
  door.Pump(0.3);
  EXPECT_TRUE(ContainsAny(door.caller, {"♥", "♦", "♣", "♠"})) << door.caller.Text();
  for (char c : std::string("\x03\x04\x05\x06\xDA\xC4"))
    EXPECT_EQ(door.caller_bytes.find(c), std::string::npos) << static_cast<int>(c);
}

// True when text holds only whole UTF-8 characters.
bool WholeUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// A UTF-8 caller through the table and a chat's repaint of it (the largest screens the door
// sends): every write the door makes is at most 4,095 bytes and ends on a whole character,
// as a board that decodes each read of its pty needs.
TEST(Charset, EveryWriteToAUtf8CallerIsShortAndWhole) {
  NodeSetup setup;
  setup.charset = "UTF8";
  Node node(setup);
  DoorOptions options = DoorSysCall(node, kCaller);
  options.sysop_terminal = true;
  options.caller_terminal = VtermScreen::Input::kUtf8;
  options.caller_packets = true;
  DoorProcess door(node.path(), options);
  ASSERT_NO_FATAL_FAILURE(StartToMenu(door));
  ASSERT_NO_FATAL_FAILURE(ToBetPrompt(door));
  door.PumpUntilQuiet(0.3, 3);
  door.SysopType("\x1b[18~");  // F7
  ASSERT_TRUE(door.WaitForCaller("<Chat Mode Engaged>", 10)) << door.caller.Text();
  door.SysopType("\x1b");
  ASSERT_TRUE(door.WaitForCaller("to continue", 10)) << door.caller.Text();
  door.Type("\r");
  ASSERT_TRUE(door.WaitForCaller("Insert your bet", 15)) << door.caller.Text();
  door.PumpUntilQuiet(0.3, 3);
  std::size_t largest = 0;
  for (std::size_t i = 0; i < door.caller_writes.size(); ++i) {
    const std::string& write = door.caller_writes[i];
    largest = std::max(largest, write.size());
    EXPECT_LE(write.size(), 4095u) << "write " << i;
    EXPECT_TRUE(WholeUtf8(write)) << "write " << i << " of " << write.size() << " bytes";
  }
  // The repaint alone is more than one write holds.
  EXPECT_GT(largest, 4000u);
}

TEST(Charset, AHangUpDuringTheProbeEndsTheCallAsAnywhereElse) {
  NodeSetup setup;
  setup.charset = "AUTO";
  Node node(setup);
  DoorProcess door(node.path(), DoorSysCall(node, kCaller));
  door.Start();
  ASSERT_TRUE(door.WaitForCallerBytes("\x1b[6n", 20));
  door.HangUp();
  ASSERT_EQ(door.WaitExit(30), 0);
  EXPECT_NE(node.Read("FIVEDRAW.ERR").find(std::string(kCaller) + " Dropped Carrier on "),
            std::string::npos)
      << node.Read("FIVEDRAW.ERR");
  EXPECT_EQ(StoredMoney(node.Read("FIVEDRAW.PLY"), kCaller), 0);
}

}  // namespace
}  // namespace e2e
