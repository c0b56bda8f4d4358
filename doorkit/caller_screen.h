#pragma once
// A model of the caller's ANSI terminal, 80 x 25, fed the bytes the door sends: the glyph and
// attribute of every cell, the cursor and the current SGR pen. What a byte stream leaves
// uncertain (the screen before the first clear, the cursor after a sequence this model does
// not know) is kept as unknown, so that nothing is ever painted on a guess.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit {

// The colours of a cell or of the pen. The low byte is the PC's layout of the SGR colours
// (ANSI numbers: 0 black, 1 red, ... 7 white): foreground in bits 0-2, bold (bright) in bit 3,
// background in bits 4-6, blink in bit 7. Two more bits say that a colour is the terminal's
// own default rather than a palette colour (after SGR 0, 39 or 49): its bits then read 7 for
// the foreground and 0 for the background, the way an ANSI-BBS terminal shows the defaults,
// but a terminal with a theme of its own shows them in colours of its own.
using CallerAttr = std::uint16_t;
inline constexpr CallerAttr kForegroundBits = 0x07;
inline constexpr CallerAttr kBold = 0x08;
inline constexpr CallerAttr kBackgroundBits = 0x70;
inline constexpr CallerAttr kBlink = 0x80;
inline constexpr CallerAttr kDefaultForeground = 0x100;
inline constexpr CallerAttr kDefaultBackground = 0x200;
// What a blank shows: its background alone.
inline constexpr CallerAttr kBackground = kBackgroundBits | kDefaultBackground;
inline constexpr CallerAttr kForeground = kForegroundBits | kDefaultForeground;

// One cell as a terminal shows it.
struct CallerCell {
  std::uint8_t ch = ' ';
  bool known = false;
  CallerAttr attr = kDefaultForeground | kDefaultBackground | 0x07;
};

// True when both cells are known and look the same: the same glyph in the same colours,
// or both blank on the same background (a blank shows no foreground and no blinking).
inline bool LookAlike(const CallerCell& a, const CallerCell& b) {
  if (!a.known || !b.known || a.ch != b.ch) return false;
  return a.attr == b.attr || (a.ch == ' ' && ((a.attr ^ b.attr) & kBackground) == 0);
}

class CallerScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  // SGR 0: the terminal's default colours (grey on black on an ANSI-BBS terminal).
  static constexpr CallerAttr kDefaultPen = kDefaultForeground | kDefaultBackground | 0x07;

  // How a token is to be handled by a sender that paints by difference.
  enum class Kind {
    kScreen,   // its whole effect is on cells, cursor and pen, and this model knows it
    kInOrder,  // no effect on cells (a bell, a mode), but it must reach the caller in order
    kUnknown,  // an effect this model cannot follow: it goes out as it is, and what it may
               // have changed is unknown afterwards
  };

  // Cautious: the cursor counts as unknown where terminals disagree, after a glyph in the
  // last column (some wrap at once, some late) and after a clear (ANSI.SYS homes the cursor,
  // a VT100 does not). Otherwise the reading is an ANSI-BBS terminal's: a clear homes the
  // cursor and the last column wraps late.
  explicit CallerScreen(bool cautious);

  // The length of the first token of bytes (a byte, or a whole escape sequence); 0 when the
  // bytes begin an escape sequence that is not complete yet.
  static std::size_t TokenLength(std::string_view bytes);
  Kind Classify(std::string_view token) const;
  void Apply(std::string_view token) { Apply(token, Classify(token)); }
  // The same, with the token's kind already classified.
  void Apply(std::string_view token, Kind kind);
  // When bytes begin with a whole SGR or cursor position of plain numbers that is of kind
  // kScreen, applies it and returns its length; otherwise 0, and nothing is applied.
  std::size_t ApplyColourOrPlace(std::string_view bytes);
  // Applies the token when it is of kind kScreen, and says whether it was.
  bool ApplyIfScreen(std::string_view token);
  // Applies every whole token of bytes, as Apply would one by one, and returns how many
  // bytes they took: what is left begins an escape sequence that is not complete yet. Runs
  // of glyphs at a known place in a known colour, and SGR and cursor positions of plain
  // numbers, are read once each (PutGlyphs, ApplyColourOrPlace); only the rest is
  // classified token by token.
  std::size_t Follow(std::string_view bytes);
  // The same; a trailing incomplete sequence is ignored.
  void Feed(std::string_view bytes) { Follow(bytes); }

  const CallerCell& At(int row, int column) const { return cells_[row - 1][column - 1]; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  bool CursorKnown() const { return cursor_known_; }
  // The last column was written and the next glyph goes to the next row.
  bool PendingWrap() const { return pending_wrap_; }
  CallerAttr Pen() const { return pen_; }
  // The cursor is shown (no ESC [?25l since the last ESC [?25h; shown at first).
  bool CursorShown() const { return cursor_shown_; }
  bool PenKnown() const { return pen_known_; }

  // For a sender that knows what each byte it sends does, without reading them again:
  // PutGlyphs writes the leading glyphs of bytes (up to a control byte or an ESC) while the
  // cursor and the pen are known, and returns how many it wrote; PutGlyph writes one glyph
  // at a known cursor; the others are what a move to (row, column), an SGR leaving the pen
  // at pen, and ESC [K do.
  std::size_t PutGlyphs(std::string_view bytes);
  void PutGlyph(std::uint8_t ch) {
    changes_.any = true;
    Put(ch);
  }
  void MoveCursor(int row, int column) {
    changes_.any = true;
    row_ = row;
    column_ = column;
    cursor_known_ = true;
    pending_wrap_ = false;
  }
  void SetPen(CallerAttr pen) {
    changes_.any = true;
    pen_ = pen;
    pen_known_ = true;
  }
  void EraseToEndOfLine() {
    changes_.any = true;
    Erase(row_, column_, kColumns);
  }

  // Takes every cell, the cursor and the pen of other (not its caution).
  void CopyStateFrom(const CallerScreen& other);
  void ForgetCursor() { cursor_known_ = false; }
  void ForgetPen() { pen_known_ = false; }

  // What happened since the last call: anything at all, a whole-screen clear (with the pen
  // it cleared in) and the lines scrolled since the last clear.
  struct Changes {
    bool any = false;
    bool cleared = false;
    CallerAttr clear_pen = kDefaultPen;
    int scrolls = 0;
  };
  Changes TakeChanges();
  bool Changed() const { return changes_.any; }
  void MarkChanged() { changes_.any = true; }

 private:
  void Put(std::uint8_t ch) {
    if (pending_wrap_) Wrap();
    CallerCell& cell = cells_[row_ - 1][column_ - 1];
    cell.ch = ch;
    cell.attr = pen_;
    cell.known = pen_known_;
    if (column_ < kColumns) {
      ++column_;
    } else if (cautious_) {
      cursor_known_ = false;
    } else {
      pending_wrap_ = true;
    }
  }
  void Wrap();
  void LineFeed();
  void Erase(int row, int from, int to);
  void ApplyCsi(std::string_view token);
  void ApplySgr(std::string_view params);
  void ForgetCells();

  // What a plain SGR does, kept by its bytes after ESC [ (at most 8, the final 'm' last)
  // so that the few colours a door sends again and again are parsed once: the pen becomes
  // (pen & keep) | set, and is known afterwards when after_known (it was known before) or
  // after_unknown (it was not) says so.
  struct RecentColour {
    std::uint64_t key = 0;  // 0: an empty slot (a final byte is never 0)
    CallerAttr keep = 0;
    CallerAttr set = 0;
    bool after_known = false;
    bool after_unknown = false;
  };
  static constexpr std::size_t kRecentColours = 64;
  // Applies a colour when it leaves the pen known (kind kScreen), and says whether it did.
  bool ApplyColour(const RecentColour& colour);
  void Place(int row, int column);
  // ApplyColourOrPlace for any sequence, its numbers read one by one (out of line, so that
  // the short forms stay a few instructions).
  [[gnu::noinline]] std::size_t ParseColourOrPlace(std::string_view bytes, RecentColour* remember);

  bool cautious_;
  std::array<std::array<CallerCell, kColumns>, kRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool cursor_known_ = false;
  bool pending_wrap_ = false;
  CallerAttr pen_ = kDefaultPen;
  bool pen_known_ = true;
  bool cursor_shown_ = true;
  Changes changes_;
  std::array<RecentColour, kRecentColours> recent_colours_{};
};

// The shortest SGR sequence that takes a terminal's pen from pen (unknown when !pen_known)
// to one that paints want; for a blank only the background has to match. Uses only the
// parameters every ANSI terminal takes: 0, 1, 5, 30-37, 40-47 (a default colour comes back
// with a reset). Empty when nothing changes.
std::string SgrFor(CallerAttr pen, bool pen_known, CallerAttr want, bool blank);

// The same sequence without a heap allocation, with the pen it leaves (pen itself when the
// sequence is empty).
struct SgrBytes {
  char data[24];
  std::uint8_t size = 0;
  CallerAttr result = 0;
  void Put(char c) { data[size++] = c; }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  std::string_view View() const { return {data, size}; }
};
SgrBytes SgrChange(CallerAttr pen, bool pen_known, CallerAttr want, bool blank);

}  // namespace doorkit
