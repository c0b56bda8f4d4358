#pragma once
// The sysop's upkeep of the callers locked out, from the command line and beside running
// calls: `fivedraw --bar NAME`, `--unbar NAME` and `--barred`, each in the node folder.

#include <cstdio>
#include <string>

namespace doorkit {

struct BarRequest {
  enum class Kind { kBar, kUnbar, kList };
  Kind kind = Kind::kList;
  std::string name;          // kBar, kUnbar: the caller, as a call would name them
  std::string folder;        // the node folder; empty: the current one
  std::string program_name;  // whose bar file: program name + ".BAR"
};

// Runs the request (the process moves into the folder). Prints to out; refusals and
// failures go to err. Returns the exit code: 0 done, 1 nothing to do (no such caller
// locked out) or a failure of the file, 2 a folder that cannot be used.
int RunBarCommand(const BarRequest& request, std::FILE* out, std::FILE* err);

}  // namespace doorkit
