#include "doorkit/door_services.h"

#include "doorkit/door_kit.h"
#include "pc/machine.h"

namespace doorkit {

MachineServices::MachineServices(pc::Machine& machine)
    : clock(machine.clock), random(machine.random), keyboard(machine.keyboard), machine_(machine) {}

void MachineServices::Idle(double seconds) const { machine_.Idle(seconds); }

DoorServices::DoorServices(DoorKit& kit)
    : output(kit.output),
      input(kit.input),
      session(kit.session),
      leave(kit.leave),
      status(kit.status),
      machine(kit.machine) {}

}  // namespace doorkit
