#include "doorkit/output.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "doorkit/print_bytes.h"
#include "doorkit/text.h"

namespace doorkit {

namespace {

constexpr std::string_view kCsi = "\x1b[";

// The colour routines' remote SGR lists and local colours.
constexpr ColourPair kBlackOnWhite{"0;30;47", 0, 15};
constexpr ColourPair kBlue{"1;34;40", 9, 0};
constexpr ColourPair kBlueOnGreen{"1;34;42", 1, 2};
constexpr ColourPair kBlueOnWhite{"0;34;47", 1, 7};
constexpr ColourPair kCyan{"1;36;40", 11, 0};
constexpr ColourPair kCyanOnBlue{"1;36;44", 11, 1};
constexpr ColourPair kGreyOnWhite{"1;30;47", 8, 15};
constexpr ColourPair kGreen{"1;32;40", 10, 0};
constexpr ColourPair kMagenta{"1;35;40", 13, 0};
constexpr ColourPair kRed{"1;31;40", 12, 0};
constexpr ColourPair kRedOnWhite{"0;31;47", 4, 15};
constexpr ColourPair kWhite{"1;37;40", 15, 0};
constexpr ColourPair kWhiteOnBlue{"1;37;44", 15, 1};
constexpr ColourPair kWhiteOnRed{"1;37;41", 15, 4};
constexpr ColourPair kWhiteOnWhite{"0;1;47", 15, 15};
constexpr ColourPair kYellow{"1;33;40", 14, 0};
constexpr ColourPair kYellowOnBlue{"1;33;44", 14, 1};
constexpr ColourPair kYellowOnWhite{"1;33;47", 14, 15};

// The caller's attribute (ANSI colour numbers, CallerCell's layout) of a local one (PC
// colour numbers).
std::uint8_t CallerAttribute(std::uint8_t pc) {
  auto ansi = [](int colour) { return (colour & 2) | (colour & 1) << 2 | (colour & 4) >> 2; };
  return static_cast<std::uint8_t>(ansi(pc & 7) | ansi(pc >> 4 & 7) << 4 | (pc & 0x88));
}

// A glyph as it can be sent: the controls a terminal acts on go out as blanks.
char Sendable(std::uint8_t ch) {
  switch (ch) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 27:
      return ' ';
    default:
      return static_cast<char>(ch);
  }
}

// The room a print's lead may take: the look's prefix, then ESC [, the SGR list and m.
std::size_t LeadRoom(std::string_view ansi, const PrintLook& look) {
  return look.prefix.size() + kCsi.size() + ansi.size() + 1;
}

// An extended key (NUL and a scan code) is not a letter and keeps its scan code.
bool IsExtendedKey(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }

}  // namespace

Output::Output(Session& session, serial::ComDriver& com, pc::Machine& machine)
    : session_(session),
      com_(com),
      machine_(machine),
      record_(machine.clock),
      caller_keys_(com, machine.clock, session.caller_keys_off, record_),
      compact_([this](std::string_view bytes) { ToPort(bytes); }) {}

void Output::ToPort(std::string_view bytes) {
  if (sent_) sent_(bytes);
  record_.Sent(bytes);
  com_.ComSendString(bytes);
}

void Output::Send(std::string_view bytes) {
  if (session_.CompactScreens()) {
    compact_used_ = true;
    compact_.Take(bytes);
    return;
  }
  if (compact_used_) {
    compact_.Finish();
    compact_.Reset();
    compact_used_ = false;
  }
  if (session_.AnsiCaller()) sent_screen_.Sent(bytes);
  ToPort(bytes);
}

void Output::FlushScreen() {
  if (compact_used_ && !session_.LocalMode) compact_.Flush();
}

void Output::FinishScreen() {
  if (compact_used_ && !session_.LocalMode) compact_.Finish();
}

CallerScreen Output::CallerScreenNow() {
  if (compact_used_) return compact_.Target();
  return sent_screen_.Screen();
}

