#include "doorkit/leave.h"

#include <cstdio>

#include "doorkit/text.h"
#include "host/cp437.h"
#include "host/files.h"

namespace doorkit {

namespace {

bool IsDeviceError(int number) {
  return number == host::kDeviceIo || number == host::kCommBufferOverflow;
}

constexpr int kDeviceErrorLimit = 10;

}  // namespace

Leave::Leave(Session& session, Output& output, serial::ComDriver& com, pc::Machine& machine)
    : session_(session), output_(output), com_(com), machine_(machine) {}

void Leave::LeaveDoor(const std::string& title) {
  leaving_ = true;
  const std::string title_text = title;  // title may be MessageText itself
  std::string& text = session_.MessageText;
  output_.NewLine();
  text = "Closing the ";
  output_.PrintCyan(text);
  text = title_text;
  output_.PrintGreen(text);
  text = " door . . .";
  output_.PrintCyan(text);
  output_.NewLine();
  text = "Returning to ";
  output_.PrintMagenta(text);
  text = session_.BbsName() + ".";
  output_.PrintRed(text);
  output_.NewLine();
  text = "Please wait for the BBS to reload . . .";
  output_.PrintGreen(text);
  output_.NewLine();
  EndProgram(text);  // empty by now: every print empties its text
}

void Leave::EndProgram(std::string& text) {
  // Hot keys are not handled any more: the port is being given back.
  leaving_ = true;
  output_.HoldHotKeyChecks(true);
  CallEnded();
  try {
    if (com_.IsOpen()) com_.ComClose();
    // No file is held open between steps, so none is left to close here.
    pc::TextScreen& screen = machine_.screen;
    screen.SetWindow(1, pc::TextScreen::kRows);
    screen.ShowCursor(true);
    // The classic bytes, then the private mode today's terminals show their cursor with.
    const std::string cursor_shown = std::string("\x1b[5;l\x1b[") + kCursorShown;
    output_.PrintWhite(text, {.prefix = cursor_shown});
    screen.SetColour(7, 0);
    Release();
  } catch (const host::DoorError& error) {
    if (trap_on_ && !handling_) Fatal(error);
    EndAtOnce(error);
  }
  ReportLogged();
  throw host::ProgramExit(0);
}

void Leave::EndProgram(std::string_view text) {
  std::string copy(text);
  EndProgram(copy);
}

void Leave::LogError(const std::string& base_name) { LogError(base_name, session_.MessageText); }

void Leave::LogError(const std::string& base_name, const std::string& text) {
  // Kept first, so that a line the log cannot take still reaches the sysop.
  // One event, one line of plain text: a path typed with control bytes (an escape sequence,
  // a line end) shows without them.
  const std::string line = WithoutControlBytes(text);
  logged_.push_back(line);
  const host::ResolvedPath log(base_name + ".ERR");
  if (!log_may_be_created_ && !stderr_is_line_ && !host::FileExists(log)) return;
  host::AppendToFile(log, line + "\r\n");
}

void Leave::ReportLogged() {
  if (stderr_is_line_) {
    logged_.clear();
    return;
  }
  for (const std::string& line : logged_)
    std::fprintf(stderr, "%s\n", host::Cp437TextToUtf8(line).c_str());
  logged_.clear();
  std::fflush(stderr);
}

void Leave::Trapped(const std::function<void()>& step) {
  for (;;) {
    try {
      step();
      return;
    } catch (const host::DoorError& error) {
      if (!trap_on_ || handling_) EndAtOnce(error);
      if (!ErrorTrap(error)) EndAtOnce(error);
    }
  }
}

void Leave::Fatal(const host::DoorError& error) {
  if (!trap_on_ || handling_) EndAtOnce(error);
  HandleError(error, false);
  EndAtOnce(error);  // not reached: the trap's fatal path leaves the door
}

bool Leave::ErrorTrap(const host::DoorError& error) { return HandleError(error, true); }

bool Leave::HandleError(const host::DoorError& error, bool may_retry) {
  const bool held = output_.HotKeyChecksHeld();
  output_.HoldHotKeyChecks(true);
  handling_ = true;
  // The failing step is carried out again with the shared text it was working with.
  const std::string message = session_.MessageText;
  try {
    const int number = error.number();
    std::string& text = session_.MessageText;
    const bool was_local = session_.LocalMode;
    session_.LocalMode = true;  // the trap's messages stay on the local screen
    text = "Error " + NumText(number) + error.Described();
    output_.NewLine(text);
    if (may_retry && IsDeviceError(number)) {
      ++DeviceErrorCount;
      text = "Device Error Correction Attempt #" + NumText(DeviceErrorCount);
      output_.NewLine(text);
      if (DeviceErrorCount < kDeviceErrorLimit) {
        session_.LocalMode = was_local;
        session_.MessageText = message;
        handling_ = false;
        output_.HoldHotKeyChecks(held);
        return true;
      }
      output_.NewLine("I/O Error In Comm Port ");
    }
    session_.NoteCallEnd(CallEnd::kError, number);
    text = session_.ProgramTitle + " ERROR" + NumText(number) + error.Described() + " on " +
           machine_.clock.DateText() + " at " + machine_.clock.TimeText();
    LogError(session_.ProgramName);
    trap_on_ = false;
    LeaveDoor(session_.ProgramTitle);
  } catch (const host::DoorError& inner) {
    EndAtOnce(inner);
  }
}

void Leave::EndAtOnce(const host::DoorError& error) {
  output_.HoldHotKeyChecks(true);
  handling_ = true;
  session_.NoteCallEnd(CallEnd::kError, error.number());
  CallEnded();
  // The port's interrupt hook must not outlive the program.
  try {
    if (com_.IsOpen()) com_.ComClose();
  } catch (const host::DoorError&) {
  }
  pc::TextScreen& screen = machine_.screen;
  screen.SetWindow(1, pc::TextScreen::kRows);
  screen.ShowCursor(true);
  screen.SetColour(7, 0);
  try {
    Release();
  } catch (const host::DoorError&) {
  }
  // Reported once the terminal is given back, so that the sysop can read it.
  ReportLogged();
  if (!stderr_is_line_)
    std::fprintf(stderr, "Error %d%s\n", error.number(), error.Described().c_str());
  throw host::ProgramExit(0);
}

void Leave::CallEnded() {
  if (!call_end_) return;
  auto hook = std::move(call_end_);
  call_end_ = nullptr;
  hook();
}

void Leave::Release() {
  if (!ending_) {
    ending_ = true;
    output_.FinishScreen();
    output_.Record().Close();
    if (release_) release_();
  }
  machine_.bus.FlushLines();
}

}  // namespace doorkit
