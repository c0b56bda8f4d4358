#pragma once
// Keeps a line from asking the OS for input or modem status at every port access: after an
// ask that found nothing new, the next waits until the next flush or platform wait, or
// until a couple of milliseconds have passed. A whole screen of output then costs a few
// system calls, not several per byte, while keys and hang-ups are still seen within
// milliseconds.
//
// The steady clock is read once when a quiet spell begins and then only once every
// kAsksPerLook asks held back, never at every port access.

#include <chrono>

namespace platform {

class OsPollThrottle {
 public:
  static constexpr double kQuietSeconds = 0.002;
  // Asks held back between two looks at the clock while quiet.
  static constexpr int kAsksPerLook = 1024;

  bool MayAsk() {
    if (!quiet_) return true;
    if (++held_back_ < kAsksPerLook) return false;
    held_back_ = 0;
    if (Now() < quiet_until_) return false;
    quiet_ = false;
    return true;
  }
  void FoundNothing() {
    quiet_ = true;
    held_back_ = 0;
    quiet_until_ = Now() + kQuietSeconds;
  }
  // While quiet: the asks still held back before the next look at the clock, counted as
  // held back now, so that a line may answer them without asking the throttle.
  int TakeHeldBack() {
    if (!quiet_ || held_back_ >= kAsksPerLook - 1) return 0;
    const int asks = kAsksPerLook - 1 - held_back_;
    held_back_ = kAsksPerLook - 1;
    return asks;
  }
  // At every flush and platform wait: the next ask goes to the OS.
  void Reset() { quiet_ = false; }

 private:
  static double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  bool quiet_ = false;
  int held_back_ = 0;
  double quiet_until_ = 0;
};

}  // namespace platform
