#pragma once
// Files as the sysop names them. On a case-sensitive file system an existing file or folder
// is found whatever its case; a new file gets the spelling it was given. Every failure is a
// DoorError with the classic error number.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The path to use for a name typed in any case: each existing component is matched exactly
// or, failing that, without regard to case; components that do not exist keep the given
// spelling. Backslashes count as separators.
std::string ResolvePath(const std::string& typed);

bool FileExists(const std::string& typed);
// Length in bytes; 0 for a missing file.
std::uint64_t FileLength(const std::string& typed);

// Creates the file empty when missing; leaves an existing one unchanged.
void TouchFile(const std::string& typed);

// The lines of a text file, line ends (CR LF, LF or CR) removed; a Ctrl-Z ends the text.
std::vector<std::string> ReadTextLines(const std::string& typed);

// Appends bytes to a file, creating it when missing.
void AppendToFile(const std::string& typed, const std::string& bytes);

// Replaces a file's contents as one step: the bytes go to a temporary file in the same
// folder, are flushed to disk and renamed over the old file, whose permissions they keep.
// Readers see the old file or the new one, never a part. A link is followed (the file it
// names is replaced, the link stays). A file that may be written in a folder that may not
// is overwritten in place, the only way left.
void ReplaceFile(const std::string& typed, const std::string& bytes);

// The whole contents of a file; an empty text for a missing file.
std::string ReadWholeFile(const std::string& typed);

}  // namespace platform
