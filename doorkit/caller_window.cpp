#include "doorkit/caller_window.h"

#include <algorithm>

#include "doorkit/text.h"
#include "lines/line_stack.h"
#include "lines/stdio_line.h"

namespace doorkit {

std::string CallerWindow::NoticeText(int columns, int rows) {
  return "Your window is " + Digits(columns) + "x" + Digits(rows) +
         "; the door's screen needs 80x25.";
}

void CallerWindow::Settle(int port) {
  line_ = !session_.LocalMode ? lines::TelnetLineIn(machine_.bus.LineOf(port)) : nullptr;
  if (line_ == nullptr) return;
  const double deadline = machine_.clock.Now() + kReportSeconds;
  for (;;) {
    // Reading the caller's input runs the telnet protocol, which takes the report.
    machine_.bus.Service();
    if (!line_->WindowReportOwed() || !line_->Carrier()) break;
    const double left = deadline - machine_.clock.Now();
    if (left <= 0) break;
    machine_.Idle(left);
  }
  Check();
}

void CallerWindow::Check() {
  if (line_ == nullptr || telling_ || line_->WindowReports() == reports_seen_) return;
  reports_seen_ = line_->WindowReports();
  const int columns = line_->WindowColumns();
  const int rows = line_->WindowRows();
  const bool shrank = columns < columns_ || rows < rows_;
  columns_ = columns;
  rows_ = rows;
  // A report of 0 is a client that does not know its size.
  if (shrank && columns > 0 && rows > 0 && (columns < 80 || rows < 25)) Tell(columns, rows);
}

void CallerWindow::Tell(int columns, int rows) {
  telling_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{telling_};
  const bool ansi = session_.AnsiCaller();
  const CallerScreen before = output_.CallerScreenNow();
  const std::string text = NoticeText(columns, rows);
  // At the top left, where the smallest window shows it, bright white on red.
  output_.SendToCaller(ansi ? "\x1b[0;1;37;41m\x1b[1;1H\x1b[K" + text + "\x1b[2;1H\x1b[K" +
                                  kNoticeHint + "\x1b[0m"
                            : "\r\n" + text + "\r\n" + kNoticeHint + "\r\n");
  CallerKeys& keys = output_.Caller();
  const double deadline = machine_.clock.Now() + kNoticeSeconds;
  for (;;) {
    machine_.bus.Service();
    if (keys.Ready()) {
      keys.Next();
      break;
    }
    const double left = deadline - machine_.clock.Now();
    if (left <= 0 || !line_->Carrier() || lines::HangupSignalled()) break;
    machine_.Idle(std::min(left, keys.WakeWithin()));
  }
  output_.PaintCallerScreen(before);
}

}  // namespace doorkit
