#pragma once
// Names in one folder that differ only in case, found from the folder's entries. The door
// takes the exact spelling first; a twin beside it is a file the sysop may be editing in
// vain.

#include <string>
#include <vector>

namespace check {

// The entries of folder whose names equal name without regard to ASCII case, in the
// byte order (the exact spelling included when it is there). None for a folder that
// cannot be read.
std::vector<std::string> CaseTwinEntries(const std::string& folder, const std::string& name);

}  // namespace check
