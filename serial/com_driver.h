#pragma once
// The interrupt-driven 8250 driver: programs the line, installs a receive handler on the
// port's IRQ, keeps received bytes in a 2048-byte ring with XON/XOFF and RTS/CTS flow
// control, sends by polling the transmitter and reports the carrier. It is written against
// port reads and writes only; it does not know what line is behind the UART.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/port_bus.h"

namespace serial {

class ComDriver {
 public:
  static constexpr int kRingSize = 2048;
  static constexpr int kHighWater = 1536;
  static constexpr int kLowWater = 512;
  static constexpr std::uint8_t kXon = 17;
  static constexpr std::uint8_t kXoff = 19;

  explicit ComDriver(platform::PortBus& bus);

  void ComOpen(std::uint16_t port, std::uint16_t irq, std::uint16_t data_bits,
               std::uint16_t parity, std::uint32_t line_rate, std::uint16_t flow_mode);
  void ComClose();
  void ComFlush();
  int ComDataReady();
  std::uint8_t ComReadByte();
  int ComSendByte(std::uint8_t byte);
  void ComSendString(std::string_view text);
  int ComCarrierLost();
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
  void RaiseCarrierEvent();
  bool CarrierUp();
  void WaitPass();

  platform::PortBus& bus_;
  std::uint16_t base_ = 0;
  int irq_ = 0;
  int vector_ = 0;
  std::uint8_t mask_bit_ = 0;
  platform::InterruptHandler saved_vector_;
  std::uint8_t saved_ier_ = 0;
  std::uint8_t saved_mcr_ = 0;
  std::uint8_t saved_lcr_ = 0;
  std::uint8_t saved_dll_ = 0;
  std::uint8_t saved_dlm_ = 0;
  std::uint8_t lcr_image_ = 0;
  bool open_ = false;
  std::function<void()> carrier_event_;
  std::function<void()> wait_hook_;
};

}  // namespace serial
