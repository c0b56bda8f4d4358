#pragma once
// Stands between the caller's raw telnet stream and the telnet library: a subnegotiation of
// an option the two sides have not agreed on is taken out whole, so the library never acts
// on one (a COMPRESS2 start from the caller would have it inflate the rest of the input).
// Everything else passes on unchanged and in order. A subnegotiation that is let through
// reaches the library only once it is complete, and only when it is short.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace lines {

class TelnetGate {
 public:
  // A let-through subnegotiation longer than this (data bytes) is dropped too: the ones the
  // door reads (a terminal type, a window size) are a few bytes.
  static constexpr std::size_t kMostLetThrough = 512;
  // After this many data bytes, a subnegotiation that never ends is given up and the bytes
  // that follow are data again, as the library does when its buffer is full.
  static constexpr std::size_t kMostHeld = 16384;

  // agreed(option): whether a subnegotiation of that option may reach the library now.
  // pass(bytes, size): bytes for the library. The gate hands on what it has let through
  // before it asks agreed, so that a negotiation just before a subnegotiation is known.
  TelnetGate(std::function<bool(std::uint8_t)> agreed,
             std::function<void(const char*, std::size_t)> pass);

  // The caller's bytes, one read of them.
  void Take(const char* bytes, std::size_t size);

 private:
  enum class State {
    kData,      // data; an IAC is held until the command after it is known
    kCommand,   // after IAC
    kOption,    // after IAC WILL, WONT, DO or DONT
    kSbOption,  // after IAC SB
    kSb,        // in a subnegotiation's data
    kSbIac,     // an IAC in a subnegotiation's data
  };
  void Byte(std::uint8_t byte);
  // A byte after an IAC, outside a subnegotiation (IAC already handed on or not).
  void Command(std::uint8_t byte);
  // One data byte of a subnegotiation.
  void SubnegotiationByte(std::uint8_t byte);
  // The subnegotiation ends: let through whole, or dropped.
  void EndSubnegotiation();
  void HandOn();

  std::function<bool(std::uint8_t)> agreed_;
  std::function<void(const char*, std::size_t)> pass_;
  State state_ = State::kData;
  std::string out_;  // let through, not yet handed on
  std::uint8_t option_ = 0;
  bool letting_through_ = false;
  std::string sub_;           // the data of a subnegotiation let through, as it came (IAC doubled)
  std::size_t sub_size_ = 0;  // its data bytes
};

}  // namespace lines
