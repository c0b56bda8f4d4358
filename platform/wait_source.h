#pragma once
// Something besides the lines and the keyboard that a platform wait must wake for, such as
// a socket that other programs connect to: its descriptors, and how soon it must be looked
// at even when they stay quiet.

#include <vector>

#include "platform/clock.h"

namespace platform {

class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // Appends the descriptors whose readability ends a wait.
  virtual void AddWaitFds(std::vector<int>& fds) const = 0;
  // Seconds until the source must be looked at again without news on its descriptors.
  virtual double WakeWithin() const { return kForever; }
};

}  // namespace platform
