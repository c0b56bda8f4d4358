#include "lines/telnet_gate.h"

#include <cstring>
#include <utility>

namespace lines {

namespace {

constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;

}  // namespace

TelnetGate::TelnetGate(std::function<bool(std::uint8_t)> agreed,
                       std::function<void(const char*, std::size_t)> pass)
    : agreed_(std::move(agreed)), pass_(std::move(pass)) {}

void TelnetGate::Take(const char* bytes, std::size_t size) {
  const char* const end = bytes + size;
  while (bytes < end) {
    if (state_ == State::kData) {
      // Plain data up to the next IAC goes on in one piece.
      const void* iac = std::memchr(bytes, kIac, static_cast<std::size_t>(end - bytes));
      const char* stop = iac == nullptr ? end : static_cast<const char*>(iac);
      out_.append(bytes, stop);
      bytes = stop;
      if (bytes == end) break;
    }
    Byte(static_cast<std::uint8_t>(*bytes++));
  }
  HandOn();
}

void TelnetGate::HandOn() {
  if (out_.empty()) return;
  pass_(out_.data(), out_.size());
  out_.clear();
}

void TelnetGate::Byte(std::uint8_t byte) {
  switch (state_) {
    case State::kData:
      if (byte == kIac)
        state_ = State::kCommand;
      else
        out_.push_back(static_cast<char>(byte));
      return;
    case State::kCommand:
      Command(byte);
      return;
    case State::kOption:
      out_.push_back(static_cast<char>(byte));
      state_ = State::kData;
      return;
    case State::kSbOption:
      option_ = byte;
      // With IAC WILL 31 IAC SB 31 in one read, the WILL still sits in out_ here; unpassed, it
      // could not affect the answer of agreed_.
      HandOn();
      letting_through_ = agreed_(option_);
      sub_.clear();
      sub_size_ = 0;
      state_ = State::kSb;
      return;
    case State::kSb:
      if (byte == kIac) {
        state_ = State::kSbIac;
        return;
      }
      if (sub_size_ == kMostHeld) {
        // Given up: the subnegotiation is dropped and this byte is data again.
        letting_through_ = false;
        state_ = State::kData;
        Byte(byte);
        return;
      }
      SubnegotiationByte(byte);
      return;
    case State::kSbIac:
      if (byte == kIac) {
        // IAC IAC: one data byte of value 255 (held as it came).
        SubnegotiationByte(kIac);
        state_ = State::kSb;
        return;
      }
      // Must come before Command: it sets kData, which would otherwise overwrite the kSbOption
      // that a new IAC SB needs.
      EndSubnegotiation();
      // IAC SE ends it; any other command after the IAC ends it too and counts as given.
      if (byte != kSe) Command(byte);
      return;
  }
}

void TelnetGate::SubnegotiationByte(std::uint8_t byte) {
  // Counts on past kMostLetThrough, where storing stops, so that EndSubnegotiation sees the excess
  // and drops the whole. An IAC IAC pair counts once but is stored as two bytes.
  ++sub_size_;
  if (!letting_through_ || sub_size_ > kMostLetThrough) return;
  sub_.push_back(static_cast<char>(byte));
  if (byte == kIac) sub_.push_back(static_cast<char>(kIac));
}

void TelnetGate::Command(std::uint8_t byte) {
  if (byte == kSb) {
    state_ = State::kSbOption;
    return;
  }
  out_.push_back(static_cast<char>(kIac));
  out_.push_back(static_cast<char>(byte));
  // 251 to 254 take an option byte next; any other command that gets here, IAC IAC included, is
  // complete after two bytes.
  state_ = byte >= kWill && byte <= kDont ? State::kOption : State::kData;
}

void TelnetGate::EndSubnegotiation() {
  state_ = State::kData;
  if (!letting_through_ || sub_size_ > kMostLetThrough) return;
  // Option 31 with data 0 80 0 25 leaves as 255 250 31 0 80 0 25 255 240.
  out_.push_back(static_cast<char>(kIac));
  out_.push_back(static_cast<char>(kSb));
  out_.push_back(static_cast<char>(option_));
  out_ += sub_;
  out_.push_back(static_cast<char>(kIac));
  out_.push_back(static_cast<char>(kSe));
  sub_.clear();
}

}  // namespace lines
