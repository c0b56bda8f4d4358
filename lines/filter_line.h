#pragma once
// A line over a line: a filter that does one thing to the byte stream (the telnet protocol,
// a charset) and hands everything else to the line below. A filter overrides what it
// changes; the rest passes through untouched, so filters stack in any order.
//
// The replies precomputed for the UART's fast path pass through too. While a filter holds
// no input byte of its own, the line below tells whether a Receive would find nothing.
// While it adds nothing to the carrier, the line below tells whether the modem status is
// unchanged. Its room to send is the room below divided by the most bytes one byte may
// become. A filter updates this after every step that may change it (NoteReplies), so a
// byte it holds is never skipped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "lines/line.h"

namespace lines {

class FilterLine : public Line {
 public:
  // most_bytes_per_byte: the most bytes the filter hands down for one byte sent.
  explicit FilterLine(std::unique_ptr<Line> lower, std::size_t most_bytes_per_byte = 1)
      : lower_(std::move(lower)) {
    replies().SitOn(RepliesOf(*lower_), most_bytes_per_byte);
    NoteReplies(false, false);
  }

  bool Receive(std::uint8_t& byte) override { return lower_->Receive(byte); }
  bool ReadyToSend() override { return lower_->ReadyToSend(); }
  void Send(std::uint8_t byte) override { SendBelow(byte); }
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

 protected:
  // Sends one byte on the line below: a store into its buffer where it takes bytes so.
  void SendBelow(std::uint8_t byte) {
    if (!lower_->PutInBuffer(byte)) lower_->Send(byte);
  }
  // Where the fast-path replies come from now. The filter itself gives them while it holds
  // input bytes or decides the carrier on its own; it skips no receive poll, so it is
  // polled. Otherwise the line below gives them.
  void NoteReplies(bool holds_input, bool own_carrier) {
    replies().TakeRepliesFrom(RepliesOf(*lower_), holds_input, own_carrier);
  }

 private:
  std::unique_ptr<Line> lower_;
};

}  // namespace lines
