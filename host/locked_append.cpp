#include "host/locked_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/door_error.h"

namespace host {

namespace {

// Takes the lock, trying again every few milliseconds until lock_seconds have passed.
bool LockWithin(int fd, double lock_seconds) {
  // Waiting is counted in sleeps, not by a clock, and a try comes before the limit is checked: 0
  // seconds still gives one try, 0.01 gives three.
  constexpr long kStepNanoseconds = 5'000'000;
  for (double waited = 0;; waited += kStepNanoseconds / 1e9) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (waited >= lock_seconds) {
      errno = EWOULDBLOCK;
      return false;
    }
    const timespec step{0, kStepNanoseconds};
    ::nanosleep(&step, nullptr);
  }
}

}  // namespace

void AppendLocked(const ResolvedPath& name, const std::string& bytes, double lock_seconds) {
  const std::string& path = name.path();
  // Never blocks in open: a FIFO without a reader fails at once instead.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) throw ErrorFromErrno("open " + path);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int err = errno;
    ::close(fd);
    errno = err != 0 ? err : EINVAL;
    throw DoorError(kPathFileAccess, 0, path + " is not a file");
  }
  if (!LockWithin(fd, lock_seconds)) {
    const int err = errno;
    ::close(fd);
    errno = err;
    throw ErrorFromErrno("lock " + path);
  }
  // Where the line begins: under the lock no other appender moves the end.
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0;
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  const int err = errno;
  if (written == static_cast<ssize_t>(bytes.size())) {
    ::close(fd);  // releases the lock
    return;
  }
  // A part of the line (a full disk took only some of it) is cut off again, so that the
  // next line does not begin inside it.
  const bool whole = written <= 0 || (sized && ::ftruncate(fd, before.st_size) == 0);
  ::close(fd);
  errno = written < 0 ? err : ENOSPC;
  throw ErrorFromErrno("write " + path + (whole ? "" : " (a part of the line is left in it)"));
}

}  // namespace host
