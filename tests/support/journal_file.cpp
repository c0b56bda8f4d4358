/*
 * Builds in memory the bytes of a rewrite that stopped half-way: the file body, then the journal,
 * then a trailer of a ten-character mark and 64-bit numbers. The last number sums the trailer
 * bytes before it, so it has to be appended last.
 */
#include "support/journal_file.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

namespace {

// Writes the lowest byte first whatever the host's byte order: 258 becomes 02 01 and six zero
// bytes.
void PutNumber(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The journal at its place: its first `whole` bytes written, NULs after them.
std::string Journal(const std::string& new_bytes, std::size_t whole) {
  std::string journal = new_bytes.substr(0, whole);
  journal.resize(new_bytes.size(), '\0');
  return journal;
}

}  // namespace

std::uint64_t JournalSum(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    // Going from the highest byte down leaves bytes[i] in the low bits. Eleven bytes make one word
    // step and three single-byte steps.
    for (int k = 7; k >= 0; --k) word = (word << 8) | static_cast<unsigned char>(bytes[i + k]);
    h = (h ^ word) * 0x100000001b3ULL;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  return h;
}

std::string PendingRewrite(const std::string& old_bytes, const std::string& new_bytes, char step,
                           std::size_t journal_whole, std::size_t copied) {
  std::string file = old_bytes;
  // A file that grows holds the new bytes' tail between the old length and the journal.
  if (new_bytes.size() > old_bytes.size()) file += new_bytes.substr(old_bytes.size());
  // While copied is no more than the new length, equal counts are exchanged and the journal stays
  // at the larger of the two lengths: 14 for 10 old and 14 new bytes.
  file.replace(0, copied, new_bytes, 0, copied);
  file += Journal(new_bytes, journal_whole);
  std::string trailer = "FIVEDRAWJ";
  trailer.push_back(step);
  PutNumber(trailer, old_bytes.size());
  PutNumber(trailer, new_bytes.size());
  PutNumber(trailer, JournalSum(old_bytes));
  PutNumber(trailer, JournalSum(new_bytes));
  PutNumber(trailer, JournalSum(trailer));
  return file + trailer;
}

std::string EarlierPendingRewrite(const std::string& old_bytes, const std::string& new_bytes,
                                  std::size_t journal_whole) {
  const std::size_t journal_at = std::max(old_bytes.size(), new_bytes.size());
  std::string file = old_bytes;
  // A file that shrinks keeps its old length here, so the NULs appear only when it grows.
  file.resize(journal_at, '\0');
  file += Journal(new_bytes, journal_whole);
  std::string trailer = "FIVEDRAWIP";
  PutNumber(trailer, old_bytes.size());
  PutNumber(trailer, journal_at);
  PutNumber(trailer, new_bytes.size());
  PutNumber(trailer, JournalSum(new_bytes));
  PutNumber(trailer, JournalSum(trailer));
  return file + trailer;
}

}  // namespace testing_support
