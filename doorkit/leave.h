#pragma once
// The single way out of the door (LeaveDoor, then EndProgram), the error log FIVEDRAW.ERR and
// the program-wide error trap, which retries device errors 57 and 69 nine times in a run
// and otherwise logs the error and leaves.

#include <functional>
#include <string>
#include <vector>

#include "doorkit/output.h"
#include "doorkit/session.h"
#include "host/door_error.h"
#include "pc/machine.h"
#include "serial/com_driver.h"

namespace doorkit {

class Leave {
 public:
  Leave(Session& session, Output& output, serial::ComDriver& com, pc::Machine& machine);

  // Prints the closing lines, then EndProgram. Never returns.
  [[noreturn]] void LeaveDoor(const std::string& title);
  // Releases port, files and terminal, prints text, and ends the program with exit code 0
  // by throwing ProgramExit. Never returns.
  [[noreturn]] void EndProgram(std::string& text);
  [[noreturn]] void EndProgram(std::string_view text);
  // Appends MessageText (without control bytes) and CR LF to base name + ".ERR". The line is also
  // kept for standard error, where it goes once the terminal is given back. A log that is missing
  // is made only while the log may be created, or when standard error cannot carry the line.
  void LogError(const std::string& base_name);
  // The same for the given line: the line to log is the argument, not a shared text.
  void LogError(const std::string& base_name, const std::string& line);
  // Writes the lines logged in this run to standard error as plain text (UTF-8, no control
  // bytes), each once; run after the terminal is given back. Nothing while standard error
  // is the caller's line.
  void ReportLogged();

  // Standard error is the caller's line (the board put the connection on it too): log
  // lines then go to the log file alone, and no report reaches standard error.
  void SetStandardErrorIsCallerLine(bool is_line) { stderr_is_line_ = is_line; }
  bool StandardErrorIsCallerLine() const { return stderr_is_line_; }
  // Whether LogError may make a missing log: not in a folder the door was started in by
  // mistake (no configuration there), whose lines reach standard error instead.
  void SetLogMayBeCreated(bool may) { log_may_be_created_ = may; }

  // Runs a device or file step under the error trap: a DoorError it raises is retried
  // (57 and 69, within the run's limit) or logged, and the door left.
  void Trapped(const std::function<void()>& step);
  // The trap's handling of an error whose step cannot be carried out again: logs it and
  // leaves (an error outside any trapped step ends up here).
  [[noreturn]] void Fatal(const host::DoorError& error);

  void SetTrap(bool on) { trap_on_ = on; }
  bool TrapOn() const { return trap_on_; }
  // True while the trap is dealing with an error: hot keys wait meanwhile.
  bool Handling() const { return handling_; }
  // True once LeaveDoor or EndProgram has begun.
  bool Leaving() const { return leaving_; }

  // Run by EndProgram before the program ends: gives the terminal back.
  void SetReleaseHook(std::function<void()> hook) { release_ = std::move(hook); }
  // Run once as the call ends, whichever way, before the terminal is given back (the
  // call log's line); it must not throw.
  void SetCallEndHook(std::function<void()> hook) { call_end_ = std::move(hook); }

  int DeviceErrorCount = 0;

 private:
  // The trap's steps for one error; returns true when the step is to be tried again.
  bool ErrorTrap(const host::DoorError& error);
  // ErrorTrap's steps; without may_retry, device errors are not retried or counted.
  bool HandleError(const host::DoorError& error, bool may_retry);
  [[noreturn]] void EndAtOnce(const host::DoorError& error);
  // Runs the release hook (once in a run) and hands buffered output to the OS.
  void Release();

  Session& session_;
  Output& output_;
  serial::ComDriver& com_;
  pc::Machine& machine_;
  bool trap_on_ = false;
  bool handling_ = false;
  bool ending_ = false;  // the release hook has run
  bool leaving_ = false;
  std::function<void()> release_;
  std::function<void()> call_end_;
  // Runs the call-end hook, once in a run.
  void CallEnded();
  std::vector<std::string> logged_;  // lines logged and not yet on standard error
  bool stderr_is_line_ = false;
  bool log_may_be_created_ = true;
};

}  // namespace doorkit
