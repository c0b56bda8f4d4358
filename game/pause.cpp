#include "game/pause.h"

#include <string>

namespace game {

namespace {

// One idle pass of a timed pause that ends at the moment end.
void IdleUntil(doorkit::DoorServices kit, double end) {
  double left = end - kit.machine.clock.Now();
  if (left <= 0) return;
  // Keys typed locally are taken into the keyboard's queue (not read), so a waiting key
  // does not keep waking the pause.
  kit.machine.keyboard.Pump();
  kit.machine.Idle(left);
}

}  // namespace

void PauseSeconds(doorkit::DoorServices kit, double seconds) {
  double end = kit.machine.clock.Now() + seconds;
  while (kit.machine.clock.Now() < end) {
    // A caller who hangs up during a pause ends the call now, with the money saved.
    kit.input.CheckHangUp();
    kit.output.CheckHotKeys();
    IdleUntil(kit, end);
  }
}

bool WaitForSpace(doorkit::DoorServices kit, double seconds) {
  double end = kit.machine.clock.Now() + seconds;
  while (kit.machine.clock.Now() < end) {
    kit.input.CheckHangUp();
    const std::string key = kit.output.PollKey();
    if (key == " ") return true;
    if (key.empty()) IdleUntil(kit, end);
  }
  return false;
}

}  // namespace game
