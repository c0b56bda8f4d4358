#include "doorkit/input.h"

#include <algorithm>
#include <cmath>

#include "doorkit/text.h"
#include "lines/stdio_line.h"

namespace doorkit {

namespace {

constexpr char kBel = 7;
constexpr char kBs = 8;
constexpr char kCr = 13;
// Slept past a deadline, so that the clock then lies later than it.
constexpr double kPastDeadline = 0.001;

}  // namespace

Input::Input(Session& session, Output& output, serial::ComDriver& com, pc::Machine& machine,
             video::DirectVideo& video, Leave& leave)
    : session_(session),
      output_(output),
      com_(com),
      machine_(machine),
      video_(video),
      leave_(leave) {}

double Input::TimeToNextWatch() {
  const double now = machine_.clock.Now();
  double sleep = host::kForever;
  auto until = [&](double moment) {
    if (moment >= now) sleep = std::min(sleep, moment - now + kPastDeadline);
  };
  if (!IdleWarned) until(IdleWarnAt);
  until(IdleDeadline);
  const double end = session_.TimeLimitEnd;
  until(end);
  if (session_.sysop_keys_until != 0) until(session_.sysop_keys_until);  // the status rows back
  // The minutes shown, INT((end - clock) / 60), drop by one once the clock passes this.
  until(end - 60 * std::floor((end - now) / 60));
  return sleep;
}

double Input::TimeToNextKey() { return std::min(TimeToNextWatch(), output_.Caller().WakeWithin()); }

bool Input::IsEnterTail(const std::string& key) {
  // Changes after_cr_, so it must run exactly once for each key taken. CR LF counts as one Enter,
  // CR CR LF as two.
  const bool tail = after_cr_ && (key == "\n" || key == std::string(1, '\0'));
  after_cr_ = key == std::string(1, kCr);
  return tail;
}

void Input::StartIdleClock() {
  double now = machine_.clock.Now();
  IdleDeadline = std::floor(now + IdleMinutes * 60);
  IdleWarnAt = std::floor(now + 120);
}

std::string Input::WaitKey() {
  if (session_.SessionOver) {
    EndOverSession();
    return last_input_;
  }
  session_.PageLines = 0;
  StartIdleClock();
  std::string& key = last_input_;
  key.clear();
  while (key.empty()) {
    CheckTimeLimit();
    UpdateTimeLeft(session_.TimeLimitEnd);
    IdleWarning(IdleDeadline, IdleWarned, IdleWarnAt);
    if (pass_hook_) pass_hook_();
    key = output_.PollKey();
    bool took = !key.empty();
    if (took && IsEnterTail(key)) key.clear();
    if (session_.SessionOver) break;
    if (!took) machine_.Idle(TimeToNextKey());
  }
  if (session_.SessionOver) EndSession();
  return key;
}

std::string Input::TakeWaitingKey() {
  std::string key;
  if (session_.SessionOver) return key;
  do key = output_.PollKey();
  while (!key.empty() && IsEnterTail(key));
  if (!key.empty()) last_input_ = key;
  return key;
}

std::string Input::InputLine(std::string_view prompt) {
  if (session_.SessionOver) {
    EndOverSession();
    return last_input_;
  }
  ShowTimeWarning();
  output_.PrintWhite(std::string(prompt) + ' ');
  std::string& line = last_input_;
  line.clear();
  session_.PageLines = 0;
  StartIdleClock();
  output_.Caller().Flush();

  static const std::string kBelowPrintable(1, 31);
  static const std::string kAbovePrintable(1, static_cast<char>(128));
  for (;;) {
    if (KeyText == std::string(1, kCr)) break;
    CheckTimeLimit();
    UpdateTimeLeft(session_.TimeLimitEnd);
    IdleWarning(IdleDeadline, IdleWarned, IdleWarnAt);
    if (session_.SessionOver) EndSession();
    if (pass_hook_) pass_hook_();

    bool took = false;
    if (!TypeAhead.empty()) {
      KeyText = TypeAhead.substr(0, 1);
      TypeAhead.erase(0, 1);
      took = true;
    } else {
      output_.CheckHotKeys();
      KeyText = machine_.keyboard.ReadKey();
      took = !KeyText.empty();
      if (took && IsEnterTail(KeyText)) KeyText.clear();
    }
    if (KeyText.empty() && !session_.LocalMode && output_.Caller().Ready()) {
      // The bytes waiting are taken apart: each is a key of its own, as if typed one at a
      // time, so that the speed of the caller's typing never changes the line. A cursor or
      // function key's sequence gives no key.
      KeyText = output_.Caller().Next();
      took = true;
      CheckCarrier();
      if (IsEnterTail(KeyText)) KeyText.clear();
    }

    if (KeyText == std::string(1, kBs) || KeyText == std::string(1, kBel)) {
      if (!line.empty()) {
        line.pop_back();
        output_.BackSpace();
      }
    } else if (KeyText == std::string(1, kCr)) {
      output_.NewLine();
      IdleWarned = false;
      if (std::size_t semi = line.find(';'); semi != std::string::npos) {
        TypeAhead += line.substr(semi + 1);
        line.resize(semi);
        std::replace(TypeAhead.begin(), TypeAhead.end(), ';', kCr);
        TypeAhead += kCr;
      }
      line = Trim(line);
      break;
    } else if (KeyText > kBelowPrintable && KeyText < kAbovePrintable) {
      if (line.size() < 253) {
        line += KeyText;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "  ") == 0) {
          line = TrimRight(line) + ' ';
          output_.BackSpace();
        }
        output_.PrintWhite(std::string_view(KeyText));
      } else {
        line += kCr;
        break;
      }
    }
    CheckCarrier();
    if (!took) machine_.Idle(TimeToNextKey());
  }
  KeyText.clear();
  line = Trim(line);
  output_.NewLine();
  return line;
}

