#pragma once
// Reading a small file of the sysop's that the door must never hang on: only a regular
// file is read (a FIFO or a device under that name is refused at once, never waited on),
// and only up to a bound.

#include <cstddef>
#include <string>

#include "host/files.h"

namespace platform {

// The whole contents of a regular file of at most max_bytes; an empty text when there is no
// such file. Opened without blocking; anything else under the name (a FIFO, a device, a
// folder) or a file past max_bytes is a DoorError naming the file (error 75).
std::string ReadBoundedFile(const ResolvedPath& name, std::size_t max_bytes);

}  // namespace platform
