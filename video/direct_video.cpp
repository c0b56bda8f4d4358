#include "video/direct_video.h"

#include <algorithm>

namespace video {

AdapterInfo QueryAdapter() {
  return AdapterInfo{3, pc::TextScreen::kColumns, pc::TextScreen::kRows, 0, true};
}

void DirectVideo::FastPrint(int row, int column, std::string_view text, int attribute) {
  AdapterInfo adapter = QueryAdapter();
  int rows = std::clamp(adapter.rows, 1, pc::TextScreen::kRows);
  int columns = std::clamp(adapter.columns, 1, pc::TextScreen::kColumns);

  // Counted from 0; anything outside the screen lands on the last row or column.
  int r = row - 1;
  if (r < 0 || r >= rows) r = rows - 1;
  int c = column - 1;
  if (c < 0 || c >= columns) c = columns - 1;

  auto attr = static_cast<std::uint8_t>(attribute & 0xFF);
  int cell = r * columns + c;
  const int end = rows * columns;
  for (char ch : text) {
    if (cell >= end) break;
    screen_.PutCell(cell / columns + 1, cell % columns + 1,
                    pc::Cell{static_cast<std::uint8_t>(ch), attr});
    ++cell;
  }
}

}  // namespace video
