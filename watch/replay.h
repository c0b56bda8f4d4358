#pragma once
// `fivedraw --replay FILE`: a call record played at this terminal at the pace it was
// recorded, what the caller was sent and nothing else; Space pauses and goes on, q (or
// Ctrl-C) leaves.

#include <cstdio>
#include <string>

namespace watch {

// Plays the record at path on out_fd, taking keys from in_fd (put in raw mode while it
// plays when it is a terminal, and given back as it was). Returns 0 when it played to the
// end or was left with q, 1 when the file cannot be read or is no record (said on err).
int RunReplay(const std::string& path, int in_fd, int out_fd, std::FILE* err);

}  // namespace watch
