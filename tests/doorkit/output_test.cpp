// The dual output: the bytes each print routine sends to the caller in colour and plain
// mode, what it shows locally, and the cursor, clearing and key routines beside them.

#include "doorkit/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "support/test_door.h"

namespace {

using doorkit::Output;
using testing_support::TestDoor;

// ESC and an opening bracket, which begin the control sequences expected below. The hex escape
// ends at the bracket because a bracket is no hex digit.
const std::string kEsc = "\x1b[";

// Builds a colour sequence from its parameters. An empty attr still gives a whole sequence, ESC [
// m, which is what a print without colour parameters is expected to send in colour mode.
std::string Sgr(const std::string& attr) { return kEsc + attr + "m"; }

// The three kinds of session a routine must serve: a caller with colour, a caller without it, and
// nobody on the line. The traces print the value as a number, so kColour reads 0, kPlain 1 and
// kLocal 2.
enum class Mode { kColour, kPlain, kLocal };

// Opens the door for one mode. The local case has to be split off first, because OpenRemote takes
// only a colour flag and would turn kLocal into a plain caller.
void Open(TestDoor& door, Mode mode) {
  if (mode == Mode::kLocal)
    door.OpenLocal();
  else
    door.OpenRemote(mode == Mode::kColour);
}

// One colour routine and its two expected results: ansi holds the parameters sent to a colour
// caller, while fg and bg are the colour numbers for the local cell. The wire and the screen
// number their colours differently, so neither is worked out from the other.
struct ColourCase {
  const char* name;
  void (Output::*print)(std::string&);
  const char* ansi;
  int fg;
  int bg;
};

// Each routine has an overload for std::string& and one for a view, so the bare member address
// would be ambiguous. The cast picks the one that empties its argument, and #Name gives the trace
// its label.
#define COLOUR_CASE(Name, ansi, fg, bg) \
  ColourCase { #Name, static_cast < void (Output::*)(std::string&)>(&Output::Name), ansi, fg, bg }

// The local pair can't be derived from the parameters, so a new routine needs both spelled out.
// PrintBlue and PrintBlueOnGreen both send 1;34, yet show foreground 9 and 1; the parameter 47
// goes with background 15 in some rows and 7 in PrintBlueOnWhite.
const std::vector<ColourCase> kColourRoutines = {
    COLOUR_CASE(PrintBlackOnWhite, "0;30;47", 0, 15),
    COLOUR_CASE(PrintBlue, "1;34;40", 9, 0),
    COLOUR_CASE(PrintBlueOnGreen, "1;34;42", 1, 2),
    COLOUR_CASE(PrintBlueOnWhite, "0;34;47", 1, 7),
    COLOUR_CASE(PrintCyan, "1;36;40", 11, 0),
    COLOUR_CASE(PrintCyanOnBlue, "1;36;44", 11, 1),
    COLOUR_CASE(PrintGreyOnWhite, "1;30;47", 8, 15),
    COLOUR_CASE(PrintGreen, "1;32;40", 10, 0),
    COLOUR_CASE(PrintMagenta, "1;35;40", 13, 0),
    COLOUR_CASE(PrintRed, "1;31;40", 12, 0),
    COLOUR_CASE(PrintRedOnWhite, "0;31;47", 4, 15),
    COLOUR_CASE(PrintWhite, "1;37;40", 15, 0),
    COLOUR_CASE(PrintWhiteOnBlue, "1;37;44", 15, 1),
    COLOUR_CASE(PrintWhiteOnRed, "1;37;41", 15, 4),
    COLOUR_CASE(PrintWhiteOnWhite, "0;1;47", 15, 15),
    COLOUR_CASE(PrintYellow, "1;33;40", 14, 0),
    COLOUR_CASE(PrintYellowOnBlue, "1;33;44", 14, 1),
    COLOUR_CASE(PrintYellowOnWhite, "1;33;47", 14, 15),
};

TEST(OutputColours, EachRoutineSendsItsSequenceAndShowsItsPairLocally) {
  for (const ColourCase& c : kColourRoutines) {
    for (Mode mode : {Mode::kColour, Mode::kPlain, Mode::kLocal}) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(static_cast<int>(mode)));
      TestDoor door;
      Open(door, mode);
      door.screen.MoveCursor(5, 10);
      std::string text = "Hi";
      (door.kit.output.*c.print)(text);

      EXPECT_EQ(text, "");
      const std::string expected_wire = mode == Mode::kColour  ? Sgr(c.ansi) + "Hi"
                                        : mode == Mode::kPlain ? "Hi"
                                                               : "";
      EXPECT_EQ(door.TakeSent(), expected_wire);
      const std::uint8_t attr = pc::MakeAttribute(c.fg, c.bg);
      EXPECT_EQ(door.screen.At(5, 10), (pc::Cell{'H', attr}));
      EXPECT_EQ(door.screen.At(5, 11), (pc::Cell{'i', attr}));
      EXPECT_EQ(door.screen.CursorRow(), 5);
      EXPECT_EQ(door.screen.CursorColumn(), 12);
    }
  }
}

