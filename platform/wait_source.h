#pragma once
// Something beside the lines and the keyboard that the door's waits listen to (the watch
// point): its descriptors end a platform wait, and it is serviced at every wait.

#include <vector>

namespace platform {

class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // Adds the descriptors whose readiness (readable or hung up) ends a wait.
  virtual void AddWaitFds(std::vector<int>& fds) const = 0;
  // Takes in and hands out whatever is ready, without blocking.
  virtual void Service() = 0;
};

}  // namespace platform
