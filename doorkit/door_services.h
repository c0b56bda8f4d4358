#pragma once
// What a program over the door kit uses of it, and no more: printing (output), keys and the
// watches (input), the call's data (session), the status line, leaving and the error trap
// (leave), and the machine's clock, random generator and waits for its pauses. The serial
// driver, direct video, the start-up and the hot keys stay the kit's own.

#include "doorkit/input.h"
#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "pc/machine.h"

namespace doorkit {

struct DoorKit;

struct DoorServices {
  // The services of one door kit (a kit converts to them wherever they are asked for).
  DoorServices(DoorKit& kit);  // NOLINT(google-explicit-constructor)

  Output& output;
  Input& input;
  Session& session;
  Leave& leave;
  StatusLine& status;
  platform::Machine& machine;
};

}  // namespace doorkit
