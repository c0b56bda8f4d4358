#pragma once
// The form of each drop-file kind: what stands on the lines a kind fixes, so that a drop
// file saved under another kind's name (a DOOR32.SYS as DOOR.SYS) can be named for what it
// is when its name's reading fails.

#include <string>
#include <vector>

#include "doorkit/drop_caller.h"

namespace doorkit {

// The kind (DOOR32.SYS, DOOR.SYS, CALLINFO.BBS or SFDOORS.DAT, tried in that order) whose
// form the lines have (lines[0] is line 1, each trimmed); kNone when they have none's.
DropKind DropFormOf(const std::vector<std::string>& lines);

}  // namespace doorkit
