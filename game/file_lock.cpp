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
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A reader in a folder it may not write still locks an existing lock file.
  if (fd_ < 0 && mode == kShared) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
