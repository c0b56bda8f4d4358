/*
 * Queues bytes in one vector, where start_ advances as the descriptor takes them and tail_ as they
 * are appended; the storage grows only when moving the unwritten bytes forward frees nothing.
 */
#include "host/fd_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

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

FdOutput::Result FdOutput::Write(int fd, int wait_ms) {
  bool waited = false;
  while (!Empty()) {
    ssize_t n = ::write(fd, data_.data() + start_, Size());
    ++writes_;
    if (n > 0) {
      start_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {  // no room now
      // One wait per call: a second refusal leaves the rest pending, even if bytes went out in
      // between.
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
    // With 100 bytes written and 60 left, the 60 move.
    MoveToFront();
  }
  return Empty() ? Result::kDone : Result::kPending;
}

}  // namespace platform
