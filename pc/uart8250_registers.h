#pragma once
// The 8250/16450 UART's register map: the offsets of its registers from the port's base
// address and the bits the door's UART model and its driver use. The one place they are
// defined.

#include <cstdint>

namespace pc::uart {

// Register offsets from the base address.
enum Offset : int {
  kData = 0,  // RBR / THR; divisor latch low with DLAB
  kIer = 1,   // interrupt enable; divisor latch high with DLAB
  kIir = 2,
  kLcr = 3,
  kMcr = 4,
  kLsr = 5,
  kMsr = 6,
  kScratch = 7
};

inline constexpr std::uint8_t kIerReceive = 0x01;  // received data available

inline constexpr std::uint8_t kIirNone = 0x01;  // no interrupt pending
inline constexpr std::uint8_t kIirReceived = 0x04;

inline constexpr std::uint8_t kLcrDlab = 0x80;  // divisor latch access

inline constexpr std::uint8_t kMcrDtr = 0x01;
inline constexpr std::uint8_t kMcrRts = 0x02;
inline constexpr std::uint8_t kMcrOut2 = 0x08;  // gates the interrupt line

inline constexpr std::uint8_t kLsrDataReady = 0x01;
inline constexpr std::uint8_t kLsrThre = 0x20;  // transmit holding register empty
inline constexpr std::uint8_t kLsrTemt = 0x40;  // transmitter empty

inline constexpr std::uint8_t kMsrCts = 0x10;
inline constexpr std::uint8_t kMsrDsr = 0x20;
inline constexpr std::uint8_t kMsrDcd = 0x80;

}  // namespace pc::uart
