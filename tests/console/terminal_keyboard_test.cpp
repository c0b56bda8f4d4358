#include "console/terminal_keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace console {
namespace {

using Keys = std::vector<std::string>;

// Built by count and character, since a literal that starts with NUL would convert to an empty
// string. Ext(0x48) is the two bytes 0x00 0x48.
std::string Ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

struct DecodeCase {
  const char* name;
  // A std::string so that input can hold a NUL; that case passes its length of 3, as plain
  // conversion would stop after the "a".
  std::string bytes;
  Keys keys;
};

TEST(KeyDecoder, TerminalInputBecomesPcKeys) {
  const std::string up = Ext(0x48), down = Ext(0x50);
  const DecodeCase cases[] = {
      {"xterm up", "\x1b[A", {up}},
      {"xterm down", "\x1b[B", {down}},
      {"xterm right", "\x1b[C", {Ext(0x4D)}},
      {"xterm left", "\x1b[D", {Ext(0x4B)}},
      {"application up", "\x1bOA", {up}},
      {"ctrl-up", "\x1b[1;5A", {up}},
      {"xterm home", "\x1b[H", {Ext(0x47)}},
      {"xterm end", "\x1b[F", {Ext(0x4F)}},
      {"linux home", "\x1b[1~", {Ext(0x47)}},
      {"linux end", "\x1b[4~", {Ext(0x4F)}},
      {"insert", "\x1b[2~", {Ext(0x52)}},
      {"delete", "\x1b[3~", {Ext(0x53)}},
      {"page up", "\x1b[5~", {Ext(0x49)}},
      {"page down", "\x1b[6~", {Ext(0x51)}},
      {"xterm F1", "\x1bOP", {Ext(0x3B)}},
      {"xterm F4", "\x1bOS", {Ext(0x3E)}},
      {"vt220 F1", "\x1b[11~", {Ext(0x3B)}},
      {"F5", "\x1b[15~", {Ext(0x3F)}},
      {"F6", "\x1b[17~", {Ext(0x40)}},
      {"F7", "\x1b[18~", {pc::kKeyF7}},
      {"F10", "\x1b[21~", {pc::kKeyF10}},
      {"F12", "\x1b[24~", {Ext(0x86)}},
      {"shift-F1", "\x1b[1;2P", {Ext(0x3B)}},
      {"linux F1", "\x1b[[A", {Ext(0x3B)}},
      {"linux F5", "\x1b[[E", {Ext(0x3F)}},
      {"ctrl-F5", "\x1b[15;5~", {Ext(0x3F)}},
      {"ANSI-BBS end", "\x1b[K", {Ext(0x4F)}},
      {"ANSI-BBS page up", "\x1b[V", {Ext(0x49)}},
      {"ANSI-BBS page down", "\x1b[U", {Ext(0x51)}},
      {"ANSI-BBS insert", "\x1b[@", {Ext(0x52)}},
      {"CR", "\r", {"\r"}},
      {"LF", "\n", {"\r"}},
      {"DEL", "\x7f", {"\b"}},
      {"BS", "\b", {"\b"}},
      {"lone ESC", "\x1b", {"\x1b"}},
      {"ESC ESC", "\x1b\x1b", {"\x1b", "\x1b"}},
      {"ESC then a letter", "\x1bx", {"\x1b", "x"}},
      {"Alt-H", "\x1bh", {pc::kKeyAltH}},
      {"Alt-L as CSI u", "\x1b[108;3u", {pc::kKeyAltL}},
      {"keys around a sequence", "a\x1b[Bb", {"a", down, "b"}},
      {"NUL is no key", std::string("a\0b", 3), {"a", "b"}},
      {"unknown sequence", "\x1b[99~q", {"q"}},
      {"terminal reply", "\x1b[?1;2cq", {"q"}},
      {"overlong sequence", "\x1b[" + std::string(40, '1') + "Aq", {"q"}},
      {"control cuts a sequence", "\x1b[1\r", {"\r"}},
      {"UTF-8 letter", "\xC3\xA9", {"\x82"}},
      {"UTF-8 box line", "\xE2\x94\x80", {"\xC4"}},
      {"UTF-8 the code page lacks", "\xE2\x82\xAC!", {"!"}},
      {"broken UTF-8", "\xC3\x41", {"A"}},
      {"stray continuation", "\x80z", {"z"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << c.name;
    // One byte per read, each well within the escape wait of the one before: the same keys.
    KeyDecoder decoder;
    Keys keys;
    double now = 100;
    for (char b : c.bytes) decoder.Feed(std::string_view(&b, 1), now += 0.05, keys);
    decoder.Expire(now + 1, keys);
    EXPECT_EQ(keys, c.keys) << c.name << ", split";
  }
}

TEST(KeyDecoder, Latin1TerminalLettersMapToTheCodePage) {
  // The "a" is spelled \x61 because a hex escape would swallow it as another digit. In UTF-8 mode
  // 0xE9 would instead start a three-byte character.
  EXPECT_EQ(DecodeKeys("\xE9\x61", /*utf8=*/false), (Keys{"\x82", "a"}));
}

TEST(KeyDecoder, EscWaitsForTheRestOfItsSequence) {
  KeyDecoder decoder;
  Keys keys;
  decoder.Feed("\x1b", 10.0, keys);
  decoder.Expire(10.05, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Waiting());
  decoder.Feed("[A", 10.05, keys);  // the rest arrived in time
  EXPECT_EQ(keys, Keys{Ext(0x48)});

  keys.clear();
  decoder.Feed("\x1b", 20.0, keys);
  // The wait counts as over when exactly kEscapeWait has passed.
  decoder.Expire(20.0 + KeyDecoder::kEscapeWait, keys);
  EXPECT_EQ(keys, Keys{"\x1b"});

  // Bytes read after the wait are keys of their own, and so are those of a sequence cut off.
  keys.clear();
  decoder.Feed("\x1b", 30.0, keys);
  // Feed expires the held ESC before it looks at the new bytes, so "[" and "A" arrive with nothing
  // pending and stay plain keys.
  decoder.Feed("[A", 30.5, keys);
  decoder.Feed("\x1b[", 31.0, keys);
  decoder.Expire(31.2, keys);
  EXPECT_EQ(keys, (Keys{"\x1b", "[", "A", "\x1b", "["}));
  EXPECT_FALSE(decoder.Waiting());
}

TEST(TerminalKeyboard, ReadsKeysFromATerminalAndStopsWhenItHangsUp) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);

  TerminalKeyboard keyboard(slave, true);
  EXPECT_EQ(keyboard.WaitFd(), slave);
  EXPECT_FALSE(keyboard.HasKey());
  ASSERT_EQ(write(master, "\x1b[18~x", 6), 6);
  pollfd ready{slave, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 2000), 1);
  EXPECT_TRUE(keyboard.TakeKey(pc::kKeyF7));  // the hot key comes out of the queue
  EXPECT_EQ(keyboard.ReadKey(), "x");

  close(master);
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.WaitFd(), -1);
  close(slave);
}

}  // namespace
}  // namespace console
