#include "serial/com_driver.h"

#include "pc/interrupt_controller_ports.h"
#include "pc/uart8250_registers.h"

namespace serial {

using namespace pc::uart;
using pc::pic::kCommandPort;
using pc::pic::kMaskPort;
using pc::pic::kNonSpecificEoi;

namespace {

constexpr int kComPorts = 4;
constexpr int kMaxIrq = 7;  // only the master controller's lines have vectors IRQ + 8

}  // namespace

ComDriver::ComDriver(pc::PortBus& bus) : bus_(bus) {}

std::uint16_t ComDriver::ComDivisor(std::uint32_t rate) {
  if (rate < 2) return 0xFFFF;
  std::uint32_t divisor = kDivisorClock / rate;
  return divisor == 0 ? 1 : static_cast<std::uint16_t>(divisor);
}

template <typename Ready>
bool ComDriver::WaitUntil(Ready ready) {
  if (ready()) return true;  // the common case, inline
  return KeepWaiting(ready);
}

template <typename Ready>
bool ComDriver::KeepWaiting(Ready ready) {
  for (bool first = true;; first = false) {
    bool carrier = CarrierUp();
    if (CarrierWatch != 0 && !carrier) return false;
    if (!first) WaitPass();
    if (ready()) return true;
  }
}

void ComDriver::ComOpen(std::uint16_t port, std::uint16_t irq, std::uint16_t data_bits,
                        std::uint16_t parity, std::uint32_t line_rate, std::uint16_t flow_mode) {
  if (port == 0) {
    PortEnabled = 0;
    return;
  }
  // A second open without a close would save our own handler as the one to restore.
  if (open_) ComClose();
  PortEnabled = 1;

  // Flow mode 0 leaves both flags as they are; 1 and 2 set one, anything else both.
  if (flow_mode != 0 && flow_mode != 2) UseXonXoff = 1;
  if (flow_mode != 0 && flow_mode != 1) UseRtsCts = 1;

  if (port <= kComPorts) {
    base_ = pc::PortBus::kComBase[port - 1];
    irq_ = irq == 0 ? pc::PortBus::kComIrq[port - 1] : irq;
  } else {
    base_ = port;
    irq_ = irq;
  }
  has_vector_ = irq_ <= kMaxIrq;
  vector_ = irq_ + 8;
  mask_bit_ = has_vector_ ? static_cast<std::uint8_t>(1u << irq_) : 0;

  LineRate = line_rate;
  if (LineRate != 0) {
    saved_lcr_ = bus_.In(Reg(kLcr));
    std::uint8_t parity_bits = parity == 2 ? 0x03 : (parity & 0x07);
    lcr_image_ =
        static_cast<std::uint8_t>(kLcrDlab | (parity_bits << 3) | ((data_bits - 1) & 0x03));
    bus_.Out(Reg(kLcr), lcr_image_);
    saved_dll_ = bus_.In(Reg(kData));
    saved_dlm_ = bus_.In(Reg(kIer));
    std::uint16_t divisor = ComDivisor(LineRate);
    bus_.Out(Reg(kData), static_cast<std::uint8_t>(divisor & 0xFF));
    bus_.Out(Reg(kIer), static_cast<std::uint8_t>(divisor >> 8));
    lcr_image_ = static_cast<std::uint8_t>(lcr_image_ & ~kLcrDlab);
    bus_.Out(Reg(kLcr), lcr_image_);
  }

  if (has_vector_) {
    saved_vector_ = bus_.GetVector(vector_);
    bus_.SetVector(vector_, [this] { ReceiveInterrupt(); });
  }

  saved_mcr_ = bus_.In(Reg(kMcr));
  bus_.Out(Reg(kMcr), static_cast<std::uint8_t>(saved_mcr_ | kMcrDtr | kMcrRts | kMcrOut2));

  if (has_vector_) {
    bus_.DisableInterrupts();
    bus_.Out(kMaskPort, static_cast<std::uint8_t>(bus_.In(kMaskPort) & ~mask_bit_));
    bus_.EnableInterrupts();
  }

  saved_ier_ = bus_.In(Reg(kIer));
  bus_.Out(Reg(kIer), 0x01);
  bus_.Out(kCommandPort, kNonSpecificEoi);

  // Clear stale data, interrupt, line and modem status.
  bus_.In(Reg(kData));
  bus_.In(Reg(kIir));
  bus_.In(Reg(kLsr));
  bus_.In(Reg(kMsr));
  open_ = true;
}

void ComDriver::ComClose() {
  if (!open_) return;
  if (has_vector_) {
    bus_.SetVector(vector_, saved_vector_);
    bus_.DisableInterrupts();
    bus_.Out(kMaskPort, static_cast<std::uint8_t>(bus_.In(kMaskPort) | mask_bit_));
    bus_.EnableInterrupts();
  }
  bus_.Out(Reg(kIer), saved_ier_);
  bus_.Out(Reg(kMcr), saved_mcr_);
  if (LineRate != 0) {
    bus_.Out(Reg(kLcr), kLcrDlab);
    bus_.Out(Reg(kData), saved_dll_);
    bus_.Out(Reg(kIer), saved_dlm_);
    bus_.Out(Reg(kLcr), saved_lcr_);
  }
  open_ = false;
}

void ComDriver::ComFlush() {
  RxHead = 0;
  RxTail = 0;
  RxCount = 0;
  // An empty ring never reaches the low-water mark. So a remote stopped by XOFF is released
  // here, or it would stay stopped for good.
  if (!open_) return;
  if (XoffSent == 1) {
    XoffSent = 0;
    ComSendByte(kXon);
  }
  if (UseRtsCts == 1) {
    std::uint8_t mcr = bus_.In(Reg(kMcr));
    if (!(mcr & kMcrRts)) bus_.Out(Reg(kMcr), static_cast<std::uint8_t>(mcr | kMcrRts));
  }
}

bool ComDriver::StoreByte(std::uint8_t byte) {
  // Positions run 0..kRingSize; kRingSize and 0 name the same slot until the lazy wrap.
  int slot = RxHead == kRingSize ? 0 : RxHead;
  int tail_slot = RxTail == kRingSize ? 0 : RxTail;
  bool full = RxHead != RxTail && slot == tail_slot;
  // Storing must neither overwrite an unread byte nor make the ring read as empty.
  if (full || slot + 1 == RxTail) return false;
  RxHead = slot;
  RxBuffer[RxHead] = byte;
  ++RxHead;
  ++RxCount;
  return true;
}

void ComDriver::ReceiveInterrupt() {
  bus_.Out(kCommandPort, kNonSpecificEoi);
  std::uint8_t byte = bus_.In(Reg(kData));
  if (UseXonXoff == 1 && (byte == kXoff || byte == kXon)) {
    XoffReceived = byte == kXoff ? 1 : 0;
  } else {
    StoreByte(byte);
  }
  if (UseXonXoff == 1 && XoffSent == 0 && RxCount > kHighWater) {
    // Without carrier the XOFF is given up for now and tried again at the next byte.
    if (WaitUntil([this] { return (bus_.In(Reg(kLsr)) & kLsrThre) != 0; })) {
      bus_.Out(Reg(kData), kXoff);
      XoffSent = 1;
    }
  }
  FollowRingWithRts();
}

void ComDriver::FollowRingWithRts() {
  // While output is held the caller's XON must still arrive, so RTS stays up then.
  if (UseRtsCts == 1 && RxCount > kHighWater && !held_) {
    std::uint8_t mcr = bus_.In(Reg(kMcr));
    if (mcr & kMcrRts) bus_.Out(Reg(kMcr), static_cast<std::uint8_t>(mcr & ~kMcrRts));
  }
}

bool ComDriver::WaitForXon() {
  if (!XoffHolds()) return true;
  ++holds_;
  held_ = true;
  // Left however the wait ends, also by a watch that ends the program from the wait hook.
  struct HoldEnds {
    ComDriver& com;
    ~HoldEnds() {
      com.held_ = false;
      com.FollowRingWithRts();
    }
  } hold_ends{*this};
  if (UseRtsCts == 1) {
    std::uint8_t mcr = bus_.In(Reg(kMcr));
    if (!(mcr & kMcrRts)) bus_.Out(Reg(kMcr), static_cast<std::uint8_t>(mcr | kMcrRts));
  }
  return WaitUntil([this] { return !XoffHolds(); });
}

void ComDriver::ComReleaseXoff() { xoff_released_ = true; }

std::uint8_t ComDriver::ComReadByte() {
  if (RxHead == RxTail) return 0;
  if (RxTail == kRingSize) RxTail = 0;
  --RxCount;
  if (XoffSent == 1 && RxCount < kLowWater) {
    XoffSent = 0;
    ComSendByte(kXon);
  }
  if (UseRtsCts == 1 && RxCount < kLowWater) {
    std::uint8_t mcr = bus_.In(Reg(kMcr));
    if (!(mcr & kMcrRts)) bus_.Out(Reg(kMcr), static_cast<std::uint8_t>(mcr | kMcrRts));
  }
  return RxBuffer[RxTail++];
}

int ComDriver::ComDataReady() {
  if (PortEnabled == 0) return 0;
  if (CarrierWatch == 2 && !CarrierUp()) {
    RaiseCarrierEvent();
    return 0;
  }
  return RxHead != RxTail ? 1 : 0;
}

inline int ComDriver::SendByte(const SendPorts& ports, std::uint8_t byte, bool cts_seen) {
  if (PortEnabled == 0) return 1;
  pc::PortBus& bus = ports.bus;
  if (UseRtsCts == 1 && !cts_seen &&
      !WaitUntil([&bus, msr = ports.msr] { return (bus.In(msr) & kMsrCts) != 0; })) {
    return 0;
  }
  if (XoffHolds() && !WaitForXon()) return 0;
  if (!WaitUntil([&bus, lsr = ports.lsr] { return (bus.In(lsr) & kLsrThre) != 0; })) return 0;
  bus.Out(ports.thr, byte);
  return 1;
}

int ComDriver::ComSendByte(std::uint8_t byte) { return SendByte(PortsForSend(), byte, false); }

void ComDriver::ComSendString(std::string_view text) {
  if (PortEnabled == 0) return;
  const SendPorts ports = PortsForSend();
  // The modem status read after each byte, for its carrier, is also the next byte's first
  // read of CTS: nothing happens on the line between the two.
  bool cts_seen = false;
  // The modem status read after a byte sent (sent: 1 when it went); false when the send
  // ends there.
  auto modem_status_after = [&](int sent) {
    const std::uint8_t status = ports.bus.In(ports.msr);
    cts_seen = (status & kMsrCts) != 0;
    if (sent == 1 && (status & kMsrDcd) != 0) return true;
    if (CarrierWatch != 2) return true;
    RaiseCarrierEvent();
    return false;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    // A byte that needs no wait makes the accesses of the bus's string output. First comes
    // its read of CTS, when the last modem status read did not show it. A run of such bytes
    // goes at once, and each modem status read in it showed CTS and the carrier up.
    if (!XoffHolds()) {
      const pc::Uart8250::SendRun run = ports.bus.SendFastPathRun(
          ports.lsr, ports.thr, ports.msr, text.substr(at), UseRtsCts == 1 && !cts_seen);
      at += run.bytes;
      if (run.bytes > 0) cts_seen = true;
      if (run.modem_status_left && !modem_status_after(1)) return;
      if (at == text.size()) return;
    }
    const int sent = SendByte(ports, static_cast<std::uint8_t>(text[at++]), cts_seen);
    if (!modem_status_after(sent)) return;
  }
}

int ComDriver::ComCarrierLost() {
  if (PortEnabled == 0) return 0;
  return CarrierUp() ? 0 : 1;
}

void ComDriver::ComSetCarrierWatch(std::uint16_t mode) { CarrierWatch = mode; }

void ComDriver::ComSetDtr(bool on) {
  if (PortEnabled == 0) return;
  std::uint8_t mcr = bus_.In(Reg(kMcr));
  if (on) {
    saved_mcr_ |= kMcrDtr;
    bus_.Out(Reg(kMcr), static_cast<std::uint8_t>(mcr | kMcrDtr | kMcrOut2));
  } else {
    saved_mcr_ = static_cast<std::uint8_t>(saved_mcr_ & ~kMcrDtr);
    bus_.Out(Reg(kMcr), static_cast<std::uint8_t>((mcr & ~kMcrDtr) | kMcrOut2));
  }
}

void ComDriver::ComSetRts(bool on) {
  if (PortEnabled == 0) return;
  std::uint8_t mcr = bus_.In(Reg(kMcr));
  if (on) {
    saved_mcr_ |= kMcrRts;
    bus_.Out(Reg(kMcr), static_cast<std::uint8_t>(mcr | kMcrRts | kMcrOut2));
  } else {
    saved_mcr_ = static_cast<std::uint8_t>(saved_mcr_ & ~kMcrRts);
    bus_.Out(Reg(kMcr), static_cast<std::uint8_t>((mcr & ~kMcrRts) | kMcrOut2));
  }
}

bool ComDriver::CarrierUp() { return (bus_.In(Reg(kMsr)) & kMsrDcd) != 0; }

void ComDriver::WaitPass() {
  if (wait_hook_) wait_hook_();
}

void ComDriver::RaiseCarrierEvent() {
  if (carrier_event_) carrier_event_();
}

}  // namespace serial
