#pragma once
// Steps of a call that many end-to-end tests take as a caller would.

#include "door_process.h"
#include "vterm_screen.h"

namespace e2e {

// Leaves the title with the space bar and waits for the main menu.
void ToMenu(DoorProcess& door);

// Quits at the main menu, declines the scores and sees the door end with exit code 0.
void QuitFromMenu(DoorProcess& door);

// From the title to the bet prompt, then XOFF for good and a key whose echo is held; sees
// the door end with exit code 0 (at the idle limit: run the door under a fast faketime).
void HoldOutputForGoodAtTheBetPrompt(DoorProcess& door);

// The money left in the bet bar of the caller's screen, or -1 when none is shown.
long long MoneyLeftShown(const VtermScreen& screen);

}  // namespace e2e
