#pragma once
// Player files left by an in-place rewrite that a kill cut off, built from the trailer's
// format as the sysop's guide gives it (as another tool that reads the file would build
// them), so that every step of the rewrite can be looked at without timing a kill.

#include <cstddef>
#include <cstdint>
#include <string>

namespace testing_support {

// The guide's checksum: FNV-1a over 64-bit little-endian words, the tail byte by byte.
std::uint64_t JournalSum(const std::string& bytes);

// The file of a rewrite from old_bytes to new_bytes cut off at step ('W' or 'C') with the
// first journal_whole bytes of the journal written and the first copied bytes of the new
// bytes over the start.
std::string PendingRewrite(const std::string& old_bytes, const std::string& new_bytes, char step,
                           std::size_t journal_whole, std::size_t copied = 0);

// The same in the trailer's earlier form (a hole of NULs before the journal, no step, no
// sum of the old bytes), cut off before the copy.
std::string EarlierPendingRewrite(const std::string& old_bytes, const std::string& new_bytes,
                                  std::size_t journal_whole);

}  // namespace testing_support
