#pragma once
// The compact screen mode: the bytes the standard output would send are taken into a model
// of what the caller should see, and at each flush only the difference from what the
// caller's screen shows goes out: the changed cells, the shortest cursor moves and only the
// attributes that change. A clear starts again from a blank screen, so a redraw still
// repairs a garbled one. Bells, modes and sequences the model does not know go out in order,
// as they stand.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "doorkit/caller_screen.h"

namespace doorkit {

struct PaintLists;

class CompactOutput {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit CompactOutput(Sink sink);
  ~CompactOutput();

  // Takes bytes that the standard output sends now. Only what must keep its order goes out
  // at once (after the difference so far).
  void Take(std::string_view bytes);
  // Sends the difference between the caller's screen and the one the bytes taken would
  // show, then puts the caller's cursor where they would leave it. Nothing when nothing
  // changed.
  void Flush();
  // The last flush of a call: also the pen and any incomplete sequence left.
  void Finish();
  // Forgets everything: the caller's screen is unknown again.
  void Reset();

  const CallerScreen& Target() const { return target_; }
  const CallerScreen& Shown() const { return shown_; }
  // Bytes sent so far.
  std::uint64_t BytesSent() const { return bytes_sent_; }

 private:
  // sync: the caller's pen and cursor state become exactly the model's, for a token that
  // goes out as it stands.
  void Send(bool sync);
  // Hands bytes to the sink; see Send for output painted while they are going out.
  void Deliver(std::string_view bytes);
  void ForgetShown();
  // Whether, after a token sent as it stood, the following ones go out as they stand too.
  void PassThrough(std::string_view token, CallerScreen::Kind kind);

  Sink sink_;
  CallerScreen target_{false};
  CallerScreen shown_{true};
  CallerScreen scratch_{true};  // the caller's screen as the second way of painting leaves it
  std::string partial_;         // an escape sequence not complete yet
  int depth_ = 0;     // bytes being handed to the sink (more than 1: painted from a wait in them)
  bool cut_ = false;  // something was painted in the middle of bytes going out
  bool passing_ = false;     // sending the standard bytes as they stand, until a clear
  bool region_set_ = false;  // a scroll region of the caller's own is in force
  bool shown_is_target_ = false;
  bool colours_first_ = false;
  std::unique_ptr<PaintLists>
      lists_;  // the working lists of a difference  // the colour pass was the shorter at the last
               // difference  // shown_ was copied from target_, which has not changed since
  std::uint64_t bytes_sent_ = 0;
};

// The bytes of the shortest cursor move this mode uses from (row, column) to (to_row,
// to_column); from_known false means the cursor's place is unknown (only an absolute move).
std::string CursorMove(int row, int column, bool from_known, int to_row, int to_column);

}  // namespace doorkit
