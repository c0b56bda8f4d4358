#pragma once
// The screen a watcher is shown: rows 1 to 23 as the caller's terminal shows them, rows 24
// and 25 (the status line) as the local screen has them. The caller's rows come from a model
// of the caller's terminal fed with every byte the door sends the caller, so the watcher sees
// what the caller sees even where the local screen is printed differently.

#include <string>
#include <string_view>

#include "doorkit/caller_screen.h"
#include "pc/text_screen.h"

namespace watch {

class CallerView {
 public:
  // The rows that come from the caller's screen.
  static constexpr int kCallerRows = 23;

  // Bytes just sent to the caller, in order. An escape sequence split between two sends is
  // taken once it is whole.
  void Follow(std::string_view bytes);
  // Nothing has been sent yet (or no caller is followed): the view is the local screen.
  bool Following() const { return following_; }
  // Stops following: from now on the view is the local screen.
  void Stop();

  // The local screen with rows 1 to 23 taken from the caller's screen: a cell the model
  // cannot know (before the first clear, after a sequence it does not follow) shows as the
  // local screen has it. The cursor is the caller's where known, its visibility the local
  // screen's. The result stays valid until the next call.
  const platform::TextScreen& Compose(const platform::TextScreen& local);

 private:
  doorkit::CallerScreen caller_{false};
  std::string partial_;  // the start of an escape sequence not yet whole
  bool following_ = false;
  bool stopped_ = false;
  platform::TextScreen view_;
};

// The PC attribute of a caller's cell (ANSI colour numbers) as the local screen writes it.
std::uint8_t PcAttribute(std::uint8_t ansi_attr);

}  // namespace watch
