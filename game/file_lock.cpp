#include "game/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/door_error.h"
#include "platform/files.h"

namespace game {

FileLock::FileLock(const std::string& lock_path, Mode mode) {
  const std::string path = platform::ResolvePath(lock_path);
  // Every node's user may take the lock, whoever made the file (the umask still applies).
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // flock needs no write access: a node that may not write the lock file (another user
  // made it) still locks it, shared or exclusive.
  if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw platform::ErrorFromErrno("open " + path);
  const int operation = mode == kExclusive ? LOCK_EX : LOCK_SH;
  while (::flock(fd_, operation) != 0) {
    if (errno == EINTR) continue;
    platform::DoorError error = platform::ErrorFromErrno("lock " + path);
    ::close(fd_);
    fd_ = -1;
    throw error;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

}  // namespace game
