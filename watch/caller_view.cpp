#include "watch/caller_view.h"

#include <algorithm>
#include <cstring>

namespace watch {

std::uint8_t PcAttribute(std::uint8_t ansi_attr) {
  // ANSI numbers red 1 and blue 4 where the PC has blue 1 and red 4: bits 0 and 2 trade
  // places in both colours; bold (bright) and blink are where the PC has them.
  auto pc = [](int colour) { return (colour & 2) | (colour & 1) << 2 | (colour & 4) >> 2; };
  return static_cast<std::uint8_t>((ansi_attr & 0x88) | pc(ansi_attr & 7) |
                                   pc((ansi_attr >> 4) & 7) << 4);
}

namespace {

constexpr std::string_view kClearAll = "\x1b[2J";

// Whether the ESC at `at` begins a token of its own, bytes beginning with one: it is not
// the final byte of an escape sequence (ESC, intermediates, final), and no string (ESC ],
// P, _ or ^) before it is still open (ended by BEL or ESC \).
bool BeginsToken(std::string_view bytes, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && bytes[before - 1] >= 0x20 && bytes[before - 1] <= 0x2F) --before;
  if (before > 0 && bytes[before - 1] == '\x1b') return false;
  for (std::size_t esc = bytes.find('\x1b'); esc != std::string_view::npos && esc + 1 < at;
       esc = bytes.find('\x1b', esc + 1)) {
    const char kind = bytes[esc + 1];
    if (kind != ']' && kind != 'P' && kind != '_' && kind != '^') continue;
    const std::size_t bell = bytes.find('\x07', esc + 2);
    const std::size_t st = bytes.find("\x1b\\", esc + 2);
    const std::size_t end = std::min(bell == std::string_view::npos ? bell : bell + 1,
                                     st == std::string_view::npos ? st : st + 2);
    if (end == std::string_view::npos || end > at) return false;
    esc = end - 1;
  }
  return true;
}

// Where the clear of the whole screen at `at` starts over: the colours reset (an SGR whose
// first number is 0, all its numbers plain) right before it, so that neither the cells,
// the cursor nor the colours after the two depend on any byte before them. The position of
// that SGR, or npos.
std::size_t StartOver(std::string_view bytes, std::size_t at) {
  constexpr std::size_t kLongestReset = 32;
  if (at < 3 || bytes[at - 1] != 'm') return std::string_view::npos;
  // The numbers run back from the 'm' to the ESC [ before them.
  std::size_t first = at - 1;
  auto plain = [](char c) { return (c >= '0' && c <= '9') || c == ';'; };
  while (first > 0 && at - first < kLongestReset && plain(bytes[first - 1])) --first;
  if (first < 2 || bytes[first - 2] != '\x1b' || bytes[first - 1] != '[')
    return std::string_view::npos;
  const std::string_view params = bytes.substr(first, at - 1 - first);
  const bool zero_first = params.substr(0, params.find(';')) == "0";
  return zero_first && BeginsToken(bytes, first - 2) ? first - 2 : std::string_view::npos;
}

}  // namespace

void CallerView::KeepLong(std::string_view bytes) {
  if (stopped_) return;
  following_ = true;
  if (kept_ == nullptr) kept_.reset(new char[kKeptRoom]);
  while (!bytes.empty()) {
    if (kept_size_ == kKeptRoom) ApplyKept();  // leaves at most a sequence not yet whole
    const std::size_t n = std::min(bytes.size(), kKeptRoom - kept_size_);
    std::memcpy(kept_.get() + kept_size_, bytes.data(), n);
    kept_size_ += n;
    bytes.remove_prefix(n);
    TidyKept(n);
  }
}

void CallerView::TidyKept(std::size_t added) {
  // A clear is found by its final byte, which is rare in what a door sends (its escape
  // sequences' first bytes are not); one cut between two sends is found once it is whole.
  const std::string_view kept = Kept();
  std::size_t start_over = std::string_view::npos;
  for (std::size_t final_at = kept.find('J', kept.size() - added);
       final_at != std::string_view::npos; final_at = kept.find('J', final_at + 1)) {
    const std::size_t at = final_at + 1 - kClearAll.size();
    if (final_at + 1 >= kClearAll.size() && kept.compare(at, kClearAll.size(), kClearAll) == 0) {
      if (const std::size_t start = StartOver(kept, at); start != std::string_view::npos)
        start_over = start;
    }
  }
  if (start_over != std::string_view::npos) {
    // Nothing before the reset and the clear shows any more: the model starts afresh.
    caller_ = doorkit::CallerScreen(false);
    kept_size_ -= start_over;
    std::memmove(kept_.get(), kept_.get() + start_over, kept_size_);
    return;
  }
  if (kept_size_ > kMostKept) ApplyKept();
}

void CallerView::ApplyKept() {
  const std::size_t taken = caller_.Follow(Kept());
  caller_.TakeChanges();  // only the cells are read here
  kept_size_ -= taken;
  std::memmove(kept_.get(), kept_.get() + taken, kept_size_);
}

void CallerView::Unwatched() {
  if (!watched_) return;
  watched_ = false;
  if (kept_ == nullptr) kept_.reset(new char[kKeptRoom]);
  std::memcpy(kept_.get(), waiting_.data(), waiting_size_);
  kept_size_ = waiting_size_;
  waiting_size_ = 0;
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
  kept_.reset();
  kept_size_ = 0;
}

const pc::TextScreen& CallerView::Compose(const pc::TextScreen& local) {
  if (!watched_) {
    // Somebody watches from now on: the model is brought up to every byte kept, and what
    // begins a sequence not yet whole waits as a watched view's bytes do.
    watched_ = true;
    if (kept_ != nullptr) {
      ApplyKept();
      std::memcpy(waiting_.data(), kept_.get(), kept_size_);
      waiting_size_ = kept_size_;
      kept_size_ = 0;
    }
  }
  view_ = local;
  if (!following_) return view_;
  CatchUp();
  for (int row = 1; row <= kCallerRows; ++row) {
    for (int column = 1; column <= pc::TextScreen::kColumns; ++column) {
      const doorkit::CallerCell& cell = caller_.At(row, column);
      if (cell.known) view_.PutCell(row, column, pc::Cell{cell.ch, PcAttribute(cell.attr)});
    }
  }
  if (caller_.CursorKnown()) view_.MoveCursor(caller_.CursorRow(), caller_.CursorColumn());
  return view_;
}

}  // namespace watch
