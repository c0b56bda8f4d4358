// The caller's screen model read the fast way (runs of glyphs, and the colours and cursor
// positions a door sends, each read once) against the same bytes applied token by token:
// every cell, the cursor and the pen must come out the same, whatever the bytes and
// wherever the sends are cut.

#include "doorkit/caller_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "doorkit/sent_screen.h"

namespace doorkit {
namespace {

using namespace std::string_literals;

// The bytes applied one token at a time, each classified on its own.
void ApplyTokenByToken(CallerScreen& screen, std::string_view bytes) {
  while (std::size_t length = CallerScreen::TokenLength(bytes)) {
    screen.Apply(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
}

void ExpectSameScreen(const CallerScreen& fast, const CallerScreen& slow, const std::string& at) {
  for (int row = 1; row <= CallerScreen::kRows; ++row) {
    for (int column = 1; column <= CallerScreen::kColumns; ++column) {
      const CallerCell& a = fast.At(row, column);
      const CallerCell& b = slow.At(row, column);
      ASSERT_TRUE(a.ch == b.ch && a.known == b.known && (!b.known || a.attr == b.attr))
          << at << ": cell " << row << "," << column << " is " << int(a.ch) << "/" << a.known << "/"
          << a.attr << ", token by token " << int(b.ch) << "/" << b.known << "/" << b.attr;
    }
  }
  ASSERT_EQ(fast.CursorKnown(), slow.CursorKnown()) << at;
  if (slow.CursorKnown()) {
    ASSERT_EQ(fast.CursorRow(), slow.CursorRow()) << at;
    ASSERT_EQ(fast.CursorColumn(), slow.CursorColumn()) << at;
    ASSERT_EQ(fast.PendingWrap(), slow.PendingWrap()) << at;
  }
  ASSERT_EQ(fast.PenKnown(), slow.PenKnown()) << at;
  if (slow.PenKnown()) {
    ASSERT_EQ(fast.Pen(), slow.Pen()) << at;
  }
  ASSERT_EQ(fast.CursorShown(), slow.CursorShown()) << at;
}

// Streams where a fast path could go wrong: glyphs into the last column and the wrap after
// it, scrolls, controls among glyphs, colours that need the pen known or make it unknown,
// the same colour from a known and an unknown pen, positions with missing, zero, huge or
// too many numbers, sequences too long for a short key, and sequences the model does not
// follow.
TEST(CallerScreen, FollowingAStreamLeavesWhatApplyingItTokenByTokenLeaves) {
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"a row filled to its last column, then on",
       "\x1b[2J\x1b[1;71H" + std::string(12, 'x') + "\x1b[25;75HABCDEFGH"},
      {"controls and CP437 glyphs in a run",
       "\x1b[2J\x1b[3;3Hab\x07"
       "c\bd\te\rf\ng\x00h\x0c\x0e\xc4\xb3\xdb"s},
      {"the same colour from a known and an unknown pen",
       "\x1b[2J\x1b[0;31;47mA\x1b[7mB\x1b[0;31;47mC\x1b[1;32;40mD\x1b[7m\x1b[1;32;40mE"
       "\x1b[0mF"},
      {"colours that reset, add and take back",
       "\x1b[2J\x1b[mA\x1b[1;5mB\x1b[22;25mC\x1b[39;49mD"
       "\x1b[0;1;5;37;44mE\x1b[;;1mF\x1b[99999mG\x1b[0mH"},
      {"positions of every form",
       "\x1b[2J\x1b[HA\x1b[;5HB\x1b[5;HC\x1b[0;0HD\x1b[99;999HE\x1b[1;2;3HF\x1b[12;34fG"
       "\x1b[1234567;7HH\x1b[00000000000012;3HI"},
      {"sequences the model does not follow",
       "\x1b[2J\x1b[5;5HA\x1b[?25lB\x1b[?25hC\x1b[5;5;H\x1b[3AD\x1b[K\x1b"
       "7E\x1b[s\x1b[2JF"},
      {"more parameters than a short form takes",
       "\x1b[2J\x1b[0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;31mA\x1b[0;1;5;30;47mB"},
      {"glyphs before the first clear", "ABC\x1b[1;31mD\x1b[2JE"},
  };
  for (const bool cautious : {false, true}) {
    for (const auto& c : kCases) {
      CallerScreen fast(cautious);
      CallerScreen slow(cautious);
      fast.Follow(c.bytes);
      // Twice: a colour remembered the first time is taken from memory the second.
      fast.Follow(c.bytes);
      ApplyTokenByToken(slow, c.bytes);
      ApplyTokenByToken(slow, c.bytes);
      ExpectSameScreen(fast, slow, std::string(c.name) + (cautious ? " (cautious)" : ""));
    }
  }
}

// A random piece of a door's output, unusual bytes included.
std::string RandomPiece(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto text = [&](int length) {
    static const std::string glyphs = std::string("ab XYZ09.-", 10) + std::string("\0\x0c\x0e", 3) +
                                      "\xc4\xb3\xda\xbf\xdb\xb0\xfa\x10\x07\x08\t\r\n";
    std::string t;
    for (int i = 0; i < length; ++i)
      t += glyphs[static_cast<std::size_t>(pick(static_cast<int>(glyphs.size())))];
    return t;
  };
  auto number = [&] {
    static const char* const kNumbers[] = {"",   "0",  "1",  "5",  "7",  "22", "25", "31",
                                           "37", "39", "40", "44", "49", "12", "80", "99999"};
    return std::string(kNumbers[pick(16)]);
  };
  switch (pick(9)) {
    case 0:
      return "\x1b[" + number() + ";" + number() + (pick(4) == 0 ? "f" : "H") + text(pick(4));
    case 1:
    case 2: {
      std::string sgr = "\x1b[" + number();
      for (int more = pick(5); more > 0; --more) sgr += ";" + number();
      return sgr + "m" + text(1 + pick(10));
    }
    case 3:
      return "\x1b[" + std::to_string(1 + pick(25)) + ";" + std::to_string(70 + pick(11)) + "H" +
             text(5 + pick(20));
    case 4: {
      static const char* const kOthers[] = {"\x1b[2J",
                                            "\x1b[K",
                                            "\x1b[1K",
                                            "\x1b[J",
                                            "\x1b[3B",
                                            "\x1b[2C",
                                            "\x1b[?25l",
                                            "\x1b[?25h",
                                            "\x1b"
                                            "7",
                                            "\x1b[5h",
                                            "\x1b[s",
                                            "\x1b[1;2;3H"};
      return std::string(kOthers[pick(12)]) + text(pick(6));
    }
    case 5:
      return "\n\r" + text(pick(30));
    default:
      return text(1 + pick(40));
  }
}

TEST(CallerScreen, FollowingRandomSendsCutAnywhereLeavesWhatApplyingTheWholeLeaves) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 random(seed);
    const bool cautious = seed % 2 == 0;
    CallerScreen fast(cautious);
    CallerScreen slow(cautious);
    std::string held;  // the start of a sequence that a send cut
    for (int step = 0; step < 300; ++step) {
      std::string piece = RandomPiece(random);
      ApplyTokenByToken(slow, piece);
      // The same bytes in sends cut anywhere, sequences too; what a send leaves comes first
      // in the next.
      while (!piece.empty()) {
        const std::size_t cut = 1 + random() % piece.size();
        held += piece.substr(0, cut);
        piece.erase(0, cut);
        held.erase(0, fast.Follow(held));
      }
      ASSERT_TRUE(held.empty()) << "seed " << seed << " step " << step;
      ExpectSameScreen(fast, slow,
                       "seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
  }
}

// The caller's screen kept from what was sent: more than a fold's worth of sends, a sequence
// cut between them, and a clear whose earlier bytes are dropped, give the screen that
// following every byte gives; the cursor hidden before a clear stays hidden.
TEST(SentScreen, KeepsTheScreenTheSendsLeave) {
  std::mt19937 random(7);
  SentScreen sent;
  CallerScreen followed(false);
  std::string all;
  while (all.size() < 3 * SentScreen::kFoldAt) {
    std::string piece = RandomPiece(random);
    all += piece;
    sent.Sent(piece);
  }
  followed.Follow(all);
  ExpectSameScreen(sent.Screen(), followed, "after the sends");

  sent.Sent("\x1b[?25l\x1b[1;3");  // a colour cut after its first bytes
  sent.Sent("1;40mAB");
  sent.Cleared(false);
  const std::string after_clear = "\x1b[1;37;40m\x1b[2J\x1b[H\x1b[0;1;36;40mWelcome\r\n";
  sent.Sent(after_clear);
  CallerScreen fresh(false);
  fresh.Follow("\x1b[?25l" + after_clear);
  ExpectSameScreen(sent.Screen(), fresh, "after the clear");
  EXPECT_FALSE(sent.Screen().CursorShown());
}

}  // namespace
}  // namespace doorkit
