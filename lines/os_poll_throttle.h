#pragma once
// Keeps a line from asking the OS for input or modem status at every port access: after an
// ask that found nothing new, the next waits until the next flush or platform wait, or
// until a couple of milliseconds have passed. A whole screen of output then costs a few
// system calls, not several per byte, while keys and hang-ups are still seen within
// milliseconds.
//
// The steady clock is read once when a quiet spell begins and then only once every
// kPollsPerClockRead asks held back, never at every port access.

#include <chrono>

namespace lines {

class OsPollThrottle {
 public:
  static constexpr double kIdleSeconds = 0.002;
  // Asks held back between two looks at the clock while quiet.
  static constexpr int kPollsPerClockRead = 1024;

  bool MayPoll() {
    if (!idle_) return true;
    if (++skipped_polls_ < kPollsPerClockRead) return false;
    skipped_polls_ = 0;
    if (Now() < idle_until_) return false;
    idle_ = false;
    return true;
  }
  void FoundNothing() {
    idle_ = true;
    skipped_polls_ = 0;
    idle_until_ = Now() + kIdleSeconds;
  }
  // While quiet: the asks still held back before the next look at the clock, counted as
  // held back now, so that a line may answer them without asking the throttle.
  int TakeSkippedPolls() {
    if (!idle_ || skipped_polls_ >= kPollsPerClockRead - 1) return 0;
    const int asks = kPollsPerClockRead - 1 - skipped_polls_;
    skipped_polls_ = kPollsPerClockRead - 1;
    return asks;
  }
  // At every flush and platform wait: the next ask goes to the OS.
  void Reset() { idle_ = false; }

 private:
  static double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  bool idle_ = false;
  int skipped_polls_ = 0;
  double idle_until_ = 0;
};

}  // namespace lines
