#include "pc/text_screen.h"

#include <algorithm>

namespace pc {

std::uint8_t MakeAttribute(int fg, int bg) {
  int blink = (fg & 16) ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | ((bg & 7) << 4) | (fg & 15));
}

TextScreen::TextScreen() {
  for (auto& row : cells_) row.fill(Cell{});
}

void TextScreen::SetColour(int fg, int bg) { attr_ = MakeAttribute(fg, bg); }

void TextScreen::Write(std::string_view text) {
  const auto* next = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = next + text.size();
  while (next != end) {
    const unsigned char c = *next;
    if (c == '\r' || c == '\n') {
      NewLine();
      ++next;
      continue;
    }
    if (c == 7) {
      ++next;
      continue;
    }
    if (column_ > kColumns) NewLine();
    // The glyphs up to the row's end or the next control byte go in as one run: they
    // neither wrap nor scroll, so the screen is touched once for them.
    const auto* run_end = next + std::min<std::ptrdiff_t>(end - next, kColumns - column_ + 1);
    const auto* glyphs_end = next;
    auto glyph = [](unsigned char b) { return b > '\r' || (b != '\r' && b != '\n' && b != 7); };
    while (glyphs_end != run_end && glyph(*glyphs_end)) ++glyphs_end;
    Cell* cell = &cells_[row_ - 1][column_ - 1];
    const std::uint8_t attr = attr_;
    column_ += static_cast<int>(glyphs_end - next);
    for (; next != glyphs_end; ++next) *cell++ = Cell{*next, attr};
    Touch();
  }
  // A full line leaves the cursor past its end until the next character or line end;
  // the visible cursor stays on the last column.
}

void TextScreen::NewLine() {
  column_ = 1;
  if (row_ >= bottom_) {
    row_ = bottom_;
    ScrollUp();
  } else {
    ++row_;
  }
  Touch();
}

void TextScreen::ScrollUp() {
  for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
  cells_[bottom_ - 1].fill(Cell{' ', attr_});
}

void TextScreen::MoveCursor(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  Touch();
}

void TextScreen::SetWindow(int top, int bottom) {
  top_ = std::clamp(top, 1, kRows);
  bottom_ = std::clamp(bottom, top_, kRows);
  row_ = std::clamp(row_, top_, bottom_);
  Touch();
}

void TextScreen::ClearWindow() {
  for (int r = top_; r <= bottom_; ++r) cells_[r - 1].fill(Cell{' ', attr_});
  row_ = top_;
  column_ = 1;
  Touch();
}

void TextScreen::ClearAll() {
  for (auto& row : cells_) row.fill(Cell{' ', attr_});
  Touch();
}

void TextScreen::PutCell(int row, int column, Cell cell) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  cells_[row - 1][column - 1] = cell;
  Touch();
}

const Cell& TextScreen::At(int row, int column) const {
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  return cells_[row - 1][column - 1];
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  text.reserve(kColumns);
  for (int c = 1; c <= kColumns; ++c) text.push_back(static_cast<char>(At(row, c).ch));
  return text;
}

}  // namespace pc
