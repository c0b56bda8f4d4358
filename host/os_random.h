#pragma once
// Bits from the OS's random source, for seeds and for names that must not collide.

#include <cstdint>

namespace host {

// 64 bits from getrandom(2); when the OS cannot give them, bits mixed from the clock and the
// process, which still differ from one call and one process to the next.
std::uint64_t OsRandomBits();

}  // namespace host
