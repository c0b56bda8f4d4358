#pragma once
// The cheap answers the UART may take from a line instead of a call, at every port access:
// whether a Receive would find nothing now, whether the carrier and CTS are still up, and
// whether Send takes a byte without waiting. Every line owns one; a line that never tells it
// anything is simply asked every time. A filter's answers come from the line below while the
// filter holds nothing of its own (TakeRepliesFrom), and its room to send is the room below
// divided by the most bytes one byte may become (SitOn). A line whose Send only appends to
// a buffer while there is room shows that room as a window into the buffer (SendInto), so a
// byte is sent with a store instead of a call (PutInBuffer).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lines {

class FastPathReplies {
 public:
  FastPathReplies() = default;
  FastPathReplies(const FastPathReplies&) = delete;
  FastPathReplies& operator=(const FastPathReplies&) = delete;

  // The UART's questions.
  // True (and counted as one ask) when Receive would find nothing now without asking the
  // OS: the line holds no byte and has told how many asks it holds back.
  bool SkipsReceive() {
    std::uint32_t& skips = receive_from_->receive_skips_;
    if (skips == 0) return false;
    --skips;
    return true;
  }
  // True (and counted as one look) when the carrier and CTS are up and the line has told
  // how many looks it holds back: Carrier and ClearToSend would say so now.
  bool SkipsModemStatus() {
    std::uint32_t& skips = modem_from_->modem_skips_;
    if (skips == 0) return false;
    --skips;
    return true;
  }
  // Both of the above at once, for a look at the modem status that is also an ask of
  // Receive: true (and counted as one of each) only when both are skipped.
  bool SkipsReceiveAndModemStatus() {
    std::uint32_t& receives = receive_from_->receive_skips_;
    std::uint32_t& looks = modem_from_->modem_skips_;
    if (receives == 0 || looks == 0) return false;
    --receives;
    --looks;
    return true;
  }
  // True when Send takes a byte now without waiting: ReadyToSend would say so at once.
  bool HasSendRoom() const {
    return static_cast<std::size_t>(*room_end_ - *room_at_) >= room_per_byte_;
  }
  // Sends a byte as Send would, by storing it in the line's buffer, when the line takes its
  // bytes so and its window has room; false, with nothing done, otherwise.
  bool PutInBuffer(std::uint8_t byte) {
    if (!plain_) return false;
    char*& at = *room_at_;
    if (at >= *room_end_) return false;
    *at++ = static_cast<char>(byte);
    return true;
  }
  // True when the next `asks` asks of Receive are held back: SkipsReceive would say so that
  // many times. Counts nothing.
  bool HoldsBackReceives(std::uint32_t asks) const { return receive_from_->receive_skips_ >= asks; }
  // True when PutInBuffer and PutRunInBuffer may store bytes: the window is the line's own.
  bool TakesRuns() const { return plain_; }
  // Sends the first of count bytes as that many sends in a row would, each with its
  // asks_per_byte asks of Receive and looks_per_byte looks at the modem status (the first
  // byte with first_extra more of each) answered as SkipsReceive and SkipsModemStatus answer
  // them and the byte stored as PutInBuffer stores it: for as many whole bytes as the asks
  // and looks held back and the window's room allow, on a line whose window is its own.
  // Returns how many bytes went; 0 leaves all as it was.
  std::size_t PutRunInBuffer(const char* bytes, std::size_t count, std::uint32_t asks_per_byte,
                             std::uint32_t looks_per_byte, std::uint32_t first_extra) {
    if (!plain_ || asks_per_byte == 0 || looks_per_byte == 0) return 0;
    std::uint32_t& receives = receive_from_->receive_skips_;
    std::uint32_t& looks = modem_from_->modem_skips_;
    if (receives < first_extra || looks < first_extra) return 0;
    char*& at = *room_at_;
    const std::size_t room = at < *room_end_ ? static_cast<std::size_t>(*room_end_ - at) : 0;
    const std::size_t n =
        std::min({count, room, std::size_t{(receives - first_extra) / asks_per_byte},
                  std::size_t{(looks - first_extra) / looks_per_byte}});
    if (n == 0) return 0;
    std::memcpy(at, bytes, n);
    at += n;
    receives -= static_cast<std::uint32_t>(n) * asks_per_byte + first_extra;
    looks -= static_cast<std::uint32_t>(n) * looks_per_byte + first_extra;
    return n;
  }

  // What the line itself tells.
  // The next asks of Receive would find nothing: that many may be skipped.
  void SkipReceivePolls(std::uint32_t asks) { receive_skips_ = asks; }
  // A byte may be waiting: Receive is asked again.
  void ReceiveMayFind() { receive_skips_ = 0; }
  // The carrier and CTS are up and stay so for that many looks.
  void SkipModemStatusReads(std::uint32_t looks) { modem_skips_ = looks; }
  // The modem status may have changed: Carrier and ClearToSend are asked again.
  void ModemMayChange() { modem_skips_ = 0; }
  // Send takes a byte by appending it at *tail, and does nothing else, while *tail is below
  // *end: the window the line keeps current after every step that moves its buffer. Never
  // more than Send really takes without waiting.
  void SendInto(char** tail, char* const* end) {
    room_at_ = tail;
    room_end_ = end;
    plain_ = true;
  }

  // For a filter over the line that answers `lower`.
  // The room to send is the room below, of which one byte sent here may take
  // most_bytes_per_byte bytes' worth.
  void SitOn(const FastPathReplies& lower, std::size_t most_bytes_per_byte) {
    room_at_ = lower.room_at_;
    room_end_ = lower.room_end_;
    room_per_byte_ = lower.room_per_byte_ * most_bytes_per_byte;
  }
  // Where the receive and modem answers come from now: the filter itself (which holds back
  // nothing, so it is asked) while it holds input bytes or answers for the carrier on its
  // own, otherwise the line below.
  void TakeRepliesFrom(FastPathReplies& lower, bool holds_input, bool own_carrier) {
    receive_from_ = holds_input ? this : lower.receive_from_;
    modem_from_ = own_carrier ? this : lower.modem_from_;
  }

 private:
  std::uint32_t receive_skips_ = 0;  // 0 whenever a byte may be waiting
  std::uint32_t modem_skips_ = 0;    // 0 after any change

  FastPathReplies* receive_from_ = this;
  FastPathReplies* modem_from_ = this;
  // The window of room to send: the line's own, or the one below's for a filter; none at
  // first.
  char* no_room_ = nullptr;
  char** room_at_ = &no_room_;
  char* const* room_end_ = &no_room_;
  std::size_t room_per_byte_ = 1;
  bool plain_ = false;  // the window is this line's own: its Send only appends there
};

}  // namespace lines
