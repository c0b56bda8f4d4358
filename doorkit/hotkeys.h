#pragma once
// The sysop's hot keys: F7 opens a chat with the caller (the caller's time frozen), F10
// sends the caller back to the BBS; Up and Down give and take 5 minutes, Alt-H hangs up on
// the caller, Alt-L locks the caller out (FIVEDRAW.BAR) and hangs up, Alt-K turns the
// caller's keyboard off and on, F1 shows these keys on the status rows. Presses are noticed
// between any two steps, from the local console and the watcher alike.

#include "doorkit/input.h"
#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "pc/machine.h"
#include "serial/com_driver.h"

namespace doorkit {

class HotKeys {
 public:
  HotKeys(Session& session, Output& output, Input& input, serial::ComDriver& com,
          pc::Machine& machine, Leave& leave, StatusLine& status);

  // The last step of the start-up: F7, Alt-H, Alt-L and Alt-K trapped unless the session is
  // local; F10, Up, Down and F1 always.
  void Wire();
  // Run between two steps: handles a waiting press of a trapped key.
  void CheckHotKeys();

  void ChatKey();
  [[noreturn]] void RecallKey();
  void SysopChat();
  void SysopRecall();
  // Up and Down: minutes (+5 or -5) more or fewer for the caller, shown at once; during a
  // chat they change the frozen time. A take that leaves less than a minute ends the call
  // as the time limit does.
  void ChangeMinutes(int minutes);
  // Alt-H: the line dropped, the money of the call saved, the call ended as a sysop
  // hang-up.
  [[noreturn]] void HangUpKey();
  // Alt-L: the caller's name into the bar file (a failure logged), then as Alt-H.
  [[noreturn]] void LockOutKey();
  // Alt-K: the caller's keyboard off, or on again; the status line shows which.
  void KeyboardKey();

  // The most minutes Up gives: what the status line's field holds.
  static constexpr double kMostSeconds = 999 * 60;
  static constexpr int kMinutesPerPress = 5;

  bool F7Trapped() const { return f7_on_; }
  bool F10Trapped() const { return f10_on_; }

 private:
  // Puts rows 1 to 23 of the local screen, its cursor and colour back as they were before
  // a chat, and paints the caller's screen whole as it was then.
  void GiveScreenBack(const pc::TextScreen& before, const CallerScreen& caller_before);

  // The last row of the caller's screen a chat writes on: rows 24 and 25 are where a
  // watcher shows the status line.
  static constexpr int kChatBottomRow = 23;
  // Before bytes that move the caller's cursor down feeds lines: when that would take it
  // below kChatBottomRow, the caller's screen scrolls up first and the cursor with it.
  void RoomBelowForCaller(int feeds);
  // A line end of the chat (NewLine), kept above the caller's rows 24 and 25.
  void ChatNewLine(std::string_view text = {});

  Session& session_;
  Output& output_;
  Input& input_;
  serial::ComDriver& com_;
  pc::Machine& machine_;
  Leave& leave_;
  StatusLine& status_;
  bool f7_on_ = false;
  bool caller_keys_on_ = false;  // Alt-H, Alt-L and Alt-K trapped
  // While a chat runs: the caller's time left, frozen; Up and Down change it.
  double* frozen_left_ = nullptr;
  bool f10_on_ = false;
  bool in_chat_ = false;
  bool in_recall_ = false;
  int held_f7_ = 0;  // 1 when F7 was pressed during a chat: one more chat follows it
};

}  // namespace doorkit
