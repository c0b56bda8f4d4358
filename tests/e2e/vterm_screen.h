#pragma once
// A terminal emulator screen (libvterm), 80 x 25, fed bytes and read back as rows of text.

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace e2e {

class VtermScreen {
 public:
  enum class Input { kCp437, kUtf8 };

  // kCp437: every byte is shown as an ANSI-BBS terminal shows it (the PC glyph for each
  // byte but the controls BEL, BS, TAB, LF, CR and ESC); kUtf8: the bytes are UTF-8, as a
  // UTF-8 terminal (xterm, PuTTY) takes them, with no CP437 mapping.
  explicit VtermScreen(Input input, int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // With homing off (kCp437 only), ESC [2J leaves the cursor where it stood, as on the
  // xterm-style terminals many callers use; on, it homes it as ANSI-BBS terminals do.
  void SetClearHomes(bool homes) { clear_homes_ = homes; }
  // A theme of the terminal's own, as today's terminals have: the default colours (after
  // SGR 0, 39 or 49) show as these RGB colours (0xRRGGBB), apart from the palette's white and
  // black, and LookAt tells them apart from palette colours ("fgD", "bgD").
  void SetDefaultColours(std::uint32_t foreground, std::uint32_t background);
  void Feed(std::string_view bytes);
  // What the terminal sent back since the last call (answers such as a position report).
  std::string TakeAnswer();
  // Row r (1-based) as UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  // The whole screen, rows joined by newlines.
  std::string Text() const;
  bool Contains(std::string_view utf8) const { return Text().find(utf8) != std::string::npos; }
  // SGR state of a cell, for colour checks: foreground palette index (-1 default), blink.
  int ForegroundAt(int row, int column) const;
  bool BlinkAt(int row, int column) const;
  // What a cell shows, as a text to compare: the glyph, its background and, unless it is
  // blank, its foreground (bold counted as bright) and blinking.
  std::string LookAt(int row, int column) const;
  // The pen the next glyph is written in, in the form of LookAt (the glyph a blank).
  std::string PenLook() const;
  // The cursor is shown (ESC [?25l hides it, ESC [?25h shows it again).
  bool CursorVisible() const { return cursor_visible_; }
  int CursorRow() const;
  int CursorColumn() const;

 private:
  Input input_;
  bool clear_homes_ = true;
  bool themed_ = false;
  bool cursor_visible_ = true;
  std::string recent_;  // the last raw bytes fed, for sequences split between feeds
  std::string answer_;  // the terminal's output to its host
  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
};

// UTF-8 of one code point.
std::string Utf8(char32_t code_point);

}  // namespace e2e
