#include "host/os_random.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace host {

std::uint64_t OsRandomBits() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
    return bits;
  static std::atomic<std::uint64_t> calls{0};
  const auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The counter keeps two calls on the same clock tick apart.
  bits = ticks ^ (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++calls * 0x9E3779B97F4A7C15ULL);
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ULL;
  return bits ^ (bits >> 31);
}

}  // namespace host
