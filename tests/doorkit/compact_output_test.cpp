// The compact screen mode against a real terminal emulator: what the standard output sends
// and what the compact mode sends instead are each replayed in libvterm, and after every
// flush both terminals must show the same cells and the same cursor.

#include "doorkit/compact_output.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_door.h"
#include "vterm_screen.h"

namespace doorkit {
namespace {

using e2e::VtermScreen;

// Default colours of a terminal theme (xterm.js's), apart from the palette's white and black.
constexpr std::uint32_t kThemeForeground = 0xD3D7CF;
constexpr std::uint32_t kThemeBackground = 0x2E3436;

// Two terminals with a theme of their own, one fed the standard bytes, one the compact bytes.
struct Pair {
  Pair() {
    standard.SetDefaultColours(kThemeForeground, kThemeBackground);
    compact.SetDefaultColours(kThemeForeground, kThemeBackground);
  }
  VtermScreen standard{VtermScreen::Input::kCp437};
  VtermScreen compact{VtermScreen::Input::kCp437};
  std::string compact_bytes;
  std::size_t standard_bytes = 0;
  CompactOutput output{[this](std::string_view bytes) {
    compact_bytes += bytes;
    compact.Feed(bytes);
  }};

  void Send(std::string_view bytes) {
    standard_bytes += bytes.size();
    standard.Feed(bytes);
    output.Take(bytes);
  }
};

// Every cell and the cursor of both terminals agree.
void ExpectSame(const Pair& pair, const std::string& step) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(pair.standard.LookAt(row, column), pair.compact.LookAt(row, column))
          << "cell " << row << "," << column << " after " << step << "\n"
          << pair.standard.Text() << "----\n"
          << pair.compact.Text();
  ASSERT_EQ(pair.standard.CursorRow(), pair.compact.CursorRow()) << step;
  ASSERT_EQ(pair.standard.CursorColumn(), pair.compact.CursorColumn()) << step;
}

// The door's colour sequences, as its colour routines send them.
const char* const kColours[] = {"0;30;47", "1;34;40", "1;34;42", "0;34;47", "1;36;40", "1;36;44",
                                "1;30;47", "1;32;40", "1;35;40", "1;31;40", "0;31;47", "1;37;40",
                                "1;37;44", "1;37;41", "0;1;47",  "1;33;40", "1;33;44", "1;33;47"};

// A random piece of what the door sends: prints in its colours (blinking ones too), line
// ends, moves, back spaces, clears, the cursor mode, bells, and lines that wrap or scroll.
std::string RandomPiece(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto text = [&](int length) {
    static const std::string glyphs = std::string("  abcXYZ019$.-=") + "\x03\x04\x05\x06" +
                                      "\xC4\xB3\xDA\xBF\xC0\xD9\xDB\xB0\xFA\x10";
    std::string t;
    for (int i = 0; i < length; ++i)
      t += glyphs[static_cast<std::size_t>(pick(static_cast<int>(glyphs.size())))];
    return t;
  };
  switch (pick(13)) {
    case 0:
    case 1:
      return "\x1b[" + std::to_string(1 + pick(23)) + ";" + std::to_string(1 + pick(80)) + "H";
    case 2:
    case 3:
      return std::string("\x1b[") + kColours[pick(18)] + "m" + text(1 + pick(12));
    case 4: {
      std::string attr = kColours[pick(18)];
      attr[0] = '5';
      return "\x1b[" + attr + "m" + text(1 + pick(6)) + "\x1b[0m";
    }
    case 5:
      return "\n\r\x1b[1;37;40m" + text(pick(20));
    case 6:
      return "\b \b";
    case 7:
      return pick(4) == 0 ? "\x1b[1;37;40m\x1b[2J\x1b[0m" : text(1 + pick(4));
    case 8:
      return pick(2) == 0 ? "\x1b[5h" : "\x07";
    case 9:
      return "\x1b[" + std::to_string(1 + pick(23)) + ";70H" + text(10 + pick(20));
    case 10:
      return pick(3) == 0 ? "\x1b[25;1H\n\r" + text(pick(30)) : "\t" + text(2);
    case 11: {
      // Sequences of the sysop's own (an instructions file with escapes in it).
      static const char* const foreign[] = {"\x1b[K", "\x1b[1K",      "\x1b[2K",   "\x1b[s",
                                            "\x1b[u", "\x1b]0;t\x07", "\x1b[7m",   "\x1b[3;20r",
                                            "\x1b[r", "\x1bM",        "\x1b[?25l", "\x1b[J"};
      return std::string(foreign[pick(12)]) + text(1 + pick(8)) + "\n\r";
    }
    default:
      return "\x1b[1;37;40m" + std::string(static_cast<std::size_t>(1 + pick(30)), ' ');
  }
}

TEST(CompactOutput, EveryFlushLeavesTheCallerShowingWhatTheStandardBytesShow) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    Pair pair;
    std::string pending;
    for (int step = 0; step < 400; ++step) {
      pending += RandomPiece(random);
      // The standard bytes reach the compact mode in pieces cut anywhere, sequences too.
      if (random() % 3 == 0) {
        std::size_t cut = random() % (pending.size() + 1);
        pair.Send(pending.substr(0, cut));
        pending.erase(0, cut);
      }
      if (random() % 5 == 0) {
        pair.Send(pending);
        pending.clear();
        pair.output.Flush();
        ExpectSame(pair, "seed " + std::to_string(seed) + " step " + std::to_string(step));
        if (HasFatalFailure()) return;
      }
    }
    pair.Send(pending);
    pair.output.Finish();
    ExpectSame(pair, "the end of seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

// A screen of the door's kind: a clear, then boxes and texts in several colours.
std::string TableScreen(int variant) {
  std::string s = "\x1b[1;37;40m\x1b[2J\x1b[0m";
  for (int row = 2; row <= 20; row += 3) {
    s += "\x1b[" + std::to_string(row) + ";5H\x1b[0;34;47m\xDA" + std::string(30, '\xC4') + "\xBF";
    s += "\x1b[" + std::to_string(row + 1) + ";5H\xB3\x1b[1;33;47m Card " +
         std::to_string(row + variant) + "\x1b[0;34;47m" + std::string(23, ' ') + "\xB3";
  }
  s += "\x1b[22;10H\x1b[1;32;40mInsert your bet: ";
  return s;
}

TEST(CompactOutput, ARedrawStartsFromABlankScreenAndRepairsAGarbledOne) {
  Pair pair;
  pair.Send(TableScreen(0));
  pair.output.Flush();
  ExpectSame(pair, "the first screen");
  // Line noise garbles the caller's screen behind the door's back.
  pair.compact.Feed("\x1b[5;7H\x1b[1;31;44mNOISE NOISE\x1b[12;40H####");
  pair.Send(TableScreen(0));
  pair.output.Flush();
  ExpectSame(pair, "the redraw");
  EXPECT_NE(pair.compact_bytes.rfind("\x1b[2J"), 0u);
}

TEST(CompactOutput, OnlyTheChangedCellsGoOutAndTheCursorEndsWhereTheStandardBytesLeaveIt) {
  Pair pair;
  pair.Send(TableScreen(0));
  pair.output.Flush();
  const std::size_t first = pair.compact_bytes.size();
  EXPECT_LT(first, pair.standard_bytes);
  // The same screen drawn over itself without a clear: nothing to paint, a cursor move at most.
  std::string again = TableScreen(0).substr(std::string("\x1b[1;37;40m\x1b[2J\x1b[0m").size());
  pair.Send(again);
  pair.output.Flush();
  ExpectSame(pair, "the same screen again");
  EXPECT_LE(pair.compact_bytes.size() - first, 8u) << pair.compact_bytes.substr(first);
  // One digit changes: a move there, its colour, the digit and the move back, no more.
  const std::size_t before = pair.compact_bytes.size();
  pair.Send("\x1b[3;6H\x1b[1;33;47m Card 9 \x1b[22;27H");
  pair.output.Flush();
  ExpectSame(pair, "one changed digit");
  EXPECT_EQ(pair.compact_bytes.substr(before), "\x1b[3;12H\x1b[33;47m9\x1b[22;27H");
  // Nothing new: nothing sent.
  const std::size_t idle = pair.compact_bytes.size();
  pair.output.Flush();
  EXPECT_EQ(pair.compact_bytes.size(), idle);
}

TEST(CompactOutput, BellsAndModesKeepTheirPlaceAndBlinkingSurvives) {
  Pair pair;
  pair.Send("\x1b[1;37;40m\x1b[2J\x1b[0m\x1b[5h\x1b[3;3H\x1b[1;32;40mA\x07");
  pair.Send("\x1b[5;36;40mX\x1b[0mB");
  pair.output.Flush();
  ExpectSame(pair, "the bell and the blinking X");
  const std::string& sent = pair.compact_bytes;
  EXPECT_LT(sent.find("\x1b[5h"), sent.find('A'));
  EXPECT_LT(sent.find('A'), sent.find('\x07'));
  EXPECT_LT(sent.find('\x07'), sent.find('X'));
  EXPECT_TRUE(pair.compact.BlinkAt(3, 4));
  EXPECT_FALSE(pair.compact.BlinkAt(3, 5));
  // The cursor is hidden and shown in its place, and the model knows which.
  for (bool shown : {false, true}) {
    pair.Send(shown ? "\x1b[?25h" : "\x1b[5h\x1b[?25l");
    pair.output.Flush();
    EXPECT_EQ(pair.compact.CursorVisible(), shown);
    EXPECT_EQ(pair.output.Target().CursorShown(), shown);
  }
}

// The caller holds the output back in the middle of a difference, and a wait there prints
// the way out of the call (the watches under XOFF): whatever part of the first bytes
// arrived, the caller ends up with the screen the standard bytes give.
TEST(CompactOutput, OutputPaintedFromAWaitInsideADifferenceRepaintsTheScreen) {
  for (bool returns : {false, true}) {
    VtermScreen standard(VtermScreen::Input::kCp437);
    VtermScreen compact(VtermScreen::Input::kCp437);
    CompactOutput* output = nullptr;
    int calls = 0;
    auto take = [&](std::string_view bytes) {
      standard.Feed(bytes);
      output->Take(bytes);
    };
    CompactOutput out([&](std::string_view bytes) {
      if (++calls != 2) {
        compact.Feed(bytes);
        return;
      }
      compact.Feed(bytes.substr(0, bytes.size() / 2));  // held here by the caller's XOFF
      take("\n\r\x1b[1;37;41m>< Time Limit Exceeded ><\x1b[1;37;40m\n\rBye");
      output->Flush();
      if (!returns) {
        output->Finish();
        throw std::runtime_error("the program ends");
      }
      compact.Feed(bytes.substr(bytes.size() / 2));  // the rest, once the output flows
    });
    output = &out;
    take(TableScreen(0));
    out.Flush();
    take("\x1b[3;6H\x1b[1;33;47m Card 7 \x1b[5;6H Card 8 \x1b[22;27H");
    if (returns) {
      out.Flush();
      out.Flush();  // the first one was cut; this one paints the screen whole
    } else {
      EXPECT_THROW(out.Flush(), std::runtime_error);
    }
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(standard.LookAt(row, column), compact.LookAt(row, column))
            << "cell " << row << "," << column << (returns ? " (returned)" : " (ended)") << "\n"
            << standard.Text() << "----\n"
            << compact.Text();
    EXPECT_EQ(standard.CursorRow(), compact.CursorRow());
    EXPECT_EQ(standard.CursorColumn(), compact.CursorColumn());
  }
}

TEST(CompactOutput, CursorMovesAreTheShortestOfTheirKind) {
  struct Case {
    int row, column, to_row, to_column;
    const char* bytes;
  } cases[] = {
      {5, 10, 5, 10, ""},       {5, 10, 5, 1, "\r"},        {5, 10, 5, 8, "\b\b"},
      {5, 10, 5, 3, "\x1b[7D"}, {5, 10, 5, 11, "\x1b[C"},   {5, 10, 6, 1, "\r\n"},
      {5, 10, 6, 10, "\x1b[B"}, {5, 10, 4, 10, "\x1b[A"},   {5, 10, 20, 40, "\x1b[20;40H"},
      {5, 10, 1, 1, "\x1b[H"},  {5, 10, 12, 1, "\x1b[12H"}, {5, 10, 7, 2, "\x1b[7;2H"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CursorMove(c.row, c.column, true, c.to_row, c.to_column), c.bytes)
        << c.row << "," << c.column << " to " << c.to_row << "," << c.to_column;
  EXPECT_EQ(CursorMove(5, 10, false, 5, 11), "\x1b[5;11H");  // from nowhere known: absolute
}

TEST(CompactOutput, ColourChangesSendOnlyWhatChanges) {
  constexpr CallerAttr kDefaults = CallerScreen::kDefaultPen;
  constexpr CallerAttr kOnDefault = kDefaultBackground;  // a palette foreground on it
  struct Case {
    CallerAttr pen;
    bool known;
    CallerAttr want;
    bool blank;
    const char* bytes;
  } cases[] = {
      {0x0F, true, 0x0F, false, ""},                  // the same colour: nothing
      {0x0F, true, 0x0B, false, "\x1b[33m"},          // only the foreground
      {0x07, true, 0x4F, false, "\x1b[1;44m"},        // bold and background added
      {0x0F, true, 0x07, false, "\x1b[0;37;40m"},     // bold off needs a reset
      {0x8E, true, 0x0E, false, "\x1b[0;1;36;40m"},   // blink off needs a reset too
      {0x0F, false, 0x0F, false, "\x1b[0;1;37;40m"},  // an unknown pen starts from a reset
      {0x1F, true, 0x7A, true, "\x1b[47m"},           // a blank needs only its background
      {0x8F, true, 0x07, true, ""},                   // ... whatever the pen's foreground and blink
      // The terminal's defaults are colours of their own: only a reset brings them back,
      // and palette grey on black is not where a reset leaves the pen.
      {0x0F, true, kDefaults, false, "\x1b[0m"},
      {kDefaults, true, 0x07, false, "\x1b[37;40m"},
      {0x17, true, kDefaults | kBold, false, "\x1b[0;1m"},
      {0x4F, true, kOnDefault | 0x0F, false, "\x1b[0;1;37m"},
      {kOnDefault | 0x01, true, kOnDefault | 0x03, false, "\x1b[33m"},
      {0x0F, true, kDefaults, true, "\x1b[0m"},
      {kDefaults, true, 0x07, true, "\x1b[40m"},
      {kDefaults | kBold, true, kDefaults, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SgrFor(c.pen, c.known, c.want, c.blank), c.bytes) << int(c.pen) << " " << int(c.want);
}

// A few prints of the door: a clear, a located text, a blinking one.
void PrintSomeScreen(Output& out) {
  out.ClearScreen();
  out.Locate(5, 10);
  out.PrintYellow("Insert your bet");
  out.Locate(7, 10);
  out.PrintGreen("[");
  out.PrintCyan("x");
}

TEST(CompactOutputInTheDoor, PrintsReachAnAnsiCallerAtTheNextWaitAsDifferences) {
  testing_support::TestDoor door;
  door.OpenRemote(true);
  door.kit.session.settings.output = doorkit::ScreenOutput::kCompact;
  door.TakeSent();
  PrintSomeScreen(door.kit.output);
  EXPECT_EQ(door.TakeSent(), "");  // held until the door waits
  door.machine.Idle(0);
  VtermScreen caller(VtermScreen::Input::kCp437);
  caller.Feed(door.TakeSent());
  EXPECT_EQ(caller.Row(5), "         Insert your bet");
  EXPECT_EQ(caller.Row(7), "         [x");
  EXPECT_EQ(caller.CursorRow(), 7);
  EXPECT_EQ(caller.CursorColumn(), 12);
  // Printed again as it stands, the screen costs no more than its clear and repaint.
  PrintSomeScreen(door.kit.output);
  door.machine.Idle(0);
  std::string again = door.TakeSent();
  caller.Feed(again);
  EXPECT_EQ(caller.Row(5), "         Insert your bet");
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
}

TEST(CompactOutputInTheDoor, APlainCallerGetsTheStandardBytes) {
  std::string sent[2];
  for (int compact = 0; compact < 2; ++compact) {
    testing_support::TestDoor door;
    door.OpenRemote(false);
    if (compact == 1) door.kit.session.settings.output = doorkit::ScreenOutput::kCompact;
    door.TakeSent();
    PrintSomeScreen(door.kit.output);
    door.kit.output.BackSpace();
    door.machine.Idle(0);
    sent[compact] = door.TakeSent();
  }
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_NE(sent[0].find("\x1b[5;10H"), std::string::npos);
}

}  // namespace
}  // namespace doorkit
