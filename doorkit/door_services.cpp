/*
 * Binds a program's references to parts of one door kit, which must outlive them.
 */
#include "doorkit/door_services.h"

#include "doorkit/door_kit.h"

namespace doorkit {

DoorServices::DoorServices(DoorKit& kit)
    : output(kit.output),
      input(kit.input),
      session(kit.session),
      leave(kit.leave),
      status(kit.status),
      machine(kit.machine) {}

}  // namespace doorkit
