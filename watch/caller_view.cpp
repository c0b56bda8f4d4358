#include "watch/caller_view.h"

namespace watch {

std::uint8_t PcAttribute(std::uint8_t ansi_attr) {
  // ANSI numbers red 1 and blue 4 where the PC has blue 1 and red 4: bits 0 and 2 trade
  // places in both colours; bold (bright) and blink are where the PC has them.
  auto pc = [](int colour) { return (colour & 2) | (colour & 1) << 2 | (colour & 4) >> 2; };
  return static_cast<std::uint8_t>((ansi_attr & 0x88) | pc(ansi_attr & 7) |
                                   pc((ansi_attr >> 4) & 7) << 4);
}

void CallerView::Follow(std::string_view bytes) {
  if (stopped_ || bytes.empty()) return;
  following_ = true;
  std::string joined;
  if (!partial_.empty()) {
    joined = std::move(partial_) + std::string(bytes);
    partial_.clear();
    bytes = joined;
  }
  const std::size_t taken = caller_.Follow(bytes);
  if (taken < bytes.size()) partial_ = std::string(bytes.substr(taken));
  caller_.TakeChanges();  // only the cells are read here
}

void CallerView::Stop() {
  stopped_ = true;
  following_ = false;
  partial_.clear();
}

const platform::TextScreen& CallerView::Compose(const platform::TextScreen& local) {
  view_ = local;
  if (!following_) return view_;
  for (int row = 1; row <= kCallerRows; ++row) {
    for (int column = 1; column <= platform::TextScreen::kColumns; ++column) {
      const doorkit::CallerCell& cell = caller_.At(row, column);
      if (cell.known) view_.PutCell(row, column, platform::Cell{cell.ch, PcAttribute(cell.attr)});
    }
  }
  if (caller_.CursorKnown()) view_.MoveCursor(caller_.CursorRow(), caller_.CursorColumn());
  return view_;
}

}  // namespace watch
