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
#include <memory>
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
  // The room kept for them: a print that fits among the bytes waiting fits here too.
  static constexpr std::size_t kKeptRoom = kMostKept + kWaitingBytes;

  // Bytes just sent to the caller, in order. An escape sequence split between two sends is
  // taken once it is whole. The bytes wait, and are applied in one pass when the view is
  // composed or no more fit among the kWaitingBytes that may wait: each print costs only
  // the copy of its bytes.
  void Follow(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!watched_) {
      // Nobody watches: a print costs the copy of its bytes and a look for a clear's final
      // byte in them.
      if (kept_ == nullptr || bytes.size() > kKeptRoom - kept_size_) [[unlikely]] {
        KeepLong(bytes);
        return;
      }
      following_ = true;
      std::memcpy(kept_.get() + kept_size_, bytes.data(), bytes.size());
      kept_size_ += bytes.size();
      if (std::memchr(bytes.data(), 'J', bytes.size()) != nullptr || kept_size_ > kMostKept)
          [[unlikely]]
        TidyKept(bytes.size());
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
  const pc::TextScreen& Compose(const pc::TextScreen& local);

 private:
  // Follow for bytes that do not fit after those that wait, or after Stop (out of line, so
  // that the copy of a print's bytes stays a few instructions).
  [[gnu::noinline]] void FollowLong(std::string_view bytes);
  // Applies the bytes that wait, but for the start of an escape sequence not yet whole.
  void CatchUp();
  // Follow while nobody watches for bytes that do not fit in the room left, before the room
  // is made, or after Stop.
  [[gnu::noinline]] void KeepLong(std::string_view bytes);
  // After the last added bytes were kept: drops all before the last clear of the whole
  // screen among them that nothing before it can change, and brings the model up to the
  // bytes kept when they are more than kMostKept.
  [[gnu::noinline]] void TidyKept(std::size_t added);
  // Applies the bytes kept, but for the start of an escape sequence not yet whole, which
  // stays kept.
  void ApplyKept();
  std::string_view Kept() const { return {kept_.get(), kept_size_}; }

  doorkit::CallerScreen caller_{false};
  // Bytes sent but not yet applied, the first waiting_size_ of waiting_.
  std::array<char, kWaitingBytes> waiting_;
  std::size_t waiting_size_ = 0;
  // While nobody watches: the bytes sent since the state of the model, in order, the
  // first kept_size_ of kKeptRoom (made at the first byte kept, left unwritten till used).
  std::unique_ptr<char[]> kept_;
  std::size_t kept_size_ = 0;
  bool watched_ = false;
  bool following_ = false;
  bool stopped_ = false;
  pc::TextScreen view_;
};

// The PC attribute of a caller's cell (ANSI colour numbers) as the local screen writes it.
std::uint8_t PcAttribute(std::uint8_t ansi_attr);

}  // namespace watch
