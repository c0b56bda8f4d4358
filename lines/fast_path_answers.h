#pragma once
// The cheap answers the UART may take from a line instead of a call, at every port access:
// whether a Receive would find nothing now, whether the carrier and CTS are still up, and
// whether Send takes a byte without waiting. Every line owns one; a line that never tells it
// anything is simply asked every time. A filter's answers come from the line below while the
// filter holds nothing of its own (AnswerFrom), and its room to send is the room below
// divided by the most bytes one byte may become (SitOn).

#include <cstddef>
#include <cstdint>

namespace platform {

class FastPathAnswers {
 public:
  FastPathAnswers() = default;
  FastPathAnswers(const FastPathAnswers&) = delete;
  FastPathAnswers& operator=(const FastPathAnswers&) = delete;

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
  // True when Send takes a byte now without waiting: ReadyToSend would say so at once.
  bool HasSendRoom() const { return *send_room_of_ >= room_per_byte_; }

  // What the line itself tells.
  // The next asks of Receive would find nothing: that many may be skipped.
  void HoldBackReceives(std::uint32_t asks) { receive_skips_ = asks; }
  // A byte may be waiting: Receive is asked again.
  void ReceiveMayFind() { receive_skips_ = 0; }
  // The carrier and CTS are up and stay so for that many looks.
  void HoldBackModemLooks(std::uint32_t looks) { modem_skips_ = looks; }
  // The modem status may have changed: Carrier and ClearToSend are asked again.
  void ModemMayChange() { modem_skips_ = 0; }
  // Bytes Send takes without waiting; never more than it really takes.
  void SetSendRoom(std::size_t bytes) { send_room_ = bytes; }

  // For a filter over the line that answers `lower`.
  // The room to send is the room below, of which one byte sent here may take
  // most_bytes_per_byte bytes' worth.
  void SitOn(const FastPathAnswers& lower, std::size_t most_bytes_per_byte) {
    send_room_of_ = lower.send_room_of_;
    room_per_byte_ = lower.room_per_byte_ * most_bytes_per_byte;
  }
  // Where the receive and modem answers come from now: the filter itself (which holds back
  // nothing, so it is asked) while it holds input bytes or answers for the carrier on its
  // own, otherwise the line below.
  void AnswerFrom(FastPathAnswers& lower, bool holds_input, bool own_carrier) {
    receive_from_ = holds_input ? this : lower.receive_from_;
    modem_from_ = own_carrier ? this : lower.modem_from_;
  }

 private:
  std::uint32_t receive_skips_ = 0;  // 0 whenever a byte may be waiting
  std::uint32_t modem_skips_ = 0;    // 0 after any change
  std::size_t send_room_ = 0;

  FastPathAnswers* receive_from_ = this;
  FastPathAnswers* modem_from_ = this;
  const std::size_t* send_room_of_ = &send_room_;
  std::size_t room_per_byte_ = 1;
};

}  // namespace platform
