#include "console/terminal_renderer.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "host/cp437.h"

namespace console {
namespace {

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The locale the environment asks for as the character type, or an empty text.
std::string RequestedLocale() {
  // The order is the precedence of POSIX: LC_ALL beats LC_CTYPE, which beats LANG. An empty
  // variable counts as unset.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// "C" and "POSIX" count as no wish, so UTF-8 may be tried; "de_DE.ISO-8859-1" is a wish for
// something else and gives false.
bool NamesUtf8OrNothing(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.empty() || name == "c" || name == "posix" ||
         name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

// The curses colour of a PC colour 0..7 (PC: blue 1, red 4; curses: red 1, blue 4).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kNeedRows = pc::TextScreen::kRows;
constexpr int kNeedColumns = pc::TextScreen::kColumns;

}  // namespace

bool SetUpTerminalLocale() {
  const char* current = std::setlocale(LC_CTYPE, "");
  if (current != nullptr && LocaleIsUtf8()) return true;
  if (NamesUtf8OrNothing(RequestedLocale())) {
    // Reached also when the environment names a UTF-8 locale this machine lacks; the first of
    // these that is installed stands in for it.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (std::setlocale(LC_CTYPE, name) != nullptr && LocaleIsUtf8()) return true;
    }
  }
  if (current == nullptr) std::setlocale(LC_CTYPE, "C");
  return LocaleIsUtf8();
}

bool TerminalTypeKnown(const char* term) {
  // setupterm replaces cur_term, so the old one is put back afterwards for a curses screen that
  // may be running.
  TERMINAL* saved = cur_term;
  int found = 0;
  // With a place for the error given, setupterm returns on failure instead of ending the program.
  if (setupterm(term, -1, &found) != OK) return false;
  del_curterm(cur_term);
  set_curterm(saved);
  return true;
}

std::unique_ptr<TerminalRenderer> TerminalRenderer::Open(int fd, const char* term) {
  if (fd < 0) return nullptr;
  const bool utf8 = SetUpTerminalLocale();
  // Two streams of their own, so that closing them leaves fd open.
  int out_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  int in_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* out = out_fd >= 0 ? ::fdopen(out_fd, "w") : nullptr;
  std::FILE* in = in_fd >= 0 ? ::fdopen(in_fd, "r") : nullptr;
  if (out == nullptr || in == nullptr) {
    // fclose also closes the descriptor under a stream, so a bare close is used only where fdopen
    // made no stream.
    if (out != nullptr)
      std::fclose(out);
    else if (out_fd >= 0)
      ::close(out_fd);
    if (in != nullptr)
      std::fclose(in);
    else if (in_fd >= 0)
      ::close(in_fd);
    return nullptr;
  }
  // The size comes from the terminal itself, never from LINES and COLUMNS.
  use_env(FALSE);
  // Both settings must be made before the terminal is set up, since that is when the size is
  // worked out.
  use_tioctl(TRUE);
  // Look the terminal type up first: a newterm that fails cannot be cleaned up after.
  int found = 0;
  if (setupterm(term, out_fd, &found) != OK) {
    std::fclose(out);
    std::fclose(in);
    return nullptr;
  }
  del_curterm(cur_term);
  SCREEN* curses = newterm(term, out, in);
  if (curses == nullptr) {
    std::fclose(out);
    std::fclose(in);
    return nullptr;
  }
  // From here the renderer owns the curses screen and both streams, and Restore releases them.
  return std::unique_ptr<TerminalRenderer>(new TerminalRenderer(fd, curses, out, in, utf8));
}

TerminalRenderer::TerminalRenderer(int fd, SCREEN* curses, std::FILE* out, std::FILE* in, bool utf8)
    : fd_(fd), curses_(curses), out_(out), in_(in), utf8_(utf8) {
  set_term(curses_);
  raw();  // keys reach the door as bytes: no signals, no line editing, no echo
  noecho();
  nonl();
  // The hardware cursor must end up where move puts it, not wherever painting left it.
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  SetUpColours();
  rows_ = LINES;
  columns_ = COLS;
}

TerminalRenderer::~TerminalRenderer() { Restore(); }

void TerminalRenderer::SetUpColours() {
  // On these early returns colours_ stays 0, and PaintCell falls back to bold and reverse.
  if (!has_colors() || start_color() == ERR) return;
  // Pair 0 is the terminal's default; make it the PC's light grey on black.
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    // One pair for each foreground on each of 8 backgrounds: 16 * 8 = 128 here, 8 * 8 = 64 below.
    colours_ = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colours_ = 8;
  } else {
    return;
  }
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < colours_; ++fg) {
      short pair = PairOf(fg, bg);
      if (pair == 0) continue;
      // Light red, PC 12, has low bits 4, which map to COLOR_RED (1); adding 8 gives curses colour
      // 9.
      short fore = static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
      init_pair(pair, fore, kCursesColour[bg]);
    }
  }
}

// Pairs are numbered bg * colours + fg, with light grey on black (7) and black on black (0)
// swapped so that the common light grey on black is pair 0.
short TerminalRenderer::PairOf(int fg, int bg) const {
  // With 16 colours, yellow (14) on blue (1) is pair 1 * 16 + 14 = 30.
  int pair = bg * colours_ + fg;
  if (pair == 7) return 0;
  if (pair == 0) return 7;
  return static_cast<short>(pair);
}

