#pragma once
// The local 80 x 25 text screen: cells of a CP437 byte and an attribute byte, a cursor,
// the current colour pair, a scroll window and direct cell writes. It is the local screen:
// renderers paint it, tests read it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  TextScreen();

  // Sets the colour pair for later writes: fg 0..31 (16 and up blink), bg 0..15 (8 and up
  // shows as bg - 8). Out-of-range values are reduced the way the PC does.
  void SetColour(int fg, int bg);
  std::uint8_t Attribute() const { return attr_; }
  void SetAttribute(std::uint8_t attr) { attr_ = attr; }

  // Writes text at the cursor in the current colour, wrapping at column 80 and scrolling
  // the window. CR and LF end the line; BEL is silent; every other byte is a glyph.
  void Write(std::string_view text);
  // Ends the line: cursor to column 1 of the next row, scrolling at the window's bottom.
  void NewLine();

  // Cursor, 1-based. Values are clamped to the screen.
  void MoveCursor(int row, int column);
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  void ShowCursor(bool visible) { cursor_visible_ = visible; }
  bool CursorVisible() const { return cursor_visible_; }

  // Scroll window, rows top..bottom (1-based, inclusive). The cursor is kept inside it.
  void SetWindow(int top, int bottom);
  int WindowTop() const { return top_; }
  int WindowBottom() const { return bottom_; }
  // Clears the window in the current colour and homes the cursor to its top left.
  void ClearWindow();
  // Clears all 25 rows in the current colour (the window is left as it is).
  void ClearAll();

  // Direct cell writes: nothing moves, nothing scrolls. Out-of-range cells are ignored.
  void PutCell(int row, int column, Cell cell);
  const Cell& At(int row, int column) const;
  // The characters of one row (1-based) as CP437 bytes, 80 of them.
  std::string RowText(int row) const;

  // Counts every change, so renderers can tell whether anything needs painting.
  std::uint64_t Generation() const { return generation_; }

 private:
  void ScrollUp();
  void Touch() { ++generation_; }

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = true;
  std::uint8_t attr_ = 7;
  int top_ = 1;
  int bottom_ = kRows;
  std::uint64_t generation_ = 0;
};

// The attribute byte of a colour pair as the PC forms it.
std::uint8_t MakeAttribute(int fg, int bg);

}  // namespace pc
