#pragma once
// A line behind a virtual UART: what the UART's receive and transmit registers and its
// modem lines mean on this machine. The STDIO line, a serial device and the loopback line
// for tests all plug in here; the UART knows nothing else of them.

#include <cstddef>
#include <cstdint>

#include "host/clock.h"
#include "lines/fast_path_replies.h"

namespace lines {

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
  // Seconds until the line must be checked again even if its descriptor shows nothing (a
  // change it cannot signal through WaitFd), or kForever.
  virtual double WakeWithin() const { return host::kForever; }
  // Called once at the end of the program: flush what is left and restore the OS settings.
  virtual void Shutdown() {}

  // The fast path's replies, which the UART uses instead of a call into the line (see
  // FastPathReplies).
  bool SkipsReceive() { return replies_.SkipsReceive(); }
  bool SkipsModemStatus() { return replies_.SkipsModemStatus(); }
  bool SkipsReceiveAndModemStatus() { return replies_.SkipsReceiveAndModemStatus(); }
  bool HasSendRoom() const { return replies_.HasSendRoom(); }
  bool PutInBuffer(std::uint8_t byte) { return replies_.PutInBuffer(byte); }
  bool SkipsReceivePolls(std::uint32_t polls) const { return replies_.SkipsReceivePolls(polls); }
  bool TakesRuns() const { return replies_.TakesRuns(); }
  std::size_t PutRunInBuffer(const char* bytes, std::size_t count, std::uint32_t polls_per_byte,
                             std::uint32_t reads_per_byte, std::uint32_t first_extra) {
    return replies_.PutRunInBuffer(bytes, count, polls_per_byte, reads_per_byte, first_extra);
  }

 protected:
  // The replies this line sets for the fast path.
  FastPathReplies& replies() { return replies_; }
  // For a line over another: that line's replies.
  static FastPathReplies& RepliesOf(Line& line) { return line.replies_; }

 private:
  FastPathReplies replies_;
};

}  // namespace lines
