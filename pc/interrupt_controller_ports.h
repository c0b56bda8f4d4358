#pragma once
// The master 8259 interrupt controller as the program sees it: its two ports and the
// command values the door's port bus answers and its driver writes. The one place they are
// defined.

#include <cstdint>

namespace pc::pic {

inline constexpr std::uint16_t kCommandPort = 0x20;
inline constexpr std::uint16_t kMaskPort = 0x21;

inline constexpr std::uint8_t kNonSpecificEoi = 0x20;  // end of the interrupt in service
inline constexpr std::uint8_t kSpecificEoi = 0x60;     // 0x60 + n ends IRQ n
inline constexpr std::uint8_t kReadRequests = 0x0A;    // port 0x20 reads the requests next
inline constexpr std::uint8_t kReadInService = 0x0B;   // port 0x20 reads the in-service bits next

}  // namespace pc::pic
