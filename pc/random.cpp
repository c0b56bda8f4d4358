#include "pc/random.h"

#include <cstring>

#include "host/os_random.h"

namespace pc {

namespace {

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random() { Seed(host::OsRandomBits()); }

Random::Random(std::uint64_t seed) { Seed(seed); }

void Random::Seed(std::uint64_t seed) {
  for (auto& word : state_) word = SplitMix(seed);
}

std::uint64_t Random::NextBits() {
  std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
  std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = Rotl(state_[3], 45);
  return result;
}

double Random::Next() { return static_cast<double>(NextBits() >> 11) * 0x1.0p-53; }

void Random::ReseedFromClock(double seconds) {
  std::uint64_t bits;
  std::memcpy(&bits, &seconds, sizeof bits);
  // Mix into one word; the other three carry the sequence on. Mixing (not replacing) keeps
  // the full period when the clock reads the same value many times in a row: a word set to
  // the same value before every draw would leave a sequence that repeats every 16 draws.
  state_[0] ^= SplitMix(bits);
  if ((state_[0] | state_[1] | state_[2] | state_[3]) == 0) state_[0] = 1;
}

}  // namespace pc
