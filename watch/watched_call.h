#pragma once
// The watch point wired to a call of the door kit: it opens once the call has started, for a
// remote call without the sysop's terminal, and names the call by its node.

#include <string>

#include "doorkit/door_kit.h"
#include "watch/watch_point.h"

namespace watch {

// The drop file's node number, when the drop file gives one (DOOR.SYS line 4), else empty.
std::string NodeNumber(const doorkit::Session& session);

// Opens the watch point of a remote call when the sysop has no terminal of the door's
// (console_on_terminal false). Refusals and failures go to the error log; a log that
// cannot be written does not end the call.
void OpenWatchPoint(doorkit::DoorKit& kit, bool console_on_terminal, WatchPoint& point);

}  // namespace watch
