#pragma once
// Keeps a line from asking the OS for input or modem status at every port access. After a
// poll that found nothing new, an idle time begins. It ends at the next flush or platform
// wait, or after a couple of milliseconds. A whole screen of output then costs a few system
// calls, not several per byte. Keys and hang-ups are still seen within milliseconds.
//
// The steady clock is read once when the idle time begins. After that it is read only once
// every kPollsPerClockRead skipped polls, never at every port access.

#include <chrono>

namespace lines {

class OsPollThrottle {
 public:
  static constexpr double kIdleSeconds = 0.002;
  // Polls skipped between two clock reads during the idle time.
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
  // During the idle time: the polls still to skip before the next clock read. They count
  // as skipped now, so the line may skip them without calling the throttle.
  int TakeSkippedPolls() {
    if (!idle_ || skipped_polls_ >= kPollsPerClockRead - 1) return 0;
    const int polls = kPollsPerClockRead - 1 - skipped_polls_;
    skipped_polls_ = kPollsPerClockRead - 1;
    return polls;
  }
  // At every flush and platform wait: the next poll goes to the OS.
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
