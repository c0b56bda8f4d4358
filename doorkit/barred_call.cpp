#include "doorkit/barred_call.h"

#include <algorithm>

#include "doorkit/barred_callers.h"
#include "host/door_error.h"

namespace doorkit {

bool BarredCall::Barred() {
  const std::string file = BarFileName(session_.ProgramName);
  try {
    return IsBarred(file, session_.CallerName());
  } catch (const host::DoorError& error) {
    leave_.Trapped([&] {
      leave_.LogError(session_.ProgramName,
                      file + " <=- Not read, nobody is locked out (" + error.what() + ")");
    });
    return false;
  }
}

void BarredCall::TurnAwayIfBarred() {
  if (session_.LocalMode || !Barred()) return;
  output_.NewLine();
  output_.NewLine("You are locked out of " + session_.ProgramTitle + " by the sysop.");
  // Only a key pressed after the line counts: whatever came before it (the tail of the
  // board's last prompt) would send the caller back before they could read it.
  output_.Caller().Flush();
  const double until = machine_.clock.Now() + kWaitSeconds;
  for (;;) {
    input_.CheckHangUp();
    if (!output_.PollKey().empty()) break;
    const double now = machine_.clock.Now();
    if (now >= until) break;
    machine_.Idle(std::min(until - now + 0.001, output_.Caller().WakeWithin()));
  }
  leave_.LeaveDoor(session_.ProgramTitle);
}

}  // namespace doorkit
