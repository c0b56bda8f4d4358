#pragma once
// The line for tests: captures every byte sent, feeds scripted bytes, switches DCD and CTS
// and the transmitter's readiness, and shows the modem-control lines the program set.

#include <cstdint>
#include <deque>
#include <string>

#include "lines/line.h"

namespace lines {

class LoopbackLine : public Line {
 public:
  bool Receive(std::uint8_t& byte) override;
  bool ReadyToSend() override { return ready_to_send_; }
  void Send(std::uint8_t byte) override { sent_.push_back(static_cast<char>(byte)); }
  void Flush() override { ++flushes_; }
  bool Carrier() override { return carrier_; }
  bool ClearToSend() override { return cts_; }
  void SetModemControl(bool dtr, bool rts) override {
    dtr_ = dtr;
    rts_ = rts;
  }
  void SetLineControl(std::uint16_t divisor, std::uint8_t lcr) override {
    divisor_ = divisor;
    lcr_ = lcr;
  }
  // Bytes waiting to be received end a wait at once, as a readable descriptor does; with
  // RTS low the line takes none, as the STDIO line then stops listening.
  double WakeWithin() const override { return !incoming_.empty() && rts_ ? 0 : host::kForever; }

  // Test side.
  void Feed(const std::string& bytes);
  // With honour on, nothing is received while RTS is low, as on the STDIO line.
  void SetHonourRts(bool honour) { honour_rts_ = honour; }
  std::size_t Pending() const { return incoming_.size(); }
  const std::string& Sent() const { return sent_; }
  std::string TakeSent();
  void SetCarrier(bool on) { carrier_ = on; }
  void SetClearToSend(bool on) { cts_ = on; }
  void SetReadyToSend(bool on) { ready_to_send_ = on; }
  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  std::uint16_t Divisor() const { return divisor_; }
  std::uint8_t LineControl() const { return lcr_; }
  int Flushes() const { return flushes_; }

 private:
  std::deque<std::uint8_t> incoming_;
  std::string sent_;
  bool carrier_ = true;
  bool cts_ = true;
  bool ready_to_send_ = true;
  bool dtr_ = false;
  bool rts_ = false;
  std::uint16_t divisor_ = 0;
  std::uint8_t lcr_ = 0;
  int flushes_ = 0;
  bool honour_rts_ = false;
};

}  // namespace lines
