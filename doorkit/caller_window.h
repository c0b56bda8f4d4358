#pragma once
// The caller's window as a telnet caller reports it (NAWS): a window smaller than the
// door's 80 x 25 screen is told to the caller before the title, and again whenever it
// shrinks during the call. A larger window changes nothing.

#include <string>

#include "doorkit/output.h"
#include "doorkit/session.h"
#include "lines/telnet_line.h"
#include "pc/machine.h"

namespace doorkit {

class CallerWindow {
 public:
  // How long the start waits for a window size the caller has not reported yet.
  static constexpr double kReportSeconds = 0.5;
  // How long a notice waits for the caller's key before the call goes on.
  static constexpr double kNoticeSeconds = 15;

  CallerWindow(Session& session, Output& output, pc::Machine& machine)
      : session_(session), output_(output), machine_(machine) {}

  // Once the remote call's port is open on COM port: finds its telnet filter, waits up to
  // kReportSeconds for the window size the caller owes, and tells a window too small.
  void Settle(int port);
  // Run on every pass of the input loops: tells the caller a window too small that a new
  // report shows smaller than the one before.
  void Check();

  // The notice's two lines for a window of columns x rows.
  static std::string NoticeText(int columns, int rows);
  static constexpr const char* kNoticeHint = "Make the window larger, then press a key.";

 private:
  // Shows the notice on the caller's screen only, waits for a key (taken, never a key of
  // the door's) or kNoticeSeconds, and gives the caller's screen back as it was.
  void Tell(int columns, int rows);

  Session& session_;
  Output& output_;
  pc::Machine& machine_;
  lines::TelnetLine* line_ = nullptr;
  int reports_seen_ = 0;
  int columns_ = 80;  // the window as last reported (the door's screen before any report)
  int rows_ = 25;
  bool telling_ = false;
};

}  // namespace doorkit
