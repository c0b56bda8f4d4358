#pragma once
// The sysop's status line: rows 24 and 25 of the local screen, drawn with direct video, and
// the scroll window of rows 1 to 23 above it. The caller never sees it.

#include <string>

#include "doorkit/session.h"
#include "pc/machine.h"
#include "video/direct_video.h"

namespace doorkit {

class StatusLine {
 public:
  StatusLine(Session& session, video::DirectVideo& video, pc::Machine& machine)
      : session_(session), video_(video), machine_(machine) {}

  // Draws both rows, sets the scroll window and homes the cursor. The minutes left are
  // counted from the clock reading now (the start-up passes the one its time limit was set
  // from).
  void DrawStatusLine(double now);
  void DrawStatusLine() { DrawStatusLine(machine_.clock.Now()); }

  // Rows 24 and 25 drawn again as they stand (the minutes shown, whether the caller's keys
  // are off), the rest of the screen, its window and cursor left alone. While the sysop's
  // keys are shown (F1), they stay until their time is up.
  void RedrawStatusRows();
  // The sysop's keys on both status rows for kSysopKeysSeconds; the minutes left stay.
  void ShowSysopKeys();
  // Once the sysop's keys have stood their time, the status rows come back. Run on every
  // pass of the input loops.
  void RestoreIfDue();

  static constexpr double kSysopKeysSeconds = 10;

 private:
  // Both rows, with the minutes field as text, and the caller's keys' state.
  void DrawRows(const std::string& minutes);

  Session& session_;
  video::DirectVideo& video_;
  pc::Machine& machine_;
};

}  // namespace doorkit
