#include "doorkit/hotkeys.h"

#include <algorithm>
#include <string>

#include "doorkit/barred_callers.h"
#include "doorkit/text.h"
#include "lines/stdio_line.h"
#include "pc/keyboard.h"

namespace doorkit {

namespace {

constexpr char kBs = 8;
constexpr char kCr = 13;
constexpr char kEsc = 27;

}  // namespace

HotKeys::HotKeys(Session& session, Output& output, Input& input, serial::ComDriver& com,
                 pc::Machine& machine, Leave& leave, StatusLine& status)
    : session_(session),
      output_(output),
      input_(input),
      com_(com),
      machine_(machine),
      leave_(leave),
      status_(status) {}

void HotKeys::Wire() {
  f7_on_ = !session_.LocalMode;
  f10_on_ = true;
  // A trapped key never reaches the program as an ordinary key, even when it is pressed
  // between the last look for it and the next key read.
  machine_.keyboard.Trap(pc::kKeyF7, f7_on_);
  machine_.keyboard.Trap(pc::kKeyF10, f10_on_);
  // The keys for a caller on the line; the time and the list of keys serve a local call too.
  caller_keys_on_ = !session_.LocalMode;
  for (const std::string* key : {&pc::kKeyAltH, &pc::kKeyAltL, &pc::kKeyAltK})
    machine_.keyboard.Trap(*key, caller_keys_on_);
  for (const std::string* key : {&pc::kKeyUp, &pc::kKeyDown, &pc::kKeyF1})
    machine_.keyboard.Trap(*key, true);
}

void HotKeys::CheckHotKeys() {
  if (leave_.Handling()) return;  // presses wait in the keyboard until the trap is done
  pc::Keyboard& keyboard = machine_.keyboard;
  // One look at the keyboard when nothing is pressed, as at nearly every print.
  if (held_f7_ == 0 && !keyboard.AnyPress()) return;
  if (f10_on_ && !in_recall_ && keyboard.TakeKey(pc::kKeyF10)) RecallKey();
  if (in_recall_) return;  // the caller is on the way out already
  if (caller_keys_on_) {
    // Once the door is leaving, a hang-up has nothing left to end: the press is dropped.
    const bool leaving = leave_.Leaving();
    if (keyboard.TakeKey(pc::kKeyAltL) && !leaving) LockOutKey();
    if (keyboard.TakeKey(pc::kKeyAltH) && !leaving) HangUpKey();
    while (keyboard.TakeKey(pc::kKeyAltK)) KeyboardKey();
  }
  while (keyboard.TakeKey(pc::kKeyUp)) ChangeMinutes(kMinutesPerPress);
  while (keyboard.TakeKey(pc::kKeyDown)) ChangeMinutes(-kMinutesPerPress);
  if (keyboard.TakeKey(pc::kKeyF1)) status_.ShowSysopKeys();
  if (!f7_on_) return;
  // Presses during a chat are held; any number of them gives one more chat.
  while (keyboard.TakeKey(pc::kKeyF7)) held_f7_ = 1;
  if (in_chat_) return;
  while (held_f7_ != 0) {
    held_f7_ = 0;
    in_chat_ = true;
    struct ChatDone {
      bool& flag;
      ~ChatDone() { flag = false; }
    } done{in_chat_};
    ChatKey();
  }
}

void HotKeys::ChatKey() {
  const pc::TextScreen before = machine_.screen;
  const CallerScreen caller_before = output_.CallerScreenNow();
  double remaining = session_.TimeLimitEnd - machine_.clock.Now();
  // Up and Down change the frozen time while the chat runs; from the page pause on, the
  // clock runs again (and a way out of the chat by an exception leaves nothing frozen).
  frozen_left_ = &remaining;
  struct Thaw {
    double*& frozen;
    ~Thaw() { frozen = nullptr; }
  } thaw{frozen_left_};
  SysopChat();
  frozen_left_ = nullptr;
  session_.TimeLimitEnd = machine_.clock.Now() + remaining;
  input_.PagePause();
  if (!session_.SessionOver) GiveScreenBack(before, caller_before);
}

void HotKeys::GiveScreenBack(const pc::TextScreen& before, const CallerScreen& caller_before) {
  pc::TextScreen& screen = machine_.screen;
  for (int row = before.WindowTop(); row <= before.WindowBottom(); ++row)
    for (int column = 1; column <= pc::TextScreen::kColumns; ++column)
      screen.PutCell(row, column, before.At(row, column));
  screen.MoveCursor(before.CursorRow(), before.CursorColumn());
  screen.SetAttribute(before.Attribute());
  screen.ShowCursor(before.CursorVisible());
  output_.PaintCallerScreen(caller_before);
}

void HotKeys::RecallKey() {
  in_recall_ = true;
  session_.NoteCallEnd(CallEnd::kRecall);
  SysopRecall();
  leave_.LeaveDoor(session_.ProgramTitle);
}

void HotKeys::ChangeMinutes(int minutes) {
  const double now = machine_.clock.Now();
  double left = frozen_left_ != nullptr ? *frozen_left_ : session_.TimeLimitEnd - now;
  if (minutes > 0) {
    left = std::max(left, std::min(left + minutes * 60.0, kMostSeconds));
  } else if (left + minutes * 60.0 < 60) {
    // Less than a minute would be left: the call ends as at the time limit.
    session_.TimeLimitEnd = now;
    output_.NewLine();
    output_.PrintWhiteOnRed(">< Time Limit Exceeded ><");
    session_.NoteCallEnd(CallEnd::kTimeLimit);
    input_.EndSession();
  } else {
    left += minutes * 60.0;
  }
  if (frozen_left_ != nullptr) {
    *frozen_left_ = left;
    double shown_end = now + left;  // the minutes the chat's end gives back
    input_.UpdateTimeLeft(shown_end);
  } else {
    session_.TimeLimitEnd = now + left;
    input_.UpdateTimeLeft(session_.TimeLimitEnd);
  }
}

void HotKeys::HangUpKey() {
  in_recall_ = true;
  input_.SysopHangUp();
}

void HotKeys::LockOutKey() {
  in_recall_ = true;
  const std::string file = BarFileName(session_.ProgramName);
  const std::string& name = session_.CallerName();
  try {
    BarCaller(file, name);
  } catch (const host::DoorError& error) {
    leave_.Trapped([&] {
      leave_.LogError(session_.ProgramName,
                      file + " <=- " + name + " was not locked out (" + error.what() + ")");
    });
  }
  input_.SysopHangUp();
}

void HotKeys::KeyboardKey() {
  session_.caller_keys_off = !session_.caller_keys_off;
  output_.Caller().Flush();  // what the caller typed before the switch counts neither way
  status_.RedrawStatusRows();
}

void HotKeys::RoomBelowForCaller(int feeds) {
  if (session_.LocalMode || !session_.AnsiCaller()) return;
  const CallerScreen caller = output_.CallerScreenNow();
  if (!caller.CursorKnown()) return;
  const int excess = caller.CursorRow() + feeds - kChatBottomRow;
  if (excess <= 0) return;
  // A line feed on the last row scrolls the whole screen; the rows under the text window
  // stand blank, so rows 1 to 23 scroll as the local text window does.
  std::string bytes = "\x1b[" + Digits(CallerScreen::kRows) + ";1H" + std::string(excess, '\n');
  bytes += "\x1b[" + Digits(std::max(1, caller.CursorRow() - excess)) + ";" +
           Digits(caller.CursorColumn()) + "H";
  output_.SendToCaller(bytes);
}

void HotKeys::ChatNewLine(std::string_view text) {
  RoomBelowForCaller(1);
  output_.NewLine(text);
}

void HotKeys::SysopChat() {
  pc::TextScreen& screen = machine_.screen;
  ChatNewLine();
  output_.PrintGreen("<Chat Mode Engaged>");
  ChatNewLine();
  screen.SetColour(15, 0);
  screen.Write("Sysop, press ");
  screen.SetColour(14, 0);
  screen.Write("ESC ");
  screen.SetColour(15, 0);
  screen.Write("to exit.");
  ChatNewLine();
  output_.CursorOn();

  CallerKeys& caller = output_.Caller();
  std::string key;
  for (;;) {
    bool busy = false;
    // The caller's side: keys as they come, each byte on its own, until a line end, a
    // backspace or a wrap. At most a ring's worth per pass, so the sysop's keys are read even
    // under a flood. A cursor or function key's sequence gives no key.
    for (int taken = 0; taken < serial::ComDriver::kRingSize && caller.Ready(); ++taken) {
      busy = true;
      key = caller.Next();
      if (key.empty()) continue;
      auto first = static_cast<unsigned char>(key[0]);
      if (first == kEsc) break;  // the caller cannot end the chat
      if (screen.CursorColumn() > 72 && key == " ") {
        ChatNewLine(key);
        break;
      }
      if (first == kCr) {
        ChatNewLine();
        RoomBelowForCaller(1);
        output_.PrintCyan(key, {.prefix = "\n"});
        break;
      }
      if (first == kBs) {
        output_.BackSpace();
        break;
      }
      // Letters of the code page too (128..254); any other byte is no key of the chat.
      if ((first >= 32 && first <= 126) || (first >= 128 && first <= 254)) output_.PrintCyan(key);
    }
    // A caller who hangs up leaves nobody to chat with: the call ends at once, as a lost
    // carrier does anywhere else.
    if (com_.ComCarrierLost() != 0) input_.CheckCarrier();

    // The sysop's side. An extended key (a cursor or function key) is no letter: it is
    // left out of the chat.
    output_.CheckHotKeys();
    key = machine_.keyboard.ReadKey();
    if (!key.empty() && !(key.size() == 2 && key[0] == '\0')) {
      busy = true;
      if (key[0] == kEsc) break;
      if (screen.CursorColumn() > 72 && key == " ") {
        ChatNewLine(key);
      } else {
        std::string_view prefix;
        if (key[0] == kCr) {
          ChatNewLine();
          prefix = "\n";
        } else if (key[0] == kBs) {
          output_.BackSpace();
          key.clear();
        }
        if (!prefix.empty()) RoomBelowForCaller(1);
        output_.PrintWhite(key, {.prefix = prefix});
      }
    } else if (!key.empty()) {
      busy = true;
    }
    // A hang-up or termination signal leaves no sysop to press ESC: the chat ends, and the
    // watches after it end the session.
    if (lines::HangupSignalled()) break;
    // Until a key, a byte, a hang-up or a signal (or a caller's lone ESC is due).
    if (!busy) machine_.Idle(caller.WakeWithin());
  }
  ChatNewLine();
  output_.PrintGreen("<Chat Mode Ended>");
  ChatNewLine();
}

void HotKeys::SysopRecall() {
  output_.NewLine();
  output_.NewLine();
  long blanks = (37 - static_cast<long>(session_.BbsName().size())) / 2;
  output_.PrintYellow(std::string(blanks > 0 ? blanks : 0, ' ') + "Sysop ");
  output_.PrintRed("has requested that you ");
  output_.PrintWhite("return ");
  output_.PrintRed("to ");
  output_.PrintYellow(session_.BbsName() + " . . .");
  output_.NewLine();
  output_.NewLine();
}

}  // namespace doorkit