void Output::PaintCallerScreen(const CallerScreen& shown) {
  if (session_.LocalMode || !session_.AnsiCaller()) return;
  const pc::TextScreen& screen = machine_.screen;
  // A cell the caller's screen leaves unknown: the local screen's in the text window, a
  // blank below it.
  auto cell_at = [&](int row, int column) {
    const CallerCell& cell = shown.At(row, column);
    if (cell.known) return cell;
    if (row > screen.WindowBottom()) return CallerCell{' ', true, 0x07};
    const pc::Cell& local = screen.At(row, column);
    return CallerCell{local.ch, true, CallerAttribute(local.attr)};
  };
  // Cleared as a clear of the door clears: in bright white on the palette's black, never on
  // the terminal's own default background.
  std::string bytes = "\x1b[0;1;37;40m\x1b[2J\x1b[H";
  CallerAttr pen = 0x0F;
  for (int row = 1; row <= CallerScreen::kRows; ++row) {
    // The last cell of the last row is never written: some terminals scroll after it.
    int last = row == CallerScreen::kRows ? CallerScreen::kColumns - 1 : CallerScreen::kColumns;
    auto blank_on_black = [&](int column) {
      const CallerCell cell = cell_at(row, column);
      return cell.ch == ' ' && (cell.attr & kBackground) == 0;
    };
    while (last > 0 && blank_on_black(last)) --last;
    if (last == 0) continue;
    bytes += kCsi;
    bytes += Digits(row) + ";1H";
    for (int column = 1; column <= last; ++column) {
      const CallerCell cell = cell_at(row, column);
      // A blank shows only its background.
      if (cell.ch != ' ' || ((cell.attr ^ pen) & kBackground) != 0) {
        const SgrBytes change = SgrChange(pen, true, cell.attr, cell.ch == ' ');
        bytes += change.View();
        pen = change.result;
      }
      bytes += Sendable(cell.ch);
    }
  }
  const bool cursor_known = shown.CursorKnown();
  bytes += kCsi;
  bytes += Digits(cursor_known ? shown.CursorRow() : screen.CursorRow()) + ";" +
           Digits(cursor_known ? shown.CursorColumn() : screen.CursorColumn()) + "H";
  bytes += kCsi;
  bytes += shown.CursorShown() ? kCursorShown : kCursorHidden;
  caller_cursor_shown_ = shown.CursorShown();
  if (shown.PenKnown()) bytes += SgrFor(pen, true, shown.Pen(), false);
  Send(bytes);
}

void Output::PrintColored(std::string& text, int fg, int bg, std::string_view ansi,
                          const PrintLook& look) {
  // The text is taken before the hot-key check: a hot key handled there prints through these
  // routines too and must not see or change what this print was given.
  PrintBytes bytes(text, LeadRoom(ansi, look));
  text.clear();
  PrintOwned(bytes, fg, bg, ansi, look);
  text.clear();
}

void Output::PrintColored(std::string_view text, int fg, int bg, std::string_view ansi,
                          const PrintLook& look) {
  PrintBytes bytes(text, LeadRoom(ansi, look));
  PrintOwned(bytes, fg, bg, ansi, look);
}

void Output::PrintOwned(PrintBytes& bytes, int fg, int bg, std::string_view ansi,
                        const PrintLook& look) {
  const bool blink = look.blink == Blink::kYes;

  CheckHotKeys();

  pc::TextScreen& screen = machine_.screen;
  screen.SetColour(blink ? fg + 16 : fg, bg);
  screen.Write(bytes.Text());

  if (session_.LocalMode) return;
  if (session_.AnsiCaller()) {
    bytes.Prepend("m");
    if (blink && !ansi.empty()) {
      bytes.Prepend(ansi.substr(1));
      bytes.Prepend("5");  // bold gives way to blink
    } else {
      bytes.Prepend(ansi);
    }
    bytes.Prepend(kCsi);
    if (blink) bytes.Append("\x1b[0m");
  }
  bytes.Prepend(look.prefix);
  if (!bytes.Bytes().empty()) Send(bytes.Bytes());
}

void Output::PrintPair(const ColourPair& pair, std::string& text, const PrintLook& look) {
  PrintColored(text, pair.fg, pair.bg, pair.ansi, look);
}

void Output::PrintPair(const ColourPair& pair, std::string_view text, const PrintLook& look) {
  PrintColored(text, pair.fg, pair.bg, pair.ansi, look);
}

#define DOORKIT_DEFINE_COLOUR_ROUTINE(Name, pair)                                              \
  void Output::Name(std::string& text) { PrintPair(pair, text); }                              \
  void Output::Name(std::string_view text) { PrintPair(pair, text); }                          \
  void Output::Name(std::string& text, const PrintLook& look) { PrintPair(pair, text, look); } \
  void Output::Name(std::string_view text, const PrintLook& look) { PrintPair(pair, text, look); }
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintBlackOnWhite, kBlackOnWhite)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintBlue, kBlue)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintBlueOnGreen, kBlueOnGreen)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintBlueOnWhite, kBlueOnWhite)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintCyan, kCyan)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintCyanOnBlue, kCyanOnBlue)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintGreyOnWhite, kGreyOnWhite)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintGreen, kGreen)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintMagenta, kMagenta)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintRed, kRed)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintRedOnWhite, kRedOnWhite)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintWhite, kWhite)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintWhiteOnBlue, kWhiteOnBlue)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintWhiteOnRed, kWhiteOnRed)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintWhiteOnWhite, kWhiteOnWhite)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintYellow, kYellow)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintYellowOnBlue, kYellowOnBlue)
DOORKIT_DEFINE_COLOUR_ROUTINE(PrintYellowOnWhite, kYellowOnWhite)
#undef DOORKIT_DEFINE_COLOUR_ROUTINE

