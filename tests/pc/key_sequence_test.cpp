#include "pc/key_sequence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pc {
namespace {

using Keys = std::vector<SequenceKey>;

// The parser's results, written as the table below writes them. The PC keys are spelled in
// raw codes here, so that a wrong name for a scan code in the parser shows.
SequenceKey Byte(unsigned char b) { return {SequenceKey::Kind::kByte, b, {}}; }
SequenceKey Ext(int scan) {
  return {SequenceKey::Kind::kSequence, 0, std::string(1, '\0') + static_cast<char>(scan)};
}
SequenceKey Char(char c) { return {SequenceKey::Kind::kSequence, 0, std::string(1, c)}; }
const SequenceKey kNoKey{SequenceKey::Kind::kSequence, 0, {}};

std::string Show(const Keys& keys) {
  std::string text;
  char hex[4];
  for (const SequenceKey& key : keys) {
    if (!text.empty()) text += ", ";
    if (key.kind == SequenceKey::Kind::kByte) {
      std::snprintf(hex, sizeof hex, "%02x", key.byte);
      text += std::string("byte ") + hex;
    } else if (key.pc_key.empty()) {
      text += "no key";
    } else {
      text += "key";
      for (unsigned char c : key.pc_key) {
        std::snprintf(hex, sizeof hex, " %02x", c);
        text += hex;
      }
    }
  }
  return text;
}

struct SequenceCase {
  const char* name;
  std::string bytes;
  Keys keys;
};

const std::string kFourteen(14, '1');  // the most parameter bytes a sequence may hold

// Every sequence the parser knows, and what it makes of the ones it does not.
const SequenceCase kCases[] = {
    // CSI cursor and editing keys: ESC [ final, any parameters (modifiers) ignored.
    {"CSI up", "\x1b[A", {Ext(0x48)}},
    {"CSI down", "\x1b[B", {Ext(0x50)}},
    {"CSI right", "\x1b[C", {Ext(0x4D)}},
    {"CSI left", "\x1b[D", {Ext(0x4B)}},
    {"CSI home", "\x1b[H", {Ext(0x47)}},
    {"CSI end", "\x1b[F", {Ext(0x4F)}},
    {"CSI F1", "\x1b[P", {Ext(0x3B)}},
    {"CSI F2", "\x1b[Q", {Ext(0x3C)}},
    {"CSI F3", "\x1b[R", {Ext(0x3D)}},
    {"CSI F4", "\x1b[S", {Ext(0x3E)}},
    {"shift-tab", "\x1b[Z", {Ext(0x0F)}},
    {"ctrl-up", "\x1b[1;5A", {Ext(0x48)}},
    {"shift-left", "\x1b[1;2D", {Ext(0x4B)}},
    {"ctrl-home", "\x1b[1;5H", {Ext(0x47)}},
    {"shift-F1", "\x1b[1;2P", {Ext(0x3B)}},
    {"shift-tab with a modifier", "\x1b[1;2Z", {Ext(0x0F)}},
    {"an intermediate byte is a parameter", "\x1b[1 A", {Ext(0x48)}},
    // The ANSI-BBS terminals' editing keys (SyncTERM, NetRunner): only without parameters,
    // since ESC [ 1 K and the like are a terminal's commands.
    {"ANSI-BBS insert", "\x1b[@", {Ext(0x52)}},
    {"ANSI-BBS end", "\x1b[K", {Ext(0x4F)}},
    {"ANSI-BBS page up", "\x1b[V", {Ext(0x49)}},
    {"ANSI-BBS page down", "\x1b[U", {Ext(0x51)}},
    {"ANSI-BBS end with a parameter", "\x1b[1K", {kNoKey}},
    {"ANSI-BBS page up with a parameter", "\x1b[2V", {kNoKey}},
    // ESC [ n ~ of the VT220, xterm, PuTTY and the Linux console.
    {"tilde home", "\x1b[1~", {Ext(0x47)}},
    {"tilde insert", "\x1b[2~", {Ext(0x52)}},
    {"tilde delete", "\x1b[3~", {Ext(0x53)}},
    {"tilde end", "\x1b[4~", {Ext(0x4F)}},
    {"tilde page up", "\x1b[5~", {Ext(0x49)}},
    {"tilde page down", "\x1b[6~", {Ext(0x51)}},
    {"rxvt home", "\x1b[7~", {Ext(0x47)}},
    {"rxvt end", "\x1b[8~", {Ext(0x4F)}},
    {"tilde F1", "\x1b[11~", {Ext(0x3B)}},
    {"tilde F2", "\x1b[12~", {Ext(0x3C)}},
    {"tilde F3", "\x1b[13~", {Ext(0x3D)}},
    {"tilde F4", "\x1b[14~", {Ext(0x3E)}},
    {"tilde F5", "\x1b[15~", {Ext(0x3F)}},
    {"tilde F6", "\x1b[17~", {Ext(0x40)}},
    {"tilde F7", "\x1b[18~", {Ext(0x41)}},
    {"tilde F8", "\x1b[19~", {Ext(0x42)}},
    {"tilde F9", "\x1b[20~", {Ext(0x43)}},
    {"tilde F10", "\x1b[21~", {Ext(0x44)}},
    {"tilde F11", "\x1b[23~", {Ext(0x85)}},
    {"tilde F12", "\x1b[24~", {Ext(0x86)}},
    {"ctrl-F5", "\x1b[15;5~", {Ext(0x3F)}},
    {"shift-delete", "\x1b[3;2~", {Ext(0x53)}},
    {"leading zeros", "\x1b[0011~", {Ext(0x3B)}},
    {"tilde without a number", "\x1b[~", {kNoKey}},
    {"tilde with only a modifier", "\x1b[;5~", {kNoKey}},
    {"tilde zero", "\x1b[0~", {kNoKey}},
    {"tilde gaps",
     "\x1b[9~\x1b[10~\x1b[16~\x1b[22~\x1b[25~",
     {kNoKey, kNoKey, kNoKey, kNoKey, kNoKey}},
    {"tilde numbers past 999", "\x1b[1011~\x1b[99999999999999~", {kNoKey, kNoKey}},
    // Sequences that are no key: a terminal's replies and commands.
    {"unknown final", "\x1b[2J", {kNoKey}},
    {"device attributes reply", "\x1b[?1;2c", {kNoKey}},
    {"private forms are no key",
     "\x1b[?5A\x1b[>1A\x1b[=1A\x1b[<1A",
     {kNoKey, kNoKey, kNoKey, kNoKey}},
    {"unknown tilde then a letter", "\x1b[99~q", {kNoKey, Byte('q')}},
    // SS3: ESC O final (VT100 application mode, xterm's F1..F4, the application keypad).
    {"SS3 up", "\x1bOA", {Ext(0x48)}},
    {"SS3 down", "\x1bOB", {Ext(0x50)}},
    {"SS3 right", "\x1bOC", {Ext(0x4D)}},
    {"SS3 left", "\x1bOD", {Ext(0x4B)}},
    {"SS3 home", "\x1bOH", {Ext(0x47)}},
    {"SS3 end", "\x1bOF", {Ext(0x4F)}},
    {"SS3 F1", "\x1bOP", {Ext(0x3B)}},
    {"SS3 F2", "\x1bOQ", {Ext(0x3C)}},
    {"SS3 F3", "\x1bOR", {Ext(0x3D)}},
    {"SS3 F4", "\x1bOS", {Ext(0x3E)}},
    {"SS3 with a modifier", "\x1bO2P", {Ext(0x3B)}},
    {"SS3 private form", "\x1bO?A", {Ext(0x48)}},
    {"keypad enter", "\x1bOM", {Char('\r')}},
    {"keypad operators",
     "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo",
     {Char('*'), Char('+'), Char(','), Char('-'), Char('.'), Char('/')}},
    {"keypad digits",
     "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
     {Char('0'), Char('1'), Char('2'), Char('3'), Char('4'), Char('5'), Char('6'), Char('7'),
      Char('8'), Char('9')}},
    {"SS3 unknown final", "\x1bOZ\x1bO[", {kNoKey, kNoKey}},
    {"SS3 tilde is no key", "\x1bO~", {kNoKey}},
    // The Linux console's F1..F5: ESC [ [ A..E.
    {"linux F1", "\x1b[[A", {Ext(0x3B)}},
    {"linux F2", "\x1b[[B", {Ext(0x3C)}},
    {"linux F3", "\x1b[[C", {Ext(0x3D)}},
    {"linux F4", "\x1b[[D", {Ext(0x3E)}},
    {"linux F5", "\x1b[[E", {Ext(0x3F)}},
    {"linux unknown final", "\x1b[[F", {kNoKey}},
    {"linux form cut by a parameter byte", "\x1b[[1", {kNoKey, Byte('1')}},
    {"linux form cut by a control", "\x1b[[\r", {kNoKey, Byte('\r')}},
    {"linux form cut by an ESC", "\x1b[[\x1b[A", {kNoKey, Ext(0x48)}},
    {"a bracket after a parameter is a final", "\x1b[1[A", {kNoKey, Byte('A')}},
    // A lone ESC, and ESC before what starts no sequence.
    {"lone ESC", "\x1b", {Byte(0x1B)}},
    {"ESC ESC", "\x1b\x1b", {Byte(0x1B), Byte(0x1B)}},
    {"ESC then a letter", "\x1bx", {Byte(0x1B), Byte('x')}},
    {"ESC then a control", "\x1b\r", {Byte(0x1B), Byte('\r')}},
    {"ESC then a sequence", "\x1b\x1b[A", {Byte(0x1B), Ext(0x48)}},
    {"ESC [ with nothing after", "\x1b[", {Byte(0x1B), Byte('[')}},
    {"ESC O with nothing after", "\x1bO", {Byte(0x1B), Byte('O')}},
    {"a parameter with nothing after", "\x1b[1;", {Byte(0x1B), Byte('['), Byte('1'), Byte(';')}},
    {"linux form with nothing after", "\x1b[[", {Byte(0x1B), Byte('['), Byte('[')}},
    // A byte that belongs in no sequence cuts one short, and counts on its own.
    {"control cuts a CSI", "\x1b[1\r", {kNoKey, Byte('\r')}},
    {"control cuts an SS3", "\x1bO\n", {kNoKey, Byte('\n')}},
    {"ESC cuts a CSI", "\x1b[\x1b[B", {kNoKey, Ext(0x50)}},
    {"DEL cuts a CSI", "\x1b[1\x7f", {kNoKey, Byte(0x7F)}},
    {"a high byte cuts a CSI", "\x1b[\x80", {kNoKey, Byte(0x80)}},
    // Overlong sequences: no key, and dropped up to their final byte.
    {"longest sequence taken", "\x1b[" + kFourteen + "A", {Ext(0x48)}},
    {"one byte too long", "\x1b[" + kFourteen + "1Aq", {kNoKey, Byte('q')}},
    {"far too long", "\x1b[" + std::string(40, '1') + "Aq", {kNoKey, Byte('q')}},
    {"overlong SS3", "\x1bO" + kFourteen + "1Pq", {kNoKey, Byte('q')}},
    {"overlong cut by a control",
     "\x1b[" + std::string(20, '1') + "\rq",
     {kNoKey, Byte('\r'), Byte('q')}},
    {"overlong cut by a sequence", "\x1b[" + std::string(20, '1') + "\x1b[B", {kNoKey, Ext(0x50)}},
    // Bytes outside sequences are bytes, whatever they are.
    {"keys around a sequence", "a\x1b[Bb", {Byte('a'), Ext(0x50), Byte('b')}},
    {"plain bytes",
     std::string("[O~\0\x7f\x80\xff", 7),
     {Byte('['), Byte('O'), Byte('~'), Byte(0), Byte(0x7F), Byte(0x80), Byte(0xFF)}},
};

// The parser of each side: the terminal at hand (and the watcher's) and the caller's line.
const double kEscapeWaits[] = {KeySequenceParser::kEscapeWait, KeySequenceParser::kLineEscapeWait};

TEST(KeySequenceParser, EverySequenceGivesItsKeysWholeOrByteByByte) {
  for (double wait : kEscapeWaits) {
    for (const SequenceCase& c : kCases) {
      // The whole stream at once, then nothing more.
      KeySequenceParser whole(wait);
      Keys keys;
      for (unsigned char b : c.bytes) whole.Feed(b, 100, keys);
      whole.Expire(100 + wait, keys);
      EXPECT_EQ(Show(keys), Show(c.keys)) << c.name << ", wait " << wait;
      EXPECT_FALSE(whole.Waiting()) << c.name;

      // One byte per read, each well within the wait of the one before, the caller's reader
      // looking for a due sequence before each read as it does: the same keys.
      KeySequenceParser split(wait);
      keys.clear();
      double now = 100;
      for (unsigned char b : c.bytes) {
        now += 0.05;
        split.Expire(now, keys);
        split.Feed(b, now, keys);
      }
      split.Expire(now + wait, keys);
      EXPECT_EQ(Show(keys), Show(c.keys)) << c.name << ", split, wait " << wait;
    }
  }
}

TEST(KeySequenceParser, AnEscWaitsForTheRestFromItsLastByte) {
  for (double wait : kEscapeWaits) {
    KeySequenceParser parser(wait);
    Keys keys;
    EXPECT_FALSE(parser.Waiting());
    EXPECT_EQ(parser.WaitLeft(10), host::kForever);

    parser.Feed(0x1B, 10, keys);
    EXPECT_TRUE(parser.Waiting());
    EXPECT_FALSE(parser.Due(10 + wait - 0.01));
    EXPECT_NEAR(parser.WaitLeft(10), wait + 0.001, 1e-9);  // just past the moment it is due
    parser.Expire(10 + wait - 0.01, keys);
    EXPECT_EQ(Show(keys), "");

    // Each byte held waits afresh: the wait runs from the '['.
    parser.Feed('[', 10 + wait - 0.01, keys);
    EXPECT_FALSE(parser.Due(10 + wait + 0.01));
    parser.Expire(10 + wait + 0.01, keys);
    parser.Feed('A', 10 + wait + 0.02, keys);
    EXPECT_EQ(Show(keys), Show({Ext(0x48)})) << wait;

    keys.clear();
    parser.Feed(0x1B, 20, keys);
    EXPECT_TRUE(parser.Due(20 + wait));
    EXPECT_EQ(parser.WaitLeft(20 + wait), 0);
    parser.Expire(20 + wait, keys);
    EXPECT_EQ(Show(keys), "byte 1b") << wait;
    EXPECT_FALSE(parser.Waiting());

    // What comes after the wait is bytes of its own.
    keys.clear();
    parser.Feed('[', 20 + wait + 1, keys);
    parser.Feed('A', 20 + wait + 1, keys);
    EXPECT_EQ(Show(keys), "byte 5b, byte 41") << wait;
  }
}

TEST(KeySequenceParser, TheLinesWaitIsLongerThanTheTerminals) {
  KeySequenceParser terminal, line(KeySequenceParser::kLineEscapeWait);
  Keys from_terminal, from_line;
  terminal.Feed(0x1B, 0, from_terminal);
  line.Feed(0x1B, 0, from_line);
  terminal.Expire(0.2, from_terminal);
  line.Expire(0.2, from_line);
  EXPECT_EQ(Show(from_terminal), "byte 1b");
  EXPECT_EQ(Show(from_line), "");  // a slow line's sequence may still come
  line.Feed('[', 0.2, from_line);
  line.Feed('D', 0.2, from_line);
  EXPECT_EQ(Show(from_line), Show({Ext(0x4B)}));
}

// The sysop's Alt keys: the sysop's terminals read them, a caller's line reads the same bytes
// as it always has (ESC, then the letter; a CSI form is a sequence that is no key there).
struct AltCase {
  const char* name;
  std::string bytes;
  Keys sysop;
  Keys caller;
};

const AltCase kAltCases[] = {
    {"ESC h", "\x1bh", {Ext(0x23)}, {Byte(0x1B), Byte('h')}},
    {"ESC H", "\x1bH", {Ext(0x23)}, {Byte(0x1B), Byte('H')}},
    {"ESC k", "\x1bk", {Ext(0x25)}, {Byte(0x1B), Byte('k')}},
    {"ESC K", "\x1bK", {Ext(0x25)}, {Byte(0x1B), Byte('K')}},
    {"ESC l", "\x1bl", {Ext(0x26)}, {Byte(0x1B), Byte('l')}},
    {"ESC L", "\x1bL", {Ext(0x26)}, {Byte(0x1B), Byte('L')}},
    {"an Alt letter without a key", "\x1bx", {Byte(0x1B), Byte('x')}, {Byte(0x1B), Byte('x')}},
    {"ESC then a digit",
     "\x1b"
     "1",
     {Byte(0x1B), Byte('1')},
     {Byte(0x1B), Byte('1')}},
    {"CSI u Alt-h", "\x1b[104;3u", {Ext(0x23)}, {Ext(0x23)}},
    {"CSI u Alt-k and Alt-l",
     "\x1b[107;3u\x1b[108;3u",
     {Ext(0x25), Ext(0x26)},
     {Ext(0x25), Ext(0x26)}},
    {"CSI u Ctrl-h is no key", "\x1b[104;5u", {kNoKey}, {kNoKey}},
    {"modifyOtherKeys Alt-h", "\x1b[27;3;104~", {Ext(0x23)}, {Ext(0x23)}},
    {"modifyOtherKeys Alt-l", "\x1b[27;3;108~", {Ext(0x26)}, {Ext(0x26)}},
    {"modifyOtherKeys without a code", "\x1b[27;3~", {kNoKey}, {kNoKey}},
    {"ESC ESC h", "\x1b\x1bh", {Byte(0x1B), Ext(0x23)}, {Byte(0x1B), Byte(0x1B), Byte('h')}},
    {"keys around an Alt key",
     "a\x1bkb",
     {Byte('a'), Ext(0x25), Byte('b')},
     {Byte('a'), Byte(0x1B), Byte('k'), Byte('b')}},
};

TEST(KeySequenceParser, AltKeysAreTheSysopsAndTheCallersBytesStayAsTheyWere) {
  struct Reader {
    const char* name;
    double wait;
    AltKeys alt;
    Keys AltCase::*keys;
  };
  const Reader readers[] = {
      {"sysop", KeySequenceParser::kEscapeWait, AltKeys::kYes, &AltCase::sysop},
      {"caller", KeySequenceParser::kLineEscapeWait, AltKeys::kNo, &AltCase::caller},
  };
  for (const Reader& reader : readers) {
    for (const AltCase& c : kAltCases) {
      KeySequenceParser whole(reader.wait, reader.alt);
      Keys keys;
      for (unsigned char b : c.bytes) whole.Feed(b, 100, keys);
      whole.Expire(100 + reader.wait, keys);
      EXPECT_EQ(Show(keys), Show(c.*reader.keys)) << c.name << ", " << reader.name;

      KeySequenceParser split(reader.wait, reader.alt);
      keys.clear();
      double now = 100;
      for (unsigned char b : c.bytes) {
        now += 0.05;
        split.Expire(now, keys);
        split.Feed(b, now, keys);
      }
      split.Expire(now + reader.wait, keys);
      EXPECT_EQ(Show(keys), Show(c.*reader.keys)) << c.name << ", split, " << reader.name;
    }
  }
  // ESC, and a letter after the escape wait, are two keys on the sysop's side too.
  KeySequenceParser sysop(KeySequenceParser::kEscapeWait, AltKeys::kYes);
  Keys keys;
  sysop.Feed(0x1B, 10, keys);
  sysop.Expire(10 + KeySequenceParser::kEscapeWait, keys);
  sysop.Feed('h', 11, keys);
  EXPECT_EQ(Show(keys), "byte 1b, byte 68");
}

}  // namespace
}  // namespace pc
