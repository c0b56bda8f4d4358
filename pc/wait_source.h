#pragma once
// Something beside the lines and the keyboard that the door's waits listen to (the watch
// point). Its descriptors end a platform wait, and it is serviced as every wait ends. It may
// also ask to be serviced again within some time, even when its descriptors stay silent.

#include <vector>

#include "host/clock.h"

namespace pc {

class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // Adds the descriptors whose readiness (readable or hung up) ends a wait.
  virtual void AddWaitFds(std::vector<int>& fds) const = 0;
  // Takes in and hands out whatever is ready, without blocking.
  virtual void Service() = 0;
  // Seconds until the source must be looked at again without news on its descriptors.
  virtual double WakeWithin() const { return host::kForever; }
};

}  // namespace pc
