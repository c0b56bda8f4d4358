#include "host/exclusive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/door_error.h"

namespace host {

ExclusiveLock::ExclusiveLock(const std::string& lock_path, double lock_seconds) {
  fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd_ < 0) throw ErrorFromErrno("open " + lock_path);
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw DoorError(kPathFileAccess, 0, lock_path + " is not a file");
  }
  constexpr long kStepNanoseconds = 5'000'000;
  for (double waited = 0;; waited += kStepNanoseconds / 1e9) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int err = errno;
    if ((err != EWOULDBLOCK && err != EINTR) || waited >= lock_seconds) {
      ::close(fd_);
      errno = err == EINTR ? EWOULDBLOCK : err;
      throw ErrorFromErrno("lock " + lock_path);
    }
    const timespec step{0, kStepNanoseconds};
    ::nanosleep(&step, nullptr);
  }
}

ExclusiveLock::~ExclusiveLock() { ::close(fd_); }

}  // namespace host
