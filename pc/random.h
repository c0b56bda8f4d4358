#pragma once
// The random generator: a 64-bit xoshiro256** seeded from the OS. Reseeding from the clock
// mixes a value taken from the clock into one word of its state and keeps the rest, so the
// sequence goes on: draws in the same tick of the clock still differ and never cycle.

#include <array>
#include <cstdint>

namespace pc {

class Random {
 public:
  Random();                             // seeded from the OS
  explicit Random(std::uint64_t seed);  // repeatable, for tests
  // A uniform number r with 0 <= r < 1.
  double Next();
  // Mixes the clock reading into part of the state.
  void ReseedFromClock(double seconds_since_midnight);

 private:
  std::uint64_t NextBits();
  void Seed(std::uint64_t seed);
  std::array<std::uint64_t, 4> state_{};
};

}  // namespace pc
