#pragma once
// Steps of a call that many end-to-end tests take as a caller would.

#include <string>

#include "door_process.h"
#include "node.h"
#include "vterm_screen.h"

namespace e2e {

// The options of a call on a DOOR.SYS, written into node for caller (45 minutes left, ANSI
// graphics) and named as the door's command line.
DoorOptions DoorSysCall(const Node& node, const std::string& caller);

// Leaves the title with the space bar and waits for the main menu.
void ToMenu(DoorProcess& door);

// Starts the door and takes the call from the title to the main menu.
void StartToMenu(DoorProcess& door);

// Starts a door that runs as another user (DoorOptions::uid) and waits for its title. False
// when the test is to end: skipped when that user may not run the door's program (a build
// tree in a folder closed to others), failed when the door ended otherwise.
bool StartToTitleAsOtherUser(DoorProcess& door, const Node& node);

// From the main menu past the odds panel (any key) to the bet prompt.
void ToBetPrompt(DoorProcess& door);

// Quits at the main menu, declines the scores and sees the door end with exit code 0.
void QuitFromMenu(DoorProcess& door);

// From the title to the bet prompt, then XOFF for good and a key whose echo is held; sees
// the door end with exit code 0 (at the idle limit: run the door under a fast faketime).
void HoldOutputForGoodAtTheBetPrompt(DoorProcess& door);

// The money left in the bet bar of the caller's screen, or -1 when none is shown.
long long MoneyLeftShown(const VtermScreen& screen);

}  // namespace e2e
