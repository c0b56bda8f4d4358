#pragma once
// `fivedraw --watch [FOLDER]`: the sysop's side of the watch point. Lists the calls running
// in the folder, attaches to the one chosen (or the only one) and shows its screen on this
// terminal (rows 1 to 23 as the caller sees them, the status rows of the local console),
// painted by difference by the same renderer as the local console. The keys typed are that door's
// local keyboard (F7 chat, F10 recall) while this watcher has it; Ctrl-] detaches and leaves the
// call running.

#include <string>

#include "watch/protocol.h"

namespace watch {

// The key that detaches, Ctrl-].
inline constexpr char kDetachKey = 0x1D;

// A text of the door's (CP437) as this terminal may show it: UTF-8, or ASCII look-alikes.
// Control bytes become the PC's glyphs, so a name can never steer the terminal.
std::string ShownText(const std::string& cp437, bool utf8);
// One line of the list of calls: node, caller, minutes left and how long on (H:MM:SS).
std::string ListingLine(const CallSummary& call, bool utf8);

// Runs the watcher for the calls in folder (empty: the current folder) and returns the
// program's exit code: 0 after a detach or the end of the call, 1 when there was nothing to
// watch or the door could not be reached, 2 without a terminal to show it on. Before it
// sends a byte, a socket file and the process listening on it must both belong to the
// door's user: door_user (a name or a number) when given, else this watcher's own user,
// and for root the owner of the folder; any other is refused with a line naming its owner.
int RunWatcher(const std::string& folder, const std::string& program_name,
               const std::string& door_user = {});

}  // namespace watch
