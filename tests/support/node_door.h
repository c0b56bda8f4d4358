#pragma once
// One node's door kit and player file over fake parts, in the current folder: what a test
// runs in each process it starts as a node of a shared player file.

#include "contest/player.h"
#include "doorkit/door_kit.h"
#include "host/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"

namespace testing_support {

struct NodeDoor {
  NodeDoor() : machine{screen, renderer, keyboard, clock, random, bus}, kit(machine) {
    kit.session.ProgramName = "FIVEDRAW";
    kit.session.ProgramTitle = "Quintadeal";
    kit.session.LocalMode = true;
    kit.leave.SetTrap(true);
    players.PlayerFileName = "FIVEDRAW.PLY";
  }
  pc::TextScreen screen;
  pc::Renderer renderer;
  pc::FakeKeyboard keyboard;
  host::FakeClock clock;
  pc::Random random{7};
  pc::PortBus bus;
  pc::Machine machine;
  doorkit::DoorKit kit;
  contest::Players players{kit};
};

}  // namespace testing_support
