#pragma once
// The caller's screen as the bytes sent to it leave it, kept at little cost while nobody
// asks: the bytes are only appended, and read into a model of the caller's terminal when
// they pass kFoldAt or when the screen is asked for. A clear of the caller's screen drops
// everything before it.

#include <string>
#include <string_view>

#include "doorkit/caller_screen.h"

namespace doorkit {

class SentScreen {
 public:
  static constexpr std::size_t kFoldAt = 64 * 1024;

  // Bytes that went to the caller, in order.
  void Sent(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kFoldAt) Fold();
  }
  // What is sent next begins with a clear of the whole screen; the cursor is shown or hidden
  // as cursor_shown says (a terminal mode a clear does not change).
  void Cleared(bool cursor_shown) {
    pending_.clear();
    model_ = CallerScreen(false);
    if (!cursor_shown) model_.Apply("\x1b[?25l");
  }
  // The caller's screen as everything sent so far leaves it (cells before the first clear
  // are unknown).
  const CallerScreen& Screen() {
    Fold();
    return model_;
  }

 private:
  void Fold() { pending_.erase(0, model_.Follow(pending_)); }

  std::string pending_;  // sent, not yet read into the model
  CallerScreen model_{false};
};

}  // namespace doorkit
