#include "pc/uart8250.h"

namespace pc {

using namespace uart;

void Uart8250::ApplyLineSettings() {
  if (line_ != nullptr) line_->SetLineControl(divisor_, lcr_);
}

bool Uart8250::Requesting() const {
  // Stays true after the byte was announced, until RBR is read or an enable bit drops.
  return data_ready_ && (ier_ & kIerReceive) != 0 && (mcr_ & kMcrOut2) != 0;
}

std::uint8_t Uart8250::ReadRegister(int offset) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kData:
      if (dlab) return static_cast<std::uint8_t>(divisor_ & 0xFF);
      // Reading the buffer empties it; the next byte arrives from the line later, so a
      // read of an empty buffer never takes a byte the program has not been told about.
      data_ready_ = false;
      announced_ = false;
      return rbr_;
    case kIer:
      if (dlab) return static_cast<std::uint8_t>(divisor_ >> 8);
      return ier_;
    case kIir:
      Fill();
      // OUT2 plays no part here, so a polling program sees the byte even while Requesting is
      // false.
      return data_ready_ && (ier_ & kIerReceive) != 0 ? kIirReceived : kIirNone;
    case kLcr:
      return lcr_;
    case kMcr:
      return mcr_;
    case kLsr: {
      Fill();
      std::uint8_t lsr = data_ready_ ? kLsrDataReady : 0;
      // Without a line the transmitter reads as empty, so a loop waiting for THRE ends.
      if (line_ == nullptr || line_->HasSendRoom() || line_->ReadyToSend())
        lsr |= kLsrThre | kLsrTemt;
      return lsr;
    }
    case kMsr: {
      std::uint8_t status = 0;
      if (line_ != nullptr && line_->SkipsModemStatus()) {
        status = kMsrCts | kMsrDsr | kMsrDcd;
      } else if (line_ != nullptr) {
        if (line_->ClearToSend()) status |= kMsrCts;
        if (line_->Carrier()) status |= kMsrDsr | kMsrDcd;
      }
      // From msr_last_ 0, status 0xB0 reads as 0xBB; an unchanged second read gives 0xB0.
      return ModemStatus(status);
    }
    case kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
}

void Uart8250::WriteRegister(int offset, std::uint8_t value) {
  const bool dlab = (lcr_ & kLcrDlab) != 0;
  switch (offset) {
    case kData:
      if (dlab) {
        // Each half takes effect at once: going from 0x0180 to 0x000C, low byte first, the line
        // briefly gets 0x010C.
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        ApplyLineSettings();
      } else if (line_ != nullptr) {
        line_->Send(value);
      }
      return;
    case kIer:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        ApplyLineSettings();
      } else {
        ier_ = value & 0x0F;
      }
      return;
    case kLcr:
      lcr_ = value;
      ApplyLineSettings();
      return;
    case kMcr:
      mcr_ = value & 0x1F;
      if (line_ != nullptr) line_->SetModemControl((mcr_ & kMcrDtr) != 0, (mcr_ & kMcrRts) != 0);
      return;
    case kScratch:
      scratch_ = value;
      return;
    default:  // IIR, LSR and MSR are read-only
      return;
  }
}

}  // namespace pc