TEST(OutputColours, PrintColoredTakesPrefixAttributeAndBlinkForItselfAlone) {
  struct Case {
    Mode mode;
    std::string attr;
    int blink;
    std::string prefix;
    std::string wire;
    std::uint8_t local_attr;
  };
  const std::vector<Case> cases = {
      {Mode::kColour, "1;36;40", 1, "", Sgr("5;36;40") + "X" + Sgr("0"), 0x80 | 11},
      {Mode::kColour, "1;36;40", 0, "P", "P" + Sgr("1;36;40") + "X", 11},
      {Mode::kColour, "", 0, "", Sgr("") + "X", 11},
      {Mode::kColour, "", 1, "", Sgr("") + "X" + Sgr("0"), 0x80 | 11},
      {Mode::kPlain, "1;36;40", 1, "P", "PX", 0x80 | 11},
      {Mode::kLocal, "1;36;40", 1, "P", "", 0x80 | 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    TestDoor door;
    Open(door, c.mode);
    std::string text = "X";
    door.kit.output.PrintColored(text, 11, 0, c.attr, {doorkit::BlinkIf(c.blink == 1), c.prefix});
    EXPECT_EQ(door.TakeSent(), c.wire);
    EXPECT_EQ(door.screen.At(1, 1), (pc::Cell{'X', c.local_attr}));
    EXPECT_EQ(text, "");
    // Nothing of them is left for the next print.
    text = "Y";
    door.kit.output.PrintColored(text, 11, 0);
    EXPECT_EQ(door.TakeSent(), c.mode == Mode::kColour  ? Sgr("") + "Y"
                               : c.mode == Mode::kPlain ? "Y"
                                                        : "");
    EXPECT_EQ(door.screen.At(1, 2), (pc::Cell{'Y', 11}));
  }
}

TEST(OutputColours, EmptyTextSetsTheColourOnBothSidesOnly) {
  TestDoor door;
  door.OpenRemote(true);
  door.kit.output.PrintYellowOnBlue(std::string_view{});
  EXPECT_EQ(door.TakeSent(), Sgr("1;33;44"));
  EXPECT_EQ(door.screen.Attribute(), pc::MakeAttribute(14, 1));
  EXPECT_EQ(door.screen.CursorColumn(), 1);

  TestDoor local;
  local.OpenLocal();
  local.kit.output.PrintYellowOnBlue(std::string_view{});
  EXPECT_EQ(local.TakeSent(), "");
}

TEST(OutputColours, HotKeyAtThePrintsSafePointDoesNotTakeThePrintsColour) {
  TestDoor door;
  door.OpenRemote(true);
  Output& out = door.kit.output;
  int runs = 0;
  out.SetHotKeyCheck([&] {
    if (runs++ == 0) out.NewLine();  // a handler printing in the middle of a print
  });
  out.PrintCyan("X");
  EXPECT_EQ(door.TakeSent(), "\n\r" + Sgr("1;37;40") + Sgr("1;36;40") + "X");
  EXPECT_EQ(runs, 2);

  out.HoldHotKeyChecks(true);
  out.PrintCyan("Y");
  out.PollKey();
  EXPECT_EQ(runs, 2);
}

TEST(OutputColours, TextsOfEveryLengthReachBothSidesWhole) {
  // Lengths about where a print's bytes or its copy of a viewed text outgrow the room kept
  // for them on the stack, in both overloads, with and without blink (whose reset comes last).
  for (std::size_t length : {0, 15, 16, 255, 256, 257, 495, 496, 497, 500, 503, 2000}) {
    for (bool blink : {false, true}) {
      for (bool by_view : {false, true}) {
        SCOPED_TRACE(std::to_string(length) + (blink ? " blink" : "") + (by_view ? " view" : ""));
        TestDoor door;
        door.OpenRemote(true);
        std::string text;
        // The step of 7 has no common factor with 26, so the letters repeat only after 26
        // characters and neighbours differ. A lost, doubled or swapped byte then shows in the
        // comparison, which a run of one letter would hide.
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i * 7 % 26);
        const std::string given = text;
        // The prefix adds two bytes ahead of the colour sequence, and blink adds the reset behind
        // the text, so the bytes sent outgrow the text itself by a different amount in each case.
        const doorkit::PrintLook look{doorkit::BlinkIf(blink), "\n\r"};
        if (by_view) {
          door.kit.output.PrintCyan(std::string_view(given), look);
        } else {
          door.kit.output.PrintCyan(text, look);
          EXPECT_EQ(text, "");
        }
        EXPECT_EQ(door.TakeSent(),
                  "\n\r" + Sgr(blink ? "5;36;40" : "1;36;40") + given + (blink ? Sgr("0") : ""));
        std::string shown;
        // Gathers rows until the text is covered. The 2000 characters need 25 rows of 80, while 23
        // rows hold 1840, so both sides of the comparison are cut to what was gathered.
        for (int row = 1; row <= 23 && shown.size() < given.size(); ++row)
          shown += door.screen.RowText(row);
        EXPECT_EQ(shown.substr(0, given.size()), given.substr(0, shown.size()));
      }
    }
  }
}

