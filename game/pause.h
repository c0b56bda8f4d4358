#pragma once
// Timed pauses on the door's clock. They sleep between passes, so a waiting door uses no
// CPU, keep the sysop's hot keys answering and watch the carrier and the hang-up signals.

#include "doorkit/door_services.h"

namespace game {

// Waits until seconds have passed, reading no key: what the caller types meanwhile stays
// waiting for the next input.
void PauseSeconds(doorkit::DoorServices kit, double seconds);

// Waits until seconds have passed, taking every key that arrives: returns true at once when
// the space bar is pressed; other keys are dropped. False when the time ran out.
bool WaitForSpace(doorkit::DoorServices kit, double seconds);

}  // namespace game
