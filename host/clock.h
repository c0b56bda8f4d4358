#pragma once
// The time of day: seconds since midnight of the day the program started, going on past
// 86,400 after midnight so that no deadline wraps; date and time texts from the wall clock.

#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace host {

// The length of a wait that has no deadline: it ends only when something happens.
inline constexpr double kForever = std::numeric_limits<double>::infinity();

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since midnight of the start day, with fractions.
  virtual double Now() = 0;
  // Today's date as MM-DD-YYYY and the time as HH:MM:SS (24-hour clock).
  virtual std::string DateText() = 0;
  virtual std::string TimeText() = 0;
  // Sleeps until one of read_fds is readable, one of write_fds is writable, a signal
  // arrives or seconds have passed; seconds may be kForever.
  virtual void Sleep(double seconds, std::span<const int> read_fds,
                     std::span<const int> write_fds) = 0;
};

class RealClock : public Clock {
 public:
  RealClock();
  double Now() override;
  std::string DateText() override;
  std::string TimeText() override;
  void Sleep(double seconds, std::span<const int> read_fds,
             std::span<const int> write_fds) override;

 private:
  std::int64_t start_midnight_;  // epoch seconds of local midnight of the start day
};

// A clock for tests: time moves only when told to, or by the length of a Sleep. A Sleep
// without a deadline has nothing that could end it here: it fails the test (a logic_error)
// instead of hanging it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(double now = 36000.0, std::string date = "12-22-2026")
      : now_(now), date_(std::move(date)) {}
  double Now() override {
    double now = now_;
    now_ += step_;
    return now;
  }
  std::string DateText() override { return date_; }
  std::string TimeText() override;
  void Sleep(double seconds, std::span<const int>, std::span<const int>) override;

  void Set(double now) { now_ = now; }
  void Advance(double seconds) { now_ += seconds; }
  void SetDate(std::string date) { date_ = std::move(date); }
  // Each reading moves the clock on by step seconds, as a real clock does between two.
  void SetStepPerReading(double step) { step_ = step; }
  int Sleeps() const { return sleeps_; }

 private:
  double now_;
  std::string date_;
  int sleeps_ = 0;
  double step_ = 0;
};

}  // namespace host
