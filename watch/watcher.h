#pragma once
// `fivedraw --watch [FOLDER]`: the sysop's side of the watch point. Lists the calls running
// in the folder, attaches to the one chosen (or the only one) and shows its local screen on
// this terminal, painted by difference by the same renderer as the local console, status
// rows included. The keys typed are that door's local keyboard (F7 chat, F10 recall) while
// this watcher has it; Ctrl-] detaches and leaves the call running.

#include <string>

namespace watch {

// The key that detaches, Ctrl-].
inline constexpr char kDetachKey = 0x1D;

// Runs the watcher for the calls in folder (empty: the current folder) and returns the
// program's exit code: 0 after a detach or the end of the call, 1 when there was nothing to
// watch or the door could not be reached, 2 without a terminal to show it on.
int RunWatcher(const std::string& folder, const std::string& program_name);

}  // namespace watch
