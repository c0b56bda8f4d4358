#pragma once
// A line over a line: a filter that does one thing to the byte stream (the telnet protocol,
// a charset) and hands everything else to the line below. A filter overrides what it
// changes; the rest passes through untouched, so filters stack in any order.

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/line.h"

namespace platform {

class FilterLine : public Line {
 public:
  explicit FilterLine(std::unique_ptr<Line> lower) : lower_(std::move(lower)) {}

  bool Receive(std::uint8_t& byte) override { return lower_->Receive(byte); }
  bool ReadyToSend() override { return lower_->ReadyToSend(); }
  void Send(std::uint8_t byte) override { lower_->Send(byte); }
  void Flush() override { lower_->Flush(); }
  bool Carrier() override { return lower_->Carrier(); }
  bool ClearToSend() override { return lower_->ClearToSend(); }
  void SetModemControl(bool dtr, bool rts) override { lower_->SetModemControl(dtr, rts); }
  void SetLineControl(std::uint16_t divisor, std::uint8_t lcr) override {
    lower_->SetLineControl(divisor, lcr);
  }
  int WaitFd() const override { return lower_->WaitFd(); }
  int SendWaitFd() const override { return lower_->SendWaitFd(); }
  double WakeWithin() const override { return lower_->WakeWithin(); }
  void Shutdown() override { lower_->Shutdown(); }

  // The line this filter sits on.
  Line& lower() { return *lower_; }

 private:
  std::unique_ptr<Line> lower_;
};

}  // namespace platform
