#include "watch/caller_view.h"

#include <cstring>

namespace watch {

std::uint8_t PcAttribute(std::uint8_t ansi_attr) {
  // ANSI numbers red 1 and blue 4 where the PC has blue 1 and red 4: bits 0 and 2 trade
  // places in both colours; bold (bright) and blink are where the PC has them.
  auto pc = [](int colour) { return (colour & 2) | (colour & 1) << 2 | (colour & 4) >> 2; };
  return static_cast<std::uint8_t>((ansi_attr & 0x88) | pc(ansi_attr & 7) |
                                   pc((ansi_attr >> 4) & 7) << 4);
}

void CallerView::FollowLong(std::string_view bytes) {
  if (stopped_) return;
  following_ = true;
  CatchUp();
  if (bytes.size() <= kWaitingBytes - waiting_size_) {
    std::memcpy(waiting_.data() + waiting_size_, bytes.data(), bytes.size());
    waiting_size_ += bytes.size();
    return;
  }
  // Too long to wait: applied at once after what waits (at most the start of a sequence).
  std::string joined(waiting_.data(), waiting_size_);
  joined += bytes;
  const std::size_t taken = caller_.Follow(joined);
  waiting_size_ = joined.size() - taken;
  std::memcpy(waiting_.data(), joined.data() + taken, waiting_size_);
}

void CallerView::CatchUp() {
  const std::size_t taken = caller_.Follow(std::string_view(waiting_.data(), waiting_size_));
  waiting_size_ -= taken;
  std::memmove(waiting_.data(), waiting_.data() + taken, waiting_size_);
  caller_.TakeChanges();  // only the cells are read here
}

void CallerView::Stop() {
  stopped_ = true;
  following_ = false;
  waiting_size_ = 0;
}

const platform::TextScreen& CallerView::Compose(const platform::TextScreen& local) {
  view_ = local;
  if (!following_) return view_;
  CatchUp();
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