void Output::NewLine(std::string& text) {
  // The remote line break goes out before the text, the local one after it.
  PrintPair(kWhite, text, {.prefix = "\n\r"});
  machine_.screen.NewLine();
}

void Output::NewLine(std::string_view text) {
  PrintPair(kWhite, text, {.prefix = "\n\r"});
  machine_.screen.NewLine();
}

void Output::SendAnsi(std::string& text) {
  text.insert(0, kCsi);
  if (!session_.LocalMode) Send(text);
}

void Output::SendAnsi(std::string_view text) {
  if (session_.LocalMode) return;
  PrintBytes bytes(text, kCsi.size());
  bytes.Prepend(kCsi);
  Send(bytes.Bytes());
}

void Output::Locate(double row, double column) {
  // Positions below 1 do not exist on either screen; they are taken as 1.
  int r = std::max(1, RoundHalfEven(row));
  int c = std::max(1, RoundHalfEven(column));
  pc::TextScreen& screen = machine_.screen;
  // Locally the cursor stays inside the scroll window, so the status rows are never
  // written by a print.
  screen.MoveCursor(std::clamp(r, screen.WindowTop(), screen.WindowBottom()), c);
  if (session_.LocalMode) return;
  // ESC [ row ; column H, built in place; an int takes at most 11 characters.
  constexpr int kIntChars = 11;
  char move[2 + kIntChars + 1 + kIntChars + 1] = {'\x1b', '['};
  char* end = std::to_chars(move + 2, move + 2 + kIntChars, r).ptr;
  *end++ = ';';
  end = std::to_chars(end, end + kIntChars, c).ptr;
  *end++ = 'H';
  Send(std::string_view(move, static_cast<std::size_t>(end - move)));
}

void Output::ClearScreen() {
  const bool ansi = session_.AnsiCaller();
  // Nothing sent before shows after the clear; the colour it clears in comes next.
  if (ansi) sent_screen_.Cleared(caller_cursor_shown_);
  PrintWhite(std::string_view{});
  machine_.screen.ClearWindow();
  // ESC [2J homes the cursor on an ANSI-BBS terminal only; ESC [H homes it everywhere.
  constexpr std::string_view kAnsiClear = "\x1b[2J\x1b[H";
  session_.PageLines = 0;
  PrintColored(std::string_view{}, 0, 0, ansi ? "0" : "", {.prefix = ansi ? kAnsiClear : "\n\n\n"});
}

void Output::BackSpace() {
  if (!session_.LocalMode) Send("\b \b");
  pc::TextScreen& screen = machine_.screen;
  int row = screen.CursorRow();
  int column = screen.CursorColumn();
  if (column <= 1) return;  // nothing stands left of the first column
  screen.MoveCursor(row, column - 1);
  screen.Write(" ");
  screen.MoveCursor(row, column - 1);
}

void Output::CursorOff() {
  machine_.screen.ShowCursor(false);
  caller_cursor_shown_ = false;
  SendAnsi("5h");
  // The classic mode above is ignored by today's terminals; the private mode hides their
  // cursor, and one that knows only the classic bytes still gets those first.
  SendAnsi(kCursorHidden);
}

void Output::CursorOn() {
  machine_.screen.ShowCursor(true);
  caller_cursor_shown_ = true;
  SendAnsi(kCursorShown);
}

void Output::ClearLine(double row, double column) {
  Locate(row, column);
  PrintWhite(std::string(79, ' '));
}

void Output::CenterPad(const std::string& text) {
  long long blanks = (79 - static_cast<long long>(text.size())) / 2;
  PrintWhite(std::string(static_cast<std::size_t>(std::max(0LL, blanks)), ' '));
}

int Output::CenterColumn(const std::string& text) {
  double centre = std::floor((79.0 - static_cast<double>(text.size())) / 2.0);
  return centre < 1 ? 1 : static_cast<int>(centre);
}

void Output::PressEnterPrompt() {
  PrintWhite("Press ");
  PrintGreen("[");
  PrintYellow("Enter");
  PrintGreen("]");
  PrintCyan(" to continue...");
}

std::string Output::PollKey() {
  CheckHotKeys();
  std::string key = caller_keys_.Next();
  if (key.empty()) key = machine_.keyboard.ReadKey();
  if (!IsExtendedKey(key)) key = Upper(key);
  return key;
}

}  // namespace doorkit