void Input::PagedNewLine() {
  if (session_.SessionOver) {
    output_.NewLine(" ");
    return;
  }
  CheckTimeLimit();
  UpdateTimeLeft(session_.TimeLimitEnd);
  CheckCarrier();
  output_.NewLine(session_.MessageText);
  ++session_.PageLines;
  if (session_.PageLines == 23) PagePause();
}

void Input::PagePause() {
  session_.PageLines = 0;
  if (session_.SessionOver) return;
  output_.PressEnterPrompt();
  InputLine();
}

void Input::UpdateTimeLeft(double& end) {
  double minutes = std::floor((end - machine_.clock.Now()) / 60);
  if (minutes <= 3) session_.TimeWarnDue = true;
  std::string text = NumText(minutes);
  if (text != session_.ShownMinutes) {
    pc::TextScreen& screen = machine_.screen;
    int row = screen.CursorRow();
    int column = screen.CursorColumn();
    video_.FastPrint(24, 76, "    ", 0x4F);
    video_.FastPrint(24, 76, text, 0x4F);
    screen.MoveCursor(row, column);
    session_.ShownMinutes = text;
  }
  CarrierLost();
}

void Input::IdleWarning(double& deadline, bool& warned, double& warn_at) {
  if (machine_.clock.Now() > warn_at && !warned) {
    output_.NewLine();
    output_.NewLine("You have 1 minute to enter a command ");
    output_.NewLine("or you will be returned to the BBS!!");
    warned = true;
    output_.NewLine(session_.MessageText);
  }
  if (machine_.clock.Now() > deadline) {
    output_.NewLine();
    output_.NewLine("You have not input anything in " + std::to_string(IdleMinutes) + " minutes!!");
    output_.NewLine("You are now being returned to the BBS.");
    session_.NoteCallEnd(CallEnd::kIdleLimit);
    session_.SessionOver = true;
  }
}

void Input::CarrierLost() {
  if (session_.LocalMode) {
    // No carrier to watch; a hang-up or termination signal still ends the session, so
    // that the exit sequence saves the caller's money.
    if (lines::HangupSignalled()) {
      session_.SessionOver = true;
      session_.NoteCallEnd(CallEnd::kHangUp);
    }
    return;
  }
  // A hang-up or termination signal counts as a lost carrier whatever the line. SessionOver
  // is never cleared, so a carrier that is still up leaves it alone.
  if (com_.ComCarrierLost() == 0 && !lines::HangupSignalled()) return;
  session_.NoteCallEnd(CallEnd::kHangUp);
  DropLine();
  const std::string dropped = session_.CallerName() + " Dropped Carrier on " +
                              machine_.clock.DateText() + " at " + machine_.clock.TimeText();
  leave_.Trapped([&] { leave_.LogError(session_.ProgramName, dropped); });
}

