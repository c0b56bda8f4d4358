#include "contest/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/door_error.h"
#include "host/files.h"
#include "host/signal_wake.h"

namespace contest {

namespace {

// A descriptor that flock can use: read-write when allowed, read-only otherwise (flock
// needs no write access); -1 with errno set. Never blocks in the open (a FIFO).
int OpenForLock(const std::string& path, bool create) {
  // Every node's user may take the lock, whoever made the file (the umask still applies).
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0),
                  0666);
  if (fd >= 0 || errno == ENOENT) return fd;
  const int err = errno;
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) errno = err;  // missing, and may not be made: the first cause
  return fd;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    char here[4096];
    return ::getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string(".");
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileLock::FileLock(const std::string& lock_path, const std::string& guarded_path, Mode mode) {
  const std::string path = host::ResolvePath(lock_path);
  fd_ = OpenForLock(path, true);
  if (fd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // No lock file can be made here: the guarded file is the lock.
    const std::string guarded = host::ResolvePath(guarded_path);
    fd_ = OpenForLock(guarded, false);
    if (fd_ < 0)
      throw host::DoorError(host::kPermissionDenied, "locking", guarded,
                            "lock " + guarded + ": the folder " + FolderOf(path) +
                                " may not be written and the file cannot be opened");
    on_guarded_ = true;
  }
  if (fd_ < 0) throw host::FileErrorFromErrno("locking", path);
  const int operation = (mode == kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  // A signal handler that restarts system calls would restart a blocking flock for good:
  // the lock is tried again whenever another process may have let go of it, and a signal
  // that comes meanwhile ends the wait. Only a signal of the wait itself counts: one from
  // before (the hang-up whose exit saves the caller's money) has been taken already.
  bool waited = false;
  while (::flock(fd_, operation) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      host::DoorError error = host::FileErrorFromErrno("locking", path);
      ::close(fd_);
      fd_ = -1;
      throw error;
    }
    if (!waited) host::DrainSignalWake();
    waited = true;
    pollfd wake{host::SignalWakeFd(), POLLIN, 0};
    constexpr int kRetryMs = 10;
    if (::poll(&wake, wake.fd >= 0 ? 1 : 0, kRetryMs) > 0 && (wake.revents & POLLIN) != 0) {
      ::close(fd_);
      fd_ = -1;
      throw LockWaitEnded{};
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

}  // namespace contest
