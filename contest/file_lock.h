#pragma once
// An advisory lock shared by every door process on one machine: exclusive for a writer,
// shared for readers. It is taken on a lock file of its own, beside the file it guards,
// because the guarded file is replaced by a rename and so changes its inode. Where the lock
// file cannot be made (a folder the door may not write), the guarded file itself is locked:
// it is then rewritten in place and keeps its inode.

#include <string>

namespace contest {

// Thrown by FileLock when a signal (a board's SIGTERM or SIGHUP) arrived while it waited
// for a lock another process holds: nothing was locked.
struct LockWaitEnded {};

class FileLock {
 public:
  enum Mode { kShared, kExclusive };

  // Opens (creating it when missing) the lock file, or failing that the guarded file, and
  // waits for the lock; a signal that arrives during the wait ends it (LockWaitEnded). A
  // failure is a DoorError with the classic error number; when neither file can be opened
  // it is error 70, naming the folder.
  FileLock(const std::string& lock_path, const std::string& guarded_path, Mode mode);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Whether the guarded file itself is locked (no lock file could be made).
  bool OnGuardedFile() const { return on_guarded_; }

 private:
  int fd_ = -1;
  bool on_guarded_ = false;
};

}  // namespace contest
