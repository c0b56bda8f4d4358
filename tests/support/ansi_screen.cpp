/*
 * Turns a byte stream into a grid of characters with a three-state parser whose state outlives
 * each Feed call, so a sequence may be split between two calls. Plain bytes go through Put to the
 * cell under the cursor, and a finished ESC[ sequence goes to Control, which moves the cursor or
 * blanks cells. The cursor counts from 1 while cells_ counts from 0, and the code keeps the cursor
 * on the screen and each row 80 characters long.
 */
#include "support/ansi_screen.h"

#include <algorithm>
#include <vector>

namespace testing_support {

// The upper limit is the fixed size of cells_, so a row number up to rows_ stays inside the array.
AnsiScreen::AnsiScreen(int rows) : rows_(std::clamp(rows, 1, 64)) {
  for (auto& row : cells_) row.assign(kColumns, ' ');
}

std::string AnsiScreen::RowText(int row) const {
  if (row < 1 || row > rows_) return std::string(kColumns, ' ');
  return cells_[row - 1];
}

void AnsiScreen::Feed(std::string_view bytes) {
  for (unsigned char c : bytes) {
    switch (state_) {
      case State::kText:
        if (c == 27) {
          state_ = State::kEscape;
        } else if (c == '\n') {
          LineFeed();
        } else if (c == '\r') {
          column_ = 1;
          pending_wrap_ = false;
        } else if (c == '\b') {
          if (column_ > 1) --column_;
          pending_wrap_ = false;
        } else if (c == '\t') {
          // Tab stops are columns 9, 17, 25 and so on: from column 8 this gives 9, from 9 it gives
          // 17, and from 75 the 81 is cut to 80.
          column_ = std::min(kColumns, (column_ - 1) / 8 * 8 + 9);
          pending_wrap_ = false;
        } else if (c != 0 && c != 7) {
          Put(c);  // a CP437 terminal shows the other control bytes as glyphs
        }
        break;
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsi;
          params_.clear();
        } else {
          state_ = State::kText;  // a two-byte escape: nothing this screen keeps
        }
        break;
      case State::kCsi:
        // Bytes from 0x40 to 0x7E end a sequence; digits, semicolons and '?' lie below that range
        // and are gathered as parameters.
        if (c >= 0x40 && c <= 0x7E) {
          Control(params_, static_cast<char>(c));
          state_ = State::kText;
        } else {
          params_.push_back(static_cast<char>(c));
        }
        break;
    }
  }
}

void AnsiScreen::Put(unsigned char c) {
  // The wrap waits for the next shown byte, so 80 characters followed by CR LF take up one row and
  // not two.
  if (pending_wrap_) {
    pending_wrap_ = false;
    column_ = 1;
    LineFeed();
  }
  cells_[row_ - 1][column_ - 1] = static_cast<char>(c);
  if (column_ == kColumns) {
    pending_wrap_ = true;
  } else {
    ++column_;
  }
}

void AnsiScreen::LineFeed() {
  pending_wrap_ = false;
  if (row_ < rows_) {
    ++row_;
    return;
  }
  // The top row's string moves to the last row in use and is blanked there; the column stays as it
  // was.
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.begin() + rows_);
  cells_[rows_ - 1].assign(kColumns, ' ');
}

int AnsiScreen::Param(const std::string& params, int index, int fallback) const {
  std::vector<std::string> parts(1);
  for (char c : params) {
    if (c == ';') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  // A parameter left out or not a plain number gives the fallback: in ";5" entry 0 does, and so
  // does "?25".
  if (index >= static_cast<int>(parts.size()) || parts[index].empty()) return fallback;
  int value = 0;
  for (char c : parts[index]) {
    if (c < '0' || c > '9') return fallback;
    // The cap keeps a long run of digits from overflowing the int.
    value = std::min(value * 10 + (c - '0'), 9999);
  }
  return value;
}

void AnsiScreen::Control(const std::string& params, char final) {
  pending_wrap_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(Param(params, 0, 1), 1, rows_);
      column_ = std::clamp(Param(params, 1, 1), 1, kColumns);
      break;
    case 'J':
      if (Param(params, 0, 0) == 2) {
        for (int r = 0; r < rows_; ++r) cells_[r].assign(kColumns, ' ');
        row_ = 1;
        column_ = 1;
      } else {
        // The count fits what is cut off: at column 71, ten blanks replace the last ten
        // characters.
        cells_[row_ - 1].replace(column_ - 1, std::string::npos, kColumns - column_ + 1, ' ');
        for (int r = row_; r < rows_; ++r) cells_[r].assign(kColumns, ' ');
      }
      break;
    case 'K':
      cells_[row_ - 1].replace(column_ - 1, std::string::npos, kColumns - column_ + 1, ' ');
      break;
    case 'A':
      // A count of 0 moves one row, as a missing count does.
      row_ = std::max(1, row_ - std::max(1, Param(params, 0, 1)));
      break;
    case 'B':
      row_ = std::min(rows_, row_ + std::max(1, Param(params, 0, 1)));
      break;
    case 'C':
      column_ = std::min(kColumns, column_ + std::max(1, Param(params, 0, 1)));
      break;
    case 'D':
      column_ = std::max(1, column_ - std::max(1, Param(params, 0, 1)));
      break;
    default:
      break;  // colours and modes change no character
  }
}

}  // namespace testing_support
