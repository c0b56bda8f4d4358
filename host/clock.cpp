#include "host/clock.h"

#include <poll.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace host {

namespace {

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string FormatTime(long long seconds_of_day) {
  seconds_of_day %= 86400;
  if (seconds_of_day < 0) seconds_of_day += 86400;
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds_of_day / 3600,
                seconds_of_day / 60 % 60, seconds_of_day % 60);
  return text;
}

}  // namespace

RealClock::RealClock() {
  std::tm tm = LocalNow();
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  start_midnight_ = static_cast<std::int64_t>(std::mktime(&tm));
}

double RealClock::Now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec - start_midnight_) + tv.tv_usec / 1e6;
}

std::string RealClock::DateText() {
  std::tm tm = LocalNow();
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return text;
}

std::string RealClock::TimeText() {
  std::tm tm = LocalNow();
  return FormatTime(tm.tm_hour * 3600LL + tm.tm_min * 60 + tm.tm_sec);
}

void RealClock::Sleep(double seconds, std::span<const int> read_fds,
                      std::span<const int> write_fds) {
  if (!(seconds > 0)) return;  // also a NaN
  std::vector<pollfd> polls;
  for (int fd : read_fds)
    if (fd >= 0) polls.push_back(pollfd{fd, POLLIN, 0});
  for (int fd : write_fds)
    if (fd >= 0) polls.push_back(pollfd{fd, POLLOUT, 0});
  // Without a deadline the wait has no timeout; otherwise a day at most per call, so that
  // the millisecond count always fits.
  int ms =
      std::isinf(seconds) ? -1 : static_cast<int>(std::ceil(std::min(seconds, 86400.0) * 1000.0));
  // A signal ends the wait early (EINTR). It counts as something to service.
  ::poll(polls.data(), polls.size(), ms);
}

void FakeClock::Sleep(double seconds, std::span<const int>, std::span<const int>) {
  if (std::isinf(seconds)) throw std::logic_error("a wait with no deadline and nothing to end it");
  if (!(seconds > 0)) return;  // no sleep at all, as on the real clock
  now_ += seconds;
  ++sleeps_;
}

std::string FakeClock::TimeText() { return FormatTime(static_cast<long long>(now_)); }

}  // namespace host
