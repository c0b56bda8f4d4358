#pragma once
// The replies a line precomputes for the fast path. The UART uses them at a port access
// instead of a call into the line. They say three things: a receive poll would find
// nothing now; the carrier and CTS are still up; Send takes a byte without waiting. Every
// line owns one. A line that never sets them is called every time. A filter uses the
// replies of the line below while it holds nothing of its own (TakeRepliesFrom). Its room
// to send is the room below, divided by the most bytes one byte may become (SitOn). A line
// whose Send only appends to a buffer shows the free part of that buffer as a window
// (SendInto). A byte is then sent with a store instead of a call (PutInBuffer).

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

  // Used by the UART.
  // True when this receive poll may be skipped: the line holds no byte, and it has said
  // how many polls to skip. Counts one skipped poll.
  bool SkipsReceive() {
    std::uint32_t& skips = receive_from_->receive_skips_;
    if (skips == 0) return false;
    --skips;
    return true;
  }
  // True when this modem status read may be skipped: the carrier and CTS are up, and the
  // line has said how many reads to skip. Counts one skipped read.
  bool SkipsModemStatus() {
    std::uint32_t& skips = modem_from_->modem_skips_;
    if (skips == 0) return false;
    --skips;
    return true;
  }
  // Both of the above at once, for an MSR read, which is a modem status read and a
  // receive poll. True only when both may be skipped; then counts one of each.
  bool SkipsReceiveAndModemStatus() {
    std::uint32_t& polls = receive_from_->receive_skips_;
    std::uint32_t& reads = modem_from_->modem_skips_;
    if (polls == 0 || reads == 0) return false;
    --polls;
    --reads;
    return true;
  }
  // True when Send takes a byte now without waiting, as ReadyToSend would say.
  bool HasSendRoom() const {
    return static_cast<std::size_t>(*room_end_ - *room_at_) >= room_per_byte_;
  }
  // Sends a byte as Send would, by storing it in the line's buffer. Only when the line
  // takes its bytes so and its window has room; otherwise false, with nothing done.
  bool PutInBuffer(std::uint8_t byte) {
    if (!plain_) return false;
    char*& at = *room_at_;
    if (at >= *room_end_) return false;
    *at++ = static_cast<char>(byte);
    return true;
  }
  // True when the next `polls` receive polls may all be skipped. Counts nothing.
  bool SkipsReceivePolls(std::uint32_t polls) const {
    return receive_from_->receive_skips_ >= polls;
  }
  // True when PutInBuffer and PutRunInBuffer may store bytes: the window is the line's own.
  bool TakesRuns() const { return plain_; }
  // Sends the first bytes of a run, with the same effect as sending them one by one. Each
  // byte skips polls_per_byte receive polls and reads_per_byte modem status reads; the
  // first byte skips first_extra more of each. Each byte is stored as PutInBuffer stores
  // it. Sends as many whole bytes as the skipped polls, the skipped reads and the window's
  // room allow, and only on a line whose window is its own. Returns how many bytes went;
  // 0 leaves everything as it was.
  std::size_t PutRunInBuffer(const char* bytes, std::size_t count, std::uint32_t polls_per_byte,
                             std::uint32_t reads_per_byte, std::uint32_t first_extra) {
    if (!plain_ || polls_per_byte == 0 || reads_per_byte == 0) return 0;
    std::uint32_t& polls = receive_from_->receive_skips_;
    std::uint32_t& reads = modem_from_->modem_skips_;
    if (polls < first_extra || reads < first_extra) return 0;
    char*& at = *room_at_;
    const std::size_t room = at < *room_end_ ? static_cast<std::size_t>(*room_end_ - at) : 0;
    const std::size_t n =
        std::min({count, room, std::size_t{(polls - first_extra) / polls_per_byte},
                  std::size_t{(reads - first_extra) / reads_per_byte}});
    if (n == 0) return 0;
    std::memcpy(at, bytes, n);
    at += n;
    polls -= static_cast<std::uint32_t>(n) * polls_per_byte + first_extra;
    reads -= static_cast<std::uint32_t>(n) * reads_per_byte + first_extra;
    return n;
  }

  // Set by the line itself.
  // The next `polls` receive polls would find nothing, so they may be skipped.
  void SkipReceivePolls(std::uint32_t polls) { receive_skips_ = polls; }
  // A byte may be waiting: the next receive poll calls Receive again.
  void ReceiveMayFind() { receive_skips_ = 0; }
  // The carrier and CTS are up and stay so for the next `reads` modem status reads.
  void SkipModemStatusReads(std::uint32_t reads) { modem_skips_ = reads; }
  // The modem status may have changed: Carrier and ClearToSend are called again.
  void ModemMayChange() { modem_skips_ = 0; }
  // While *tail is below *end, Send only appends the byte at *tail. The line keeps this
  // window current after every step that moves its buffer. The window is never larger than
  // what Send really takes without waiting.
  void SendInto(char** tail, char* const* end) {
    room_at_ = tail;
    room_end_ = end;
    plain_ = true;
  }

  // For a filter over the line that owns `lower`.
  // The room to send is the room below. One byte sent here may take up to
  // most_bytes_per_byte bytes of it.
  void SitOn(const FastPathReplies& lower, std::size_t most_bytes_per_byte) {
    room_at_ = lower.room_at_;
    room_end_ = lower.room_end_;
    room_per_byte_ = lower.room_per_byte_ * most_bytes_per_byte;
  }
  // Chooses whose receive and modem replies are used. The filter's own (which skip
  // nothing, so the filter is called) while it holds input bytes or reports the carrier
  // itself; otherwise those of the line below.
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