bool TerminalRenderer::FollowSize() {
  winsize size{};
  int rows = LINES, cols = COLS;
  // A failed call or a size of zero leaves the size curses already holds.
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
  }
  if (rows == rows_ && cols == columns_ && LINES == rows && COLS == cols) return false;
  resize_term(rows, cols);
  rows_ = rows;
  columns_ = cols;
  return true;
}

void TerminalRenderer::ShowTooSmall() {
  const std::string notice = "Terminal is " + std::to_string(columns_) + "x" +
                             std::to_string(rows_) + "; the door's screen needs " +
                             std::to_string(kNeedColumns) + "x" + std::to_string(kNeedRows);
  erase();
  // Broken at blanks so a very narrow terminal still shows all of it; the hint after it.
  int row = 0;
  for (const std::string* text : {&notice, static_cast<const std::string*>(&too_small_hint_)}) {
    std::size_t pos = 0;
    while (pos < text->size() && row < rows_) {
      std::size_t take = std::min(text->size() - pos, static_cast<std::size_t>(columns_));
      if (pos + take < text->size()) {
        // At 40 columns, "Terminal is 40x20; the door's screen needs 80x25" breaks at the blank at
        // index 36, leaving "needs 80x25" for the next row. A word wider than the terminal is cut
        // at its edge.
        std::size_t blank = text->rfind(' ', pos + take);
        if (blank != std::string::npos && blank > pos) take = blank - pos;
      }
      mvaddnstr(row++, 0, text->c_str() + pos, static_cast<int>(take));
      pos += take;
      while (pos < text->size() && (*text)[pos] == ' ') ++pos;
    }
  }
  if (cursor_shown_ != 0) {
    curs_set(0);
    cursor_shown_ = 0;
  }
}

void TerminalRenderer::PaintCell(int row, int column, pc::Cell cell) {
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (colours_ == 16) {
    pair = PairOf(fg, bg);
  } else if (colours_ == 8) {
    pair = PairOf(fg & 7, bg);
    if (fg & 8) attrs |= A_BOLD;
  } else {
    if (fg & 8) attrs |= A_BOLD;
    if (bg != 0) attrs |= A_REVERSE;
  }
  if (utf8_) {
    wchar_t text[2] = {static_cast<wchar_t>(host::Cp437ToUnicode(cell.ch)), L'\0'};
    cchar_t shown;
    setcchar(&shown, text, attrs, pair, nullptr);
    mvadd_wch(row, column, &shown);  // the bottom right cell reports ERR but is painted
  } else {
    chtype shown =
        static_cast<unsigned char>(host::Cp437ToAscii(cell.ch)) | attrs | COLOR_PAIR(pair);
    mvaddch(row, column, shown);
  }
}

void TerminalRenderer::Present(const pc::TextScreen& screen) {
  if (!active_) return;
  set_term(curses_);
  if (FollowSize()) {
    painted_ = false;
    too_small_ = false;
    clearok(curscr, TRUE);  // after a resize nobody knows what the terminal shows
  }
  if (rows_ < kNeedRows || columns_ < kNeedColumns) {
    if (!too_small_) {
      ShowTooSmall();
      too_small_ = true;
      refresh();
    }
    return;
  }
  bool changed = false;
  if (!painted_) {
    erase();
    changed = true;
    footer_shown_ = false;
  }
  for (int r = 0; r < kNeedRows; ++r) {
    for (int c = 0; c < kNeedColumns; ++c) {
      const pc::Cell& cell = screen.At(r + 1, c + 1);
      pc::Cell& shown = shadow_[r * kNeedColumns + c];
      if (painted_ && shown == cell) continue;
      PaintCell(r, c, cell);
      shown = cell;
      changed = true;
    }
  }
  painted_ = true;
  if (!footer_shown_ && rows_ > kNeedRows) {
    attrset(A_NORMAL);
    mvaddnstr(kNeedRows, 0, footer_.c_str(), columns_);
    clrtoeol();
    changed = true;
  }
  footer_shown_ = true;
  const int row = std::clamp(screen.CursorRow(), 1, kNeedRows) - 1;
  const int column = std::clamp(screen.CursorColumn(), 1, kNeedColumns) - 1;
  const int visible = screen.CursorVisible() ? 1 : 0;
  if (changed || row != cursor_row_ || column != cursor_column_ || visible != cursor_shown_) {
    if (visible != cursor_shown_) {
      curs_set(visible);
      cursor_shown_ = visible;
    }
    move(row, column);
    cursor_row_ = row;
    cursor_column_ = column;
    refresh();
  }
}

void TerminalRenderer::SetFooter(std::string text) {
  if (text == footer_) return;
  footer_ = std::move(text);
  // Nothing is drawn here; the next Present does it.
  footer_shown_ = false;
}

void TerminalRenderer::Restore() {
  if (!active_) return;
  // Cleared first, so a second call, or the destructor after an explicit Restore, does nothing.
  active_ = false;
  set_term(curses_);
  curs_set(1);
  // endwin still writes to the terminal, so the screen is ended and freed before its streams are
  // closed.
  endwin();
  delscreen(curses_);
  curses_ = nullptr;
  std::fclose(out_);
  std::fclose(in_);
  out_ = in_ = nullptr;
}

}  // namespace console
