#pragma once
// What a program over the door kit uses of it, and no more: printing (output), keys and the
// watches (input), the call's data (session), the status line, leaving and the error trap
// (leave), and of the machine its clock, random generator, keyboard and the platform wait.
// The port bus, the serial driver, direct video, the screen, the start-up and the hot keys
// stay the kit's own.

#include "doorkit/input.h"
#include "doorkit/leave.h"
#include "doorkit/output.h"
#include "doorkit/session.h"
#include "doorkit/status_line.h"
#include "host/clock.h"
#include "pc/keyboard.h"
#include "pc/random.h"

namespace pc {
struct Machine;
}

namespace doorkit {

struct DoorKit;

// The parts of the machine a program uses.
class MachineServices {
 public:
  explicit MachineServices(pc::Machine& machine);

  host::Clock& clock;
  pc::Random& random;
  pc::Keyboard& keyboard;

  // The platform wait of the machine (pc::Machine::Idle): up to seconds, ended early
  // by a key, input on the line or other news.
  void Idle(double seconds) const;

 private:
  pc::Machine& machine_;
};

struct DoorServices {
  // The services of one door kit (a kit converts to them wherever they are asked for).
  DoorServices(DoorKit& kit);  // NOLINT(google-explicit-constructor)

  Output& output;
  Input& input;
  Session& session;
  Leave& leave;
  StatusLine& status;
  MachineServices machine;
};

}  // namespace doorkit
