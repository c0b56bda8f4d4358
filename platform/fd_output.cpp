#include "platform/fd_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void FdOutput::Clear() {
  data_.clear();
  start_ = 0;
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
  if (start_ == data_.size()) {
    Clear();
  } else if (start_ > data_.size() / 2) {
    data_.erase(0, start_);
    start_ = 0;
  }
  return Empty() ? Result::kDone : Result::kPending;
}

}  // namespace platform
