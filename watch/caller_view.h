#pragma once
// The screen a watcher is shown: rows 1 to 23 as the caller's terminal shows them, rows 24
// and 25 (the status line) as the local screen has them. The caller's rows come from a model
// of the caller's terminal fed with every byte the door sends the caller, so the watcher sees
// what the caller sees even where the local screen is printed differently.
// While nobody watches, the bytes are only kept: those since the last clear of the whole
// screen that follows a reset of the colours (what the door's clear sends), up to
// kMostKept of them; only beyond that is the model brought up to them. The first view
// composed applies what is kept, so it shows exactly what following every byte would.

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "doorkit/caller_screen.h"
#include "pc/text_screen.h"

namespace watch {

class CallerView {
 public:
  // The rows that come from the caller's screen.
  static constexpr int kCallerRows = 23;
  // How many sent bytes may wait to be applied.
  static constexpr std::size_t kWaitingBytes = 4096;
  // While nobody watches: how many bytes may be kept before the model is brought up to them.
  static constexpr std::size_t kMostKept = 256 * 1024;

  // Bytes just sent to the caller, in order. An escape sequence split between two sends is
  // taken once it is whole. The bytes wait, and are applied in one pass when the view is
  // composed or no more fit among the kWaitingBytes that may wait: each print costs only
  // the copy of its bytes.
  void Follow(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!watched_) {
      Keep(bytes);
      return;
    }
    if (bytes.size() > kWaitingBytes - waiting_size_ || stopped_) [[unlikely]] {
      FollowLong(bytes);
      return;
    }
    following_ = true;
    std::memcpy(waiting_.data() + waiting_size_, bytes.data(), bytes.size());
    waiting_size_ += bytes.size();
  }
  // Nothing has been sent yet (or no caller is followed): the view is the local screen.
  bool Following() const { return following_; }
  // Stops following: from now on the view is the local screen.
  void Stop();
  // Nobody watches any more: from now on the bytes are kept, not followed, until the next
  // view is composed.
  void Unwatched();

  // The local screen with rows 1 to 23 taken from the caller's screen: a cell the model
  // cannot know (before the first clear, after a sequence it does not follow) shows as the
  // local screen has it. The cursor is the caller's where known, its visibility the local
  // screen's. The result stays valid until the next call. From then on every byte is
  // followed (somebody watches), until Unwatched.
  const platform::TextScreen& Compose(const platform::TextScreen& local);

 private:
  // Follow for bytes that do not fit after those that wait, or after Stop (out of line, so
  // that the copy of a print's bytes stays a few instructions).
  [[gnu::noinline]] void FollowLong(std::string_view bytes);
  // Applies the bytes that wait, but for the start of an escape sequence not yet whole.
  void CatchUp();
  // Follow while nobody watches: keeps the bytes, dropping all before a clear of the whole
  // screen that nothing before it can change.
  [[gnu::noinline]] void Keep(std::string_view bytes);
  // Applies the bytes kept, but for the start of an escape sequence not yet whole, which
  // goes on waiting.
  void ApplyKept();

  doorkit::CallerScreen caller_{false};
  // Bytes sent but not yet applied, the first waiting_size_ of waiting_.
  std::array<char, kWaitingBytes> waiting_;
  std::size_t waiting_size_ = 0;
  // While nobody watches: the bytes sent since the state of the model, in order.
  std::string kept_;
  bool watched_ = false;
  bool following_ = false;
  bool stopped_ = false;
  platform::TextScreen view_;
};

// The PC attribute of a caller's cell (ANSI colour numbers) as the local screen writes it.
std::uint8_t PcAttribute(std::uint8_t ansi_attr);

}  // namespace watch
