#include "host/fd_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

void FdOutput::Clear() {
  start_ = 0;
  tail_ = data_.data();
}

void FdOutput::MoveToFront() {
  const std::size_t size = Size();
  std::memmove(data_.data(), data_.data() + start_, size);
  start_ = 0;
  tail_ = data_.data() + size;
}

void FdOutput::Grow() {
  if (start_ > 0) MoveToFront();  // the written part goes first
  if (tail_ == StorageEnd()) {
    const std::size_t size = Size();
    data_.resize(std::max<std::size_t>(4096, data_.size() * 2));
    // The resize may move the storage, so tail_ is rebuilt from the size taken before it.
    tail_ = data_.data() + size;
  }
}

namespace {

// How many of the size bytes at bytes one write takes: all of them up to kMostPerWrite;
// beyond, kMostPerWrite less an unfinished UTF-8 character at the cut.
std::size_t WholeCharacters(const char* bytes, std::size_t size) {
  if (size <= FdOutput::kMostPerWrite) return size;
  std::size_t cut = FdOutput::kMostPerWrite;
  // The start of the character the cut falls in: up to three continuation bytes back.
  std::size_t lead = cut;
  while (lead > cut - 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == cut - 4 || lead == 0) return cut;  // no character of UTF-8
  const auto first = static_cast<unsigned char>(bytes[lead - 1]);
  const std::size_t length = first >= 0xF0 && first <= 0xF4   ? 4
                             : first >= 0xE0 && first <= 0xEF ? 3
                             : first >= 0xC2 && first <= 0xDF ? 2
                                                              : 0;
  if (length == 0) return cut;  // a byte of its own, or continuation bytes without a lead
  return cut - (lead - 1) < length ? lead - 1 : cut;
}

}  // namespace

FdOutput::Result FdOutput::Write(int fd, int wait_ms) {
  bool waited = false;
  while (!Empty()) {
    ssize_t n = ::write(fd, data_.data() + start_, WholeCharacters(Head(), Size()));
    ++writes_;
    if (n > 0) {
      start_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {  // no room now
      if (wait_ms <= 0 || waited) break;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, wait_ms);
      waited = true;
      continue;
    }
    Clear();
    return Result::kBroken;
  }
  // Keep the written part from piling up: drop it once it is the larger half.
  if (Empty()) {
    Clear();
  } else if (start_ > Size()) {
    MoveToFront();
  }
  return Empty() ? Result::kDone : Result::kPending;
}

}  // namespace host
