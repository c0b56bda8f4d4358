#include "watch/caller_view.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace watch {
namespace {

TEST(CallerView, AnsiColoursBecomeThePcsAttributes) {
  const struct {
    std::uint8_t ansi;
    std::uint8_t pc;
  } kCases[] = {
      {0x07, 0x07},  // grey on black
      {0x01, 0x04},  // red
      {0x04, 0x01},  // blue
      {0x0B, 0x0E},  // bold yellow: bright yellow
      {0x36, 0x63},  // cyan on yellow: cyan on brown
      {0xC7, 0x97},  // blinking grey on blue
      {0x1F, 0x4F},  // bold white on red
  };
  for (const auto& c : kCases) EXPECT_EQ(PcAttribute(c.ansi), c.pc) << int(c.ansi);
}

// The caller's rows 1 to 23 over the local screen, whose status rows stay; a cell the
// model cannot know keeps the local one.
TEST(CallerView, RowsOneTo23AreTheCallersAndTheStatusRowsTheLocalOnes) {
  pc::TextScreen local;
  for (int row = 1; row <= 25; ++row) local.PutCell(row, 1, pc::Cell{'L', 0x1F});
  CallerView view;
  EXPECT_EQ(view.Compose(local).At(1, 1), (pc::Cell{'L', 0x1F}));  // nothing sent yet

  // A line end before the text remotely, a sequence split between two sends, a glyph in
  // bold red, and 26 lines that scroll the caller's whole screen twice.
  view.Follow("\x1b[2J\x1b[H\x1b[1;3");
  view.Follow("1mR\x1b[0m");
  for (int line = 0; line < 26; ++line) view.Follow("\n\r" + std::to_string(line));
  const pc::TextScreen& shown = view.Compose(local);
  EXPECT_EQ(shown.At(1, 1), (pc::Cell{'1', 0x07}));  // "R" and "0" have scrolled off
  EXPECT_EQ(shown.RowText(23).substr(0, 3), "23 ");
  EXPECT_EQ(shown.At(24, 1), (pc::Cell{'L', 0x1F}));  // the caller's "24" is under it
  EXPECT_EQ(shown.At(25, 1), (pc::Cell{'L', 0x1F}));
  EXPECT_EQ(shown.CursorRow(), 25);
  EXPECT_EQ(shown.CursorColumn(), 3);

  CallerView red;
  red.Follow("\x1b[2J\x1b[H\x1b[1;31mR");
  EXPECT_EQ(red.Compose(local).At(1, 1), (pc::Cell{'R', 0x0C}));
  red.Follow(
      "\x1b[?1049h\x1b"
      "7");  // a sequence the model does not follow
  EXPECT_EQ(red.Compose(local).At(1, 1), (pc::Cell{'L', 0x1F}));
  red.Stop();
  red.Follow("\x1b[2J\x1b[HX");
  EXPECT_EQ(red.Compose(local).At(1, 1), (pc::Cell{'L', 0x1F}));
}

// The view keeps what is sent and applies it when composed or when no more fits: composed
// at any moment, after sends of any length (one longer than all that may wait, sequences
// cut where the waiting bytes end), it shows what a model fed every byte at once shows.
TEST(CallerView, AComposedViewShowsEveryByteSentBeforeIt) {
  pc::TextScreen local;
  CallerView view;
  doorkit::CallerScreen caller(false);
  std::mt19937 random(7);
  std::string all;
  for (int send = 0; send < 400; ++send) {
    std::string bytes;
    const int kind = static_cast<int>(random() % 4);
    if (send == 200) {
      // Cut in a colour where the waiting bytes are caught up, longer than all that may
      // wait, and cut again in a position at its end.
      bytes = "\x1b[0;31;44m" + std::string(CallerView::kWaitingBytes, '#') + "\x1b[12;34H";
      view.Follow(bytes.substr(0, 5));
      view.Follow(bytes.substr(5, bytes.size() - 8));
      view.Follow(bytes.substr(bytes.size() - 3));
    } else {
      if (kind == 0) {
        bytes = "\x1b[" + std::to_string(1 + random() % 23) + ";" +
                std::to_string(1 + random() % 80) + "H";
      } else if (kind == 1) {
        bytes =
            "\x1b[0;3" + std::to_string(random() % 8) + ";4" + std::to_string(random() % 8) + "m";
      } else if (kind == 2) {
        bytes = std::string(1 + random() % 300, static_cast<char>('A' + random() % 26));
      } else {
        bytes = "\r\n";
      }
      // Now and then a sequence cut in two sends.
      const std::size_t cut = random() % 3 == 0 ? random() % bytes.size() : bytes.size();
      view.Follow(bytes.substr(0, cut));
      view.Follow(bytes.substr(cut));
    }
    caller.Feed(bytes);
    all += bytes;
    if (random() % 25 != 0 && send != 200 && send != 399) continue;
    const pc::TextScreen& shown = view.Compose(local);
    for (int row = 1; row <= CallerView::kCallerRows; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const doorkit::CallerCell& cell = caller.At(row, column);
        const pc::Cell want =
            cell.known ? pc::Cell{cell.ch, PcAttribute(static_cast<std::uint8_t>(cell.attr))}
                       : local.At(row, column);
        ASSERT_EQ(shown.At(row, column), want)
            << "send " << send << " at " << row << "," << column << " of " << all.size();
      }
    }
    ASSERT_EQ(shown.CursorRow(), caller.CursorRow()) << "send " << send;
    ASSERT_EQ(shown.CursorColumn(), caller.CursorColumn()) << "send " << send;
  }
}

