#pragma once
// Keeps a line from asking the OS for input or modem status at every port access: after an
// ask that found nothing new, the next waits until the next platform wait or until a couple
// of milliseconds have passed. A whole screen of output then costs a few system calls, not
// several per byte, while keys and hang-ups are still seen within milliseconds.

#include <chrono>

namespace platform {

class OsPollThrottle {
 public:
  static constexpr double kQuietSeconds = 0.002;

  bool MayAsk() const { return quiet_until_ == 0 || Now() >= quiet_until_; }
  void FoundNothing() { quiet_until_ = Now() + kQuietSeconds; }
  // At every platform wait: the next ask goes to the OS.
  void Reset() { quiet_until_ = 0; }

 private:
  static double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  double quiet_until_ = 0;
};

}  // namespace platform
