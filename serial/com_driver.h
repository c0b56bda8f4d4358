#pragma once
// The interrupt-driven 8250 driver: programs the line, installs a receive handler on the
// port's IRQ, keeps received bytes in a 2048-byte ring with XON/XOFF and RTS/CTS flow
// control, sends by polling the transmitter and reports the carrier. It is written against
// port reads and writes only; it does not know what line is behind the UART.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "pc/port_bus.h"

namespace serial {

class ComDriver {
 public:
  static constexpr int kRingSize = 2048;
  static constexpr int kHighWater = 1536;
  static constexpr int kLowWater = 512;
  static constexpr std::uint8_t kXon = 17;
  static constexpr std::uint8_t kXoff = 19;
  static constexpr std::uint32_t kDivisorClock = 115200;

  explicit ComDriver(pc::PortBus& bus);

  // Opens port 1-4 (or a raw base address) on the given IRQ (0 = the port's usual one);
  // port 0 only disables the driver. A line rate of 0 keeps the line settings found.
  // Flow mode 1 = XON/XOFF, 2 = RTS/CTS, 3 (or any other nonzero) = both.
  void ComOpen(std::uint16_t port, std::uint16_t irq, std::uint16_t data_bits, std::uint16_t parity,
               std::uint32_t line_rate, std::uint16_t flow_mode);
  // Puts the vector, mask and UART registers back as ComOpen found them (DTR and RTS as
  // last set). Does nothing unless the port is open.
  void ComClose();
  // Discards every unread byte and releases a remote that flow control holds back.
  void ComFlush();
  // 1 when a byte is waiting; 0 when none is, or (watch mode 2) when the carrier is gone.
  int ComDataReady();
  // The next received byte; 0 when the ring is empty.
  std::uint8_t ComReadByte();
  // 1 when written (or the driver is disabled), 0 when the carrier was lost while waiting.
  int ComSendByte(std::uint8_t byte);
  // Sends the bytes in order; watch mode 2 stops at a lost carrier and raises the event.
  void ComSendString(std::string_view text);
  // 1 when the driver is enabled and DCD is low.
  int ComCarrierLost();
  // Stops honouring the caller's XOFF for the rest of the run: output it holds goes on at
  // once. For a call that is ending while the caller holds it.
  void ComReleaseXoff();
  // True while a send waits for the caller's XON. Meanwhile the line keeps being read
  // whatever the ring holds, so that the XON is seen (data past the ring is dropped).
  bool OutputHeld() const { return held_; }
  // How many times a send has started waiting for XON, so a watcher tells one hold from
  // the next.
  std::uint64_t Holds() const { return holds_; }
  void ComSetCarrierWatch(std::uint16_t mode);
  void ComSetDtr(bool on);
  void ComSetRts(bool on);
  // floor(115200 / rate) as a 16-bit divisor, never 0 (rates above 115200 give 1, rates
  // below 2 give the slowest divisor).
  static std::uint16_t ComDivisor(std::uint32_t rate);

  // The host's carrier-loss notification; none is installed by the door kit.
  void SetCarrierEvent(std::function<void()> hook) { carrier_event_ = std::move(hook); }
  // Run on every pass of a polled wait (CTS, XON, THRE), so that waiting uses no CPU.
  void SetWaitHook(std::function<void()> hook) { wait_hook_ = std::move(hook); }

  // True between a ComOpen with a nonzero port and the ComClose that follows it.
  bool IsOpen() const { return open_; }

  // Driver state, as the system names it (read by tests).
  int PortEnabled = 1;
  int CarrierWatch = 2;
  int UseXonXoff = 0;
  int UseRtsCts = 0;
  int XoffReceived = 0;
  int XoffSent = 0;
  std::int16_t RxCount = 0;
  int RxHead = 0;
  int RxTail = 0;
  std::uint32_t LineRate = 0;
  std::array<std::uint8_t, kRingSize> RxBuffer{};

 private:
  void ReceiveInterrupt();
  // The bus and the ports of the registers a send uses, taken once for a whole send (only
  // ComOpen moves the port), so that they stay in registers.
  struct SendPorts {
    pc::PortBus& bus;
    std::uint16_t lsr;
    std::uint16_t msr;
    std::uint16_t thr;
  };
  SendPorts PortsForSend() const {
    return {bus_, Reg(pc::uart::kLsr), Reg(pc::uart::kMsr), Reg(pc::uart::kData)};
  }
  // ComSendByte; cts_seen: the modem status was read a moment ago and showed CTS. Inline
  // in ComSendString, where a byte that needs no wait costs its port accesses only.
  [[gnu::always_inline]] int SendByte(const SendPorts& ports, std::uint8_t byte, bool cts_seen);
  // Waits while the caller's XOFF holds output; false when the carrier went meanwhile.
  bool WaitForXon();
  // True while the caller's XOFF holds output.
  bool XoffHolds() const { return XoffReceived == 1 && !xoff_released_; }
  // RTS low while the ring is past its high-water mark, unless output is held.
  void FollowRingWithRts();
  // Stores one byte at RxHead unless that would overrun unread bytes; false when dropped.
  bool StoreByte(std::uint8_t byte);
  void RaiseCarrierEvent();
  bool CarrierUp();
  void WaitPass();
  // Polls until ready() holds. Each failed pass reads the modem status (a point where the
  // receive interrupt may run) and gives up, returning false, when the carrier is down and
  // the watch mode is not 0; every pass after the first runs the wait hook.
  template <typename Ready>
  bool WaitUntil(Ready ready);
  // WaitUntil after its first look found ready() false; out of line.
  template <typename Ready>
  [[gnu::noinline]] bool KeepWaiting(Ready ready);

  std::uint16_t Reg(int offset) const { return static_cast<std::uint16_t>(base_ + offset); }

  pc::PortBus& bus_;
  std::uint16_t base_ = 0;
  int irq_ = 0;
  int vector_ = 0;
  bool has_vector_ = false;  // the IRQ is one of 0-7, so a vector and a mask bit exist
  std::uint8_t mask_bit_ = 0;
  pc::InterruptHandler saved_vector_;
  std::uint8_t saved_ier_ = 0;
  std::uint8_t saved_mcr_ = 0;
  std::uint8_t saved_lcr_ = 0;
  std::uint8_t saved_dll_ = 0;
  std::uint8_t saved_dlm_ = 0;
  std::uint8_t lcr_image_ = 0;
  bool open_ = false;
  bool held_ = false;
  bool xoff_released_ = false;
  std::uint64_t holds_ = 0;
  std::function<void()> carrier_event_;
  std::function<void()> wait_hook_;
};

}  // namespace serial
