#pragma once
// A call from a caller the sysop locked out (FIVEDRAW.BAR): told so, and sent back to the
// board after a key or kWaitSeconds, before the program over the kit has read or written
// anything of the caller's (their money stays as it was).

#include "doorkit/input.h"
#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "pc/machine.h"

namespace doorkit {

class BarredCall {
 public:
  BarredCall(Session& session, Output& output, Input& input, Leave& leave, pc::Machine& machine)
      : session_(session), output_(output), input_(input), leave_(leave), machine_(machine) {}

  // For a caller on the line whose name stands in the bar file: the lock-out line, a key or
  // kWaitSeconds, then LeaveDoor (never returns then). Otherwise returns at once. A bar
  // file that cannot be read is logged and lets the call go on.
  void TurnAwayIfBarred();

  static constexpr double kWaitSeconds = 10;

 private:
  bool Barred();

  Session& session_;
  Output& output_;
  Input& input_;
  Leave& leave_;
  pc::Machine& machine_;
};

}  // namespace doorkit