TEST(OutputColours, AViewedTextChangedByAHotKeyPrintsAsItWasGiven) {
  // The view's text is a shared one that the hot key handled at the print's hot-key check
  // changes (as a chat's line input changes the input's working text).
  for (std::size_t length : {5, 300}) {
    SCOPED_TRACE(length);
    TestDoor door;
    door.OpenRemote(true);
    Output& out = door.kit.output;
    std::string shared(length, 'k');
    out.SetHotKeyCheck([&] { shared.assign(length, '!'); });
    out.PrintCyan(std::string_view(shared));
    EXPECT_EQ(door.TakeSent(), Sgr("1;36;40") + std::string(length, 'k'));
    EXPECT_EQ(door.screen.At(1, 1).ch, 'k');
  }
}

// The two sides break the line at different ends: the caller gets the break first and then the
// text, while the local screen shows the text on the current row and then moves down. An empty
// text still breaks the line and, in colour, sets white.
TEST(OutputLines, NewLineBreaksBeforeTheTextRemotelyAndAfterItLocally) {
  struct Case {
    Mode mode;
    std::string text;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {Mode::kPlain, "abc", "\n\rabc"},
      {Mode::kColour, "abc", "\n\r" + Sgr("1;37;40") + "abc"},
      {Mode::kColour, "", "\n\r" + Sgr("1;37;40")},
      {Mode::kLocal, "abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    TestDoor door;
    Open(door, c.mode);
    // Leaves something on the row, so that the local text can be seen to join it: 12 and abc give
    // 12abc, with the cursor at the start of row 2.
    door.kit.output.PrintWhite("12");
    door.TakeSent();
    std::string text = c.text;
    door.kit.output.NewLine(text);
    EXPECT_EQ(door.TakeSent(), c.wire);
    EXPECT_EQ(text, "");
    EXPECT_EQ(door.ScreenRow(1), "12" + c.text);
    EXPECT_EQ(door.screen.CursorRow(), 2);
    EXPECT_EQ(door.screen.CursorColumn(), 1);
  }
}

TEST(OutputScreen, ClearScreenInColourAndPlainMode) {
  struct Case {
    Mode mode;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {Mode::kColour, Sgr("1;37;40") + kEsc + "2J" + kEsc + "H" + Sgr("0")},
      {Mode::kPlain, "\n\n\n"},
      {Mode::kLocal, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    TestDoor door;
    Open(door, c.mode);
    door.screen.SetWindow(1, 23);
    door.screen.PutCell(24, 1, {'S', 4});
    door.kit.output.PrintRed("some text");
    door.kit.session.PageLines = 12;
    door.TakeSent();

    door.kit.output.ClearScreen();
    EXPECT_EQ(door.TakeSent(), c.wire);
    EXPECT_EQ(door.ScreenRow(1), "");
    EXPECT_EQ(door.screen.At(24, 1), (pc::Cell{'S', 4}));
    EXPECT_EQ(door.screen.CursorRow(), 1);
    EXPECT_EQ(door.screen.CursorColumn(), 1);
    EXPECT_EQ(door.screen.Attribute(), 0);  // black on black until the next print
    EXPECT_EQ(door.kit.session.PageLines, 0);
    // The clear's bytes went with it: the next print sends only its own.
    door.kit.output.PrintWhite("z");
    EXPECT_EQ(door.TakeSent(), c.mode == Mode::kColour  ? Sgr("1;37;40") + "z"
                               : c.mode == Mode::kPlain ? "z"
                                                        : "");
  }
}

TEST(OutputScreen, BackSpaceRemovesTheCharacterLeftOfTheCursor) {
  for (Mode mode : {Mode::kColour, Mode::kPlain, Mode::kLocal}) {
    TestDoor door;
    Open(door, mode);
    Output& out = door.kit.output;
    out.PrintYellowOnBlue("ab");
    door.TakeSent();
    out.BackSpace();
    EXPECT_EQ(door.TakeSent(), mode == Mode::kLocal ? "" : "\b \b");
    EXPECT_EQ(door.ScreenRow(1), "a");
    EXPECT_EQ(door.screen.At(1, 2).attr, pc::MakeAttribute(14, 1));
    EXPECT_EQ(door.screen.CursorColumn(), 2);
  }

  TestDoor door;  // at the first column nothing is left of the cursor
  door.OpenLocal();
  door.screen.PutCell(1, 80, {'z', 7});
  door.screen.MoveCursor(2, 1);
  door.kit.output.BackSpace();
  EXPECT_EQ(door.screen.At(1, 80).ch, 'z');
  EXPECT_EQ(door.screen.CursorRow(), 2);
  EXPECT_EQ(door.screen.CursorColumn(), 1);

  door.kit.output.PrintWhite(std::string(80, 'x'));  // a full row: the cursor stands past it
  door.kit.output.BackSpace();
  EXPECT_EQ(door.ScreenRow(2), std::string(79, 'x'));
}

TEST(OutputScreen, LocateRoundsAndSendsPlainNumbers) {
  struct Case {
    double row;
    double column;
    std::string wire;
    int local_row;
    int local_column;
  };
  // The caller gets the rounded numbers, raised to at least 1 but not cut at the top, while the
  // local cursor is also held inside the window. Thus 80.6 is sent as 81 but stands in column 80
  // locally, and row 24 is sent as it is but becomes row 23.
  const std::vector<Case> cases = {
      {8, 24, kEsc + "8;24H", 8, 24},
      {1, 1, kEsc + "1;1H", 1, 1},
      {7.5, 2.5, kEsc + "8;2H", 8, 2},  // halves to even
      {12.4, 80.6, kEsc + "12;81H", 12, 80},
      {24, 5, kEsc + "24;5H", 23, 5},  // the status rows stay the sysop's
      {0, -3, kEsc + "1;1H", 1, 1},
  };
  // Positioning is sent to a plain caller as well; only colour depends on the mode.
  for (Mode mode : {Mode::kColour, Mode::kPlain}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.wire);
      TestDoor door;
      Open(door, mode);
      door.screen.SetWindow(1, 23);
      door.kit.output.Locate(c.row, c.column);
      EXPECT_EQ(door.TakeSent(), c.wire);
      EXPECT_EQ(door.screen.CursorRow(), c.local_row);
      EXPECT_EQ(door.screen.CursorColumn(), c.local_column);
    }
  }
}

