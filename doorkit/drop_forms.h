#pragma once
// The form of each drop-file kind: what stands on the lines a kind fixes, so that a drop
// file saved under another kind's name (a DOOR32.SYS as DOOR.SYS) can be named for what it
// is when its name's reading fails, and one under a name of no kind's (NODE5.DRP) read.

#include <string>
#include <vector>

#include "doorkit/drop_caller.h"

namespace doorkit {

// Every kind whose form the lines have (lines[0] is line 1, each trimmed), in the order of
// kDropKinds; none when they have none's.
std::vector<DropKind> DropFormsOf(const std::vector<std::string>& lines);
// The first of DropFormsOf; kNone when there is none.
DropKind DropFormOf(const std::vector<std::string>& lines);

}  // namespace doorkit