// While nobody watches the view only keeps the bytes, drops what a clear that starts over
// hides and catches up past kMostKept; the first view composed after any stretch unwatched
// shows what a model fed every byte shows. The sends: clears as the door sends them (the
// colours reset, then the clear), clears that do not start over (after a relative colour, in
// a colour the model cannot know, inside a string that is still open, after an escape
// sequence that swallows the reset's ESC), cut anywhere, and long stretches of text.
TEST(CallerView, AViewComposedAfterAnUnwatchedStretchShowsEveryByteSentBeforeIt) {
  pc::TextScreen local;
  CallerView view;
  doorkit::CallerScreen caller(false);
  std::mt19937 random(11);
  const std::string kClears[] = {
      "\x1b[0;1;37;40m\x1b[2J\x1b[H",       // the door's clear
      "\x1b[0m\x1b[2J",                     // the shortest reset
      "\x1b[0;1;33;44m\x1b[5m\x1b[2J",      // a relative colour between
      "\x1b[0;38;5;9m\x1b[2J",              // a colour the model cannot know
      "\x1b]0;title\x1b[0;32m\x1b[2J\x07",  // inside a string still open
      "\x1b \x1b[0;33m\x1b[2J",             // the reset's ESC ends another sequence
      "\x1b[2J",                            // no reset at all
  };
  std::size_t sent = 0;
  for (int send = 0; send < 3000; ++send) {
    std::string bytes;
    switch (random() % 8) {
      case 0:
        bytes = kClears[random() % std::size(kClears)];
        break;
      case 1:
        bytes = "\x1b[" + std::to_string(1 + random() % 23) + ";" +
                std::to_string(1 + random() % 80) + "H";
        break;
      case 2:
        bytes = random() % 3 == 0 ? "\x1b[1m"
                                  : "\x1b[0;3" + std::to_string(random() % 8) + ";4" +
                                        std::to_string(random() % 8) + "m";
        break;
      case 3:
        bytes = "\r\n";
        break;
      default:
        // Now and then far more than may be kept.
        bytes = std::string(
            random() % 60 == 0 ? CallerView::kMostKept + random() % 5000 : 1 + random() % 300,
            static_cast<char>('A' + random() % 26));
    }
    const std::size_t cut = random() % 3 == 0 ? random() % bytes.size() : bytes.size();
    view.Follow(bytes.substr(0, cut));
    view.Follow(bytes.substr(cut));
    caller.Feed(bytes);
    sent += bytes.size();
    if (random() % 6 != 0 && send != 2999) continue;
    const pc::TextScreen& shown = view.Compose(local);
    for (int row = 1; row <= CallerView::kCallerRows; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const doorkit::CallerCell& cell = caller.At(row, column);
        const pc::Cell want =
            cell.known ? pc::Cell{cell.ch, PcAttribute(static_cast<std::uint8_t>(cell.attr))}
                       : local.At(row, column);
        ASSERT_EQ(shown.At(row, column), want)
            << "send " << send << " at " << row << "," << column << " of " << sent;
      }
    }
    if (caller.CursorKnown()) {
      ASSERT_EQ(shown.CursorRow(), caller.CursorRow()) << "send " << send;
      ASSERT_EQ(shown.CursorColumn(), caller.CursorColumn()) << "send " << send;
    }
    // Watched for a few sends now and then, then nobody again.
    if (random() % 3 != 0) view.Unwatched();
  }
}

}  // namespace
}  // namespace watch
