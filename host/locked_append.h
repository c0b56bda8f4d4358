#pragma once
// Appending a whole line to a file that several processes append to at once (a log of the
// board's nodes): under an exclusive lock of the file, in one write, so that lines of
// processes appending together never interleave.

#include <string>

#include "host/files.h"

namespace host {

// Appends bytes to the file (created with mode 0644 when missing) in one write under an
// exclusive advisory lock, waiting at most lock_seconds for the lock. A failure (no lock
// in time, a folder, a read-only file, a full disk, a short write) is a DoorError naming
// what failed; nothing is written then: the part of a line a short write left is cut off.
void AppendLocked(const ResolvedPath& name, const std::string& bytes, double lock_seconds);

}  // namespace host
