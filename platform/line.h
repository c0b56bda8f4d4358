#pragma once
// A line behind a virtual UART: what the UART's receive and transmit registers and its
// modem lines mean on this machine. The STDIO line, a serial device and the loopback line
// for tests all plug in here; the UART knows nothing else of them.

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

class Line {
 public:
  Line() = default;
  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // The next received byte, if the line holds one; never waits.
  virtual bool Receive(std::uint8_t& byte) = 0;

  // True when the line takes a byte now (the UART's THRE). May wait a short moment for
  // the OS to take buffered output, so that a sender polling it does not spin.
  virtual bool ReadyToSend() = 0;
  // Queues one byte for sending; output is buffered until Flush or a full buffer.
  virtual void Send(std::uint8_t byte) = 0;
  // Hands buffered output to the OS, as far as it takes it without blocking.
  virtual void Flush() = 0;

  // Modem status as the UART reports it.
  virtual bool Carrier() = 0;      // DCD
  virtual bool ClearToSend() = 0;  // CTS
  // Modem control written by the program (MCR bits 0 and 1).
  virtual void SetModemControl(bool dtr, bool rts) = 0;
  // Line settings written by the program: the divisor latch and the line-control value.
  virtual void SetLineControl(std::uint16_t /*divisor*/, std::uint8_t /*lcr*/) {}

  // A descriptor that becomes readable when input may be waiting, or -1.
  virtual int WaitFd() const { return -1; }
  // A descriptor that becomes writable when the OS can take output the line still holds,
  // or -1 when it holds none (a sender waiting for room sleeps until then).
  virtual int SendWaitFd() const { return -1; }
  // Seconds until the line must be looked at again even though its descriptor stayed
  // quiet (a change it cannot signal through WaitFd), or kForever.
  virtual double WakeWithin() const { return kForever; }
  // Called once at the end of the program: flush what is left and restore the OS settings.
  virtual void Shutdown() {}

  // Cheap answers the UART may take instead of a call, at every port access. A line that
  // keeps them at 0 is simply asked every time. A filter answers from the line below it
  // while it holds nothing of its own (see FilterLine).
  // True (and counted as one ask) when Receive would find nothing now without asking the
  // OS: the line holds no byte and has told the UART how many asks it holds back.
  bool SkipsReceive() {
    std::uint32_t& skips = receive_answers_->receive_skips_;
    if (skips == 0) return false;
    --skips;
    return true;
  }
  // True (and counted as one look) when the carrier and CTS are up and the line has told
  // the UART how many looks it holds back: Carrier and ClearToSend would say so now.
  bool SkipsModemStatus() {
    std::uint32_t& skips = modem_answers_->modem_skips_;
    if (skips == 0) return false;
    --skips;
    return true;
  }
  // True when Send takes a byte now without waiting: ReadyToSend would say so at once.
  bool HasSendRoom() const { return *send_room_of_ >= room_per_byte_; }

 protected:
  // Asks of Receive that would find nothing; 0 whenever a byte may be waiting.
  std::uint32_t receive_skips_ = 0;
  // Looks at the modem status that would find the carrier and CTS up; 0 after any change.
  std::uint32_t modem_skips_ = 0;
  // Bytes Send takes without waiting; never more than it really takes.
  std::size_t send_room_ = 0;

  // The lines whose counts answer SkipsReceive and SkipsModemStatus: this line, or the line
  // a filter sits on while the filter adds nothing of its own to the answer.
  Line* receive_answers_ = this;
  Line* modem_answers_ = this;
  // The room that answers HasSendRoom, and how much of it one byte sent here may take.
  const std::size_t* send_room_of_ = &send_room_;
  std::size_t room_per_byte_ = 1;

  // For a line over another: where that line's answers come from.
  static Line* ReceiveAnswersOf(const Line& line) { return line.receive_answers_; }
  static Line* ModemAnswersOf(const Line& line) { return line.modem_answers_; }
  static const std::size_t* SendRoomOf(const Line& line) { return line.send_room_of_; }
  static std::size_t RoomPerByteOf(const Line& line) { return line.room_per_byte_; }
};

}  // namespace platform