TEST(OutputScreen, SendAnsiAndTheCursorModesReachOnlyTheCaller) {
  TestDoor door;
  door.OpenRemote(false);
  std::string text = "2K";
  door.kit.output.SendAnsi(text);
  // SendAnsi puts the introducer in front of the caller's own string and leaves the result there,
  // unlike the prints, which empty it.
  EXPECT_EQ(text, kEsc + "2K");
  door.kit.output.CursorOff();
  // The classic mode first, then the one today's terminals hide their cursor with.
  EXPECT_EQ(door.TakeSent(), kEsc + "2K" + kEsc + "5h" + kEsc + "?25l");
  EXPECT_FALSE(door.screen.CursorVisible());
  door.kit.output.CursorOn();
  EXPECT_EQ(door.TakeSent(), kEsc + "?25h");
  EXPECT_TRUE(door.screen.CursorVisible());
  EXPECT_EQ(door.ScreenRow(1), "");

  TestDoor local;
  local.OpenLocal();
  local.kit.output.CursorOff();
  EXPECT_EQ(local.TakeSent(), "");
  EXPECT_FALSE(local.screen.CursorVisible());
  local.kit.output.CursorOn();
  EXPECT_EQ(local.TakeSent(), "");
  EXPECT_TRUE(local.screen.CursorVisible());
}

// Positions first, then sets white and writes 79 blanks. From column 1 these end in column 79, so
// the last r of the row of 80 remains and the row does not overflow.
TEST(OutputScreen, ClearLineBlanksSeventyNineColumnsInWhite) {
  TestDoor door;
  door.OpenRemote(true);
  door.screen.MoveCursor(3, 1);
  door.kit.output.PrintRed(std::string(80, 'r'));
  door.TakeSent();
  door.kit.output.ClearLine(3, 1);
  EXPECT_EQ(door.TakeSent(), kEsc + "3;1H" + Sgr("1;37;40") + std::string(79, ' '));
  EXPECT_EQ(door.ScreenRow(3), std::string(79, ' ') + "r");
}

