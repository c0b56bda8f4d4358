#pragma once
// The callers the sysop locked out (Alt-L, `fivedraw --bar`): FIVEDRAW.BAR in the node
// folder, one name a line, names matched as a call matches them (case and runs of blanks do
// not count). Read as a bounded, regular file, so that a FIFO or a device under its name
// never holds a call up; written whole under a lock of its own, beside running calls.

#include <cstddef>
#include <string>
#include <vector>

namespace doorkit {

// The bar file of a program: program name + ".BAR".
std::string BarFileName(const std::string& program_name);

// The most the bar file may hold.
inline constexpr std::size_t kMaxBarFile = 64 * 1024;
// How long a call or an upkeep command waits at most for another's change of the file.
inline constexpr double kBarLockSeconds = 2.0;

// A name as a call knows it: without control bytes, trimmed, each word capitalised.
std::string BarredName(const std::string& name);

// The names in the file, as BarredName gives them, blank lines left out; none for a missing
// file. A file that is no regular file or passes kMaxBarFile is a DoorError naming it.
std::vector<std::string> ReadBarredNames(const std::string& file);
// Whether the caller's name stands in the file (a DoorError as ReadBarredNames).
bool IsBarred(const std::string& file, const std::string& caller_name);
// Adds the name under the lock; false when it stood there already (the file unchanged).
// A failure is a DoorError naming the file, and nothing is changed then.
bool BarCaller(const std::string& file, const std::string& name);
// Removes every line of the name under the lock; false when it did not stand there.
bool UnbarCaller(const std::string& file, const std::string& name);

}  // namespace doorkit
