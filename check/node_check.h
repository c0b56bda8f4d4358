#pragma once
// fivedraw --check: reads a node folder as a call would (the configuration, the
// instructions, the bulletins, the player file and its lock, the folder's rights) and says,
// one line each, what a call would meet there and how to mend it. Nothing on disk changes:
// no file is created, locked for long, opened for writing or rewritten.

#include <cstdio>
#include <string>
#include <vector>

namespace check {

struct Finding {
  enum class Kind {
    kProblem,  // a call would be refused, would end with an error or would lose data
    kNote,     // a call plays, but not as the sysop may mean it to
  };
  Kind kind = Kind::kNote;
  std::string subject;  // the file or setting it is about, e.g. "FIVEDRAW.CFG line 7"
  std::string what;     // what a call would meet
  std::string fix;      // what to do about it
};

// Every finding for the node folder (the current folder when empty), in the order a call
// meets them. The process's current folder is not changed.
std::vector<Finding> CheckNodeFolder(const std::string& folder);

// The user the check runs as, e.g. "bbs (uid 1000, gid 1000)".
std::string CurrentUserText();

// The command: prints the folder and user, one line per finding and a summary to out.
// Returns the exit code: 0 when a call would play, 1 when it would be refused or lose data.
int RunCheck(const std::string& folder, std::FILE* out);

}  // namespace check
