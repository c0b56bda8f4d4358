#pragma once
// An exclusive advisory lock on a lock file of its own (created when missing, left in
// place), for a writer that replaces the file it guards by a rename: every door process and
// upkeep command on the machine that takes it writes in turn.

#include <string>

namespace host {

class ExclusiveLock {
 public:
  // Waits at most lock_seconds for the lock on lock_path. A failure (no lock in time, a
  // lock file that cannot be made) is a DoorError naming the lock file.
  ExclusiveLock(const std::string& lock_path, double lock_seconds);
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace host
