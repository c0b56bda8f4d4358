#pragma once
// Where this door's samples (FIVEDRAW.CFG, FIVEDRAW.INS, the example drop files) are, so
// that a fix can name the folder to copy them from.

#include <string>

namespace check {

// The first of these folders that holds the sample FIVEDRAW.CFG: the one the program's
// own install placed beside it (found from the running program's path, so an install under
// another prefix or an unpacked package names its own), the folder the build was set up to
// install into, the source tree's share/ (a door run from its build folder). When none
// holds it, the install folder.
std::string SampleFolder();

}  // namespace check
