#pragma once
// The watch point wired to a call of the door kit: it opens once the call has started, for
// every remote call (with a local screen or without), and names the call by its node.

#include <string>

#include "doorkit/door_kit.h"
#include "watch/watch_point.h"

namespace watch {

// The drop file's node number, when the drop file gives one (DOOR.SYS line 4), else empty.
std::string NodeNumber(const doorkit::Session& session);

// Opens the watch point of a remote call, also when the door shows a local screen: that
// screen may be one nobody looks at (a board's own pty), and a watcher shares the screen
// and the keys with whoever sits at it. Refusals and failures go to the error log; a log
// that cannot be written does not end the call.
void OpenWatchPoint(doorkit::DoorKit& kit, WatchPoint& point);

}  // namespace watch