TEST(OutputCentring, PadAndColumnDifferByOne) {
  struct Case {
    std::size_t length;
    std::size_t blanks;
    int column;
  };
  const std::vector<Case> cases = {
      {39, 20, 20}, {22, 28, 28}, {0, 39, 39}, {77, 1, 1}, {79, 0, 1}, {200, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TestDoor door;
    door.OpenRemote(false);
    const std::string text(c.length, 'x');
    door.kit.output.CenterPad(text);
    EXPECT_EQ(door.TakeSent(), std::string(c.blanks, ' '));
    EXPECT_EQ(text.size(), c.length);
    EXPECT_EQ(Output::CenterColumn(text), c.column);
  }
}

TEST(OutputPrompt, PressEnterPromptColours) {
  TestDoor door;
  door.OpenRemote(true);
  door.kit.output.PressEnterPrompt();
  EXPECT_EQ(door.TakeSent(), Sgr("1;37;40") + "Press " + Sgr("1;32;40") + "[" + Sgr("1;33;40") +
                                 "Enter" + Sgr("1;32;40") + "]" + Sgr("1;36;40") +
                                 " to continue...");
  EXPECT_EQ(door.ScreenRow(1), "Press [Enter] to continue...");
  EXPECT_EQ(door.screen.At(1, 8).attr, pc::MakeAttribute(14, 0));
  EXPECT_EQ(door.screen.CursorRow(), 1);
}

TEST(OutputKeys, PollKeyTakesTheCallerFirstAndUpperCases) {
  TestDoor door;
  door.OpenRemote(true);
  door.line->Feed("a");
  door.keyboard.Type("b");
  door.kit.machine.bus.Service();

  EXPECT_EQ(door.kit.output.PollKey(), "A");
  EXPECT_EQ(door.kit.output.PollKey(), "B");
  EXPECT_EQ(door.kit.output.PollKey(), "");
}

TEST(OutputKeys, PollKeyKeepsExtendedKeysAsNulAndScanCode) {
  TestDoor door;
  door.OpenLocal();
  const std::string ctrl_left = std::string(1, '\0') + "s";  // scan code 0x73
  const std::string f2 = std::string(1, '\0') + "\x3c";      // F1 is the sysop's
  door.keyboard.Press(f2);
  door.keyboard.Press(ctrl_left);
  door.keyboard.Press(std::string(1, static_cast<char>(0x84)));  // CP437 a-umlaut
  EXPECT_EQ(door.kit.output.PollKey(), f2);
  EXPECT_EQ(door.kit.output.PollKey(), ctrl_left);
  EXPECT_EQ(door.kit.output.PollKey(), std::string(1, static_cast<char>(0x84)));
}

TEST(OutputRobustness, AnyBytesThroughAnyRoutine) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::vector<std::string> texts = {"", every_byte, std::string(5000, '\xdb'),
                                          std::string(300, '\n'), std::string(1, '\0')};
  for (Mode mode : {Mode::kColour, Mode::kPlain, Mode::kLocal}) {
    TestDoor door;
    Open(door, mode);
    Output& out = door.kit.output;
    door.screen.SetWindow(1, 23);
    for (int c = 1; c <= 80; ++c) {
      door.screen.PutCell(24, c, {219, 4});
      door.screen.PutCell(25, c, {219, 1});
    }
    std::string plain_wire;
    for (const std::string& original : texts) {
      for (const ColourCase& c : kColourRoutines) {
        std::string text = original;
        (out.*c.print)(text);
        EXPECT_EQ(text, "");
        plain_wire += original;
      }
      std::string text = original;
      out.NewLine(text);
      EXPECT_EQ(text, "");
      plain_wire += "\n\r" + original;
      out.CenterPad(original);
      plain_wire += std::string(original.size() < 79 ? (79 - original.size()) / 2 : 0, ' ');
      EXPECT_GE(Output::CenterColumn(original), 1);
      out.BackSpace();
      plain_wire += "\b \b";
    }
    const std::string sent = door.TakeSent();
    if (mode == Mode::kPlain) {
      EXPECT_EQ(sent, plain_wire);
    } else if (mode == Mode::kLocal) {
      EXPECT_EQ(sent, "");
    }
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(door.screen.At(24, c), (pc::Cell{219, 4}));
      ASSERT_EQ(door.screen.At(25, c), (pc::Cell{219, 1}));
    }
  }
}

}  // namespace
