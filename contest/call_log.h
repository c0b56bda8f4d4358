#pragma once
// The call log (CALLLOG in FIVEDRAW.CFG): one tab-separated line appended per call, for the
// sysop's records: date and time in, date and time out, node, the caller's name, the money at
// the start and at the end, the hands played and how the call ended. Lines of nodes ending
// at once never interleave; a log that cannot be written never ends or delays a call.

#include <string>

#include "contest/player.h"
#include "contest/settings.h"
#include "doorkit/door_services.h"

namespace contest {

class CallLog {
 public:
  CallLog(doorkit::DoorServices kit, Players& players, const Settings& settings);

  // Notes the date and time the call came in; run once the door has started.
  void Begin();
  // Appends the call's line when CALLLOG names a file; a failure is noted in the error log
  // and the call goes on. Never throws.
  void Write();

  // The line for a call, CR LF ended: in and out as "YYYY-MM-DD HH:MM:SS", the money
  // empty when the caller's record was never loaded.
  std::string Line(const std::string& came_in, const std::string& went_out) const;

 private:
  // The clock's date and time now as "YYYY-MM-DD HH:MM:SS".
  std::string Now() const;

  doorkit::DoorServices kit_;
  Players& players_;
  const Settings& settings_;
  std::string came_in_;
};

// How a call ended, as the log writes it: quit, recall, hang-up, time limit, idle limit,
// disk full, error N.
std::string CallEndText(doorkit::CallEnd how, int error);

}  // namespace contest
