#pragma once
// The sysop's hot keys: F7 opens a chat with the caller (the caller's time frozen), F10
// sends the caller back to the BBS. Presses are noticed between any two steps.

#include "doorkit/input.h"
#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "pc/machine.h"
#include "serial/com_driver.h"

namespace doorkit {

class HotKeys {
 public:
  HotKeys(Session& session, Output& output, Input& input, serial::ComDriver& com,
          platform::Machine& machine, Leave& leave);

  // The last step of the start-up: F7 trapped unless the session is local, F10 always.
  void Wire();
  // Run between two steps: handles a waiting press of a trapped key.
  void SafePoint();

  void ChatKey();
  [[noreturn]] void RecallKey();
  void SysopChat();
  void SysopRecall();

  bool F7Trapped() const { return f7_on_; }
  bool F10Trapped() const { return f10_on_; }

 private:
  // Puts rows 1 to 23 of the local screen, its cursor and colour back as they were before
  // a chat, and paints the caller's screen whole as it was then.
  void GiveScreenBack(const platform::TextScreen& before, const CallerScreen& caller_before);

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
  platform::Machine& machine_;
  Leave& leave_;
  bool f7_on_ = false;
  bool f10_on_ = false;
  bool in_chat_ = false;
  bool in_recall_ = false;
  int held_f7_ = 0;  // 1 when F7 was pressed during a chat: one more chat follows it
};

}  // namespace doorkit