void Input::DropLine() {
  com_.ComClose();
  session_.LocalMode = true;
  session_.SessionOver = true;
  machine_.screen.ClearWindow();
  const std::string& bbs = session_.BbsName();
  // Centred as far as the name leaves room; a very long name starts at column 1.
  long column = std::max(1L, (51 - static_cast<long>(bbs.size())) / 2);
  video_.FastPrint(13, static_cast<int>(column), " Carrier Dropped - Returning to " + bbs + " ",
                   0x4F);
}

void Input::ShowTimeWarning() {
  if (session_.SessionOver) return;
  if (session_.TimeLimitEnd > -1) session_.TimeWarnAt = session_.TimeLimitEnd - 180;
  if (machine_.clock.Now() > session_.TimeWarnAt && session_.TimeWarnDue) {
    output_.PrintWhiteOnRed(" <" + Trim(session_.ShownMinutes) + " min> ");
    session_.TimeWarnDue = false;
  }
}

void Input::CheckTimeLimit() {
  if (session_.SessionOver && Val(session_.ShownMinutes) > 0) return;
  if (machine_.clock.Now() > session_.TimeLimitEnd) {
    output_.NewLine();
    output_.PrintWhiteOnRed(">< Time Limit Exceeded ><");
    session_.NoteCallEnd(CallEnd::kTimeLimit);
    EndSession();
  }
}

void Input::CheckCarrier() {
  if (session_.LocalMode) return;
  CarrierLost();
  if (!session_.SessionOver) return;
  leave_.SetTrap(false);
  RunExitGame();
}

double Input::WatchHeldOutput() {
  if (!com_.OutputHeld()) return host::kForever;
  const double now = machine_.clock.Now();
  if (com_.Holds() != hold_seen_) {
    hold_seen_ = com_.Holds();
    held_deadline_ = std::floor(now + kHeldIdleMinutes * 60);
  }
  const bool time_up = now > session_.TimeLimitEnd;
  const bool idle = now > held_deadline_;
  if (!time_up && !idle)
    return std::min(session_.TimeLimitEnd, held_deadline_) - now + kPastDeadline;
  com_.ComReleaseXoff();
  // Already on the way out (the exit sequence, the closing lines, the error trap): it goes
  // on now that the output flows.
  if (exiting_ || session_.SessionOver || leave_.Leaving() || leave_.Handling()) return 0;
  session_.NoteCallEnd(time_up ? CallEnd::kTimeLimit : CallEnd::kIdleLimit);
  if (time_up) {
    output_.NewLine();
    output_.PrintWhiteOnRed(">< Time Limit Exceeded ><");
  } else {
    output_.NewLine();
    output_.NewLine("You have not input anything in 3 minutes!!");
    output_.NewLine("You are now being returned to the BBS.");
  }
  EndSession();
}

void Input::CheckHangUp() {
  if (session_.SessionOver) return EndOverSession();
  if (!session_.LocalMode) {
    CheckCarrier();
  } else if (lines::HangupSignalled()) {
    session_.NoteCallEnd(CallEnd::kHangUp);
    EndSession();
  }
}

void Input::EndOverSession() {
  // Returns only when the way out has begun, so callers must be ready to go on.
  if (!exiting_ && !leave_.Leaving() && !leave_.Handling()) EndSession();
}

void Input::SysopHangUp() {
  session_.NoteCallEnd(CallEnd::kSysopHangUp);
  if (!session_.LocalMode) {
    com_.ComSetDtr(false);
    DropLine();
  }
  session_.SessionOver = true;
  leave_.SetTrap(false);
  RunExitGame();
}

void Input::EndSession() {
  session_.SessionOver = true;
  RunExitGame();
}

void Input::RunExitGame() {
  // The exit sequence runs once: a watch that fires again inside it goes straight out.
  if (exit_game_ && !exiting_) {
    exiting_ = true;
    exit_game_();
  }
  // Reached at once when no exit sequence is set, and also after one that returns.
  leave_.LeaveDoor(session_.ProgramTitle);
}

}  // namespace doorkit
