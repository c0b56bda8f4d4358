#pragma once
// The local screen shown on the sysop's terminal through ncursesw: only the cells that
// changed since the last paint are sent, CP437 appears as the matching Unicode characters
// (ASCII look-alikes where the terminal has no UTF-8), attributes as the 16 colours with
// blinking, and the cursor where the screen has it. A terminal smaller than 80 x 25 shows a
// one-line notice instead, and the picture comes back when it grows. A footer line, when
// set, is shown under the picture on a terminal that has a row to spare.

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "pc/renderer.h"
#include "pc/text_screen.h"

struct screen;  // ncurses' SCREEN

namespace console {

// Makes LC_CTYPE the environment's locale, or a UTF-8 one when the environment asks for
// UTF-8 or names no locale at all (today's terminals speak UTF-8). Only the character type
// is changed, never number formats. True when the character type is UTF-8.
bool SetUpTerminalLocale();

// Whether this machine's terminal database describes the terminal type term.
bool TerminalTypeKnown(const char* term);

class TerminalRenderer : public pc::Renderer {
 public:
  // Takes over the terminal on fd, which stays the caller's to close after the renderer is
  // gone. term names the terminal type (nullptr: $TERM). Nullptr when the terminal type is
  // unknown or curses cannot start on it.
  static std::unique_ptr<TerminalRenderer> Open(int fd, const char* term = nullptr);
  ~TerminalRenderer() override;
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  void Present(const pc::TextScreen& screen) override;
  // Gives the terminal back as it was found. Safe to call more than once and on every way
  // out; after it Present paints nothing.
  void Restore() override;

  // The line shown under the picture when the terminal has more than 25 rows (ASCII).
  void SetFooter(std::string text);
  // What the too-small notice says after the sizes (ASCII): how to get out, say.
  void SetTooSmallHint(std::string text) { too_small_hint_ = std::move(text); }

  // True when characters go out as UTF-8.
  bool Utf8() const { return utf8_; }
  // True while the terminal is too small for the picture and the notice is shown.
  bool TooSmall() const { return too_small_; }

 private:
  TerminalRenderer(int fd, struct screen* curses, std::FILE* out, std::FILE* in, bool utf8);
  void SetUpColours();
  bool FollowSize();
  void ShowTooSmall();
  void PaintCell(int row, int column, pc::Cell cell);
  short PairOf(int fg, int bg) const;

  int fd_;
  struct screen* curses_;
  std::FILE* out_;
  std::FILE* in_;
  bool utf8_;
  bool active_ = true;
  int colours_ = 0;  // 16, 8 (bright as bold) or 0 (no colour)
  int rows_ = 0;
  int columns_ = 0;
  bool too_small_ = false;
  bool painted_ = false;  // shadow_ holds what the terminal shows
  std::array<pc::Cell, pc::TextScreen::kRows * pc::TextScreen::kColumns> shadow_{};
  int cursor_row_ = -1;
  int cursor_column_ = -1;
  int cursor_shown_ = -1;  // curs_set state last set; -1 unknown
  std::string footer_;
  std::string too_small_hint_;
  bool footer_shown_ = false;  // footer_ is what the terminal shows under the picture
};

}  // namespace console
