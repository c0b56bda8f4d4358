#pragma once
// An advisory lock shared by every door process on one machine: exclusive for a writer,
// shared for readers. It is taken on a lock file of its own, beside the file it guards,
// because the guarded file is replaced by a rename and so changes its inode.

#include <string>

namespace game {

class FileLock {
 public:
  enum Mode { kShared, kExclusive };

  // Opens (creating it when missing) the lock file and waits for the lock. A failure is a
  // DoorError with the classic error number.
  FileLock(const std::string& lock_path, Mode mode);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace game
