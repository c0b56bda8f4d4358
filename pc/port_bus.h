#pragma once
// The PC's I/O ports made real: byte reads and writes at addresses, routed to a virtual 8250
// at each COM base and to the interrupt controller at 0x20/0x21; the interrupt vector
// table; interrupts on and off. Interrupts are delivered on the one thread, after every
// port access and at every platform wait.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "lines/line.h"
#include "pc/uart8250.h"

namespace pc {

using InterruptHandler = std::function<void()>;

class PortBus {
 public:
  static constexpr std::array<std::uint16_t, 4> kComBase = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  static constexpr std::array<int, 4> kComIrq = {4, 3, 4, 3};
  static constexpr std::uint16_t kNoBase = 0xFFFF;   // the base of no port
  static constexpr std::uint32_t kNoPort = 0x10000;  // the number of no port

  PortBus();
  ~PortBus();
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // Byte access to an I/O port. A port with no device reads 0xFF and ignores writes.
  // Interrupts are delivered after each access.
  // The fast path, inline, covers the LSR, MSR and THR of the COM port reached last. It is
  // used while no other UART can interrupt and the UART allows it (Uart8250::FastPathFor).
  // Such an access takes its value from its line's fast path replies. It has no interrupt to
  // deliver, so the delivery step after it is left out.
  [[gnu::always_inline]] std::uint8_t In(std::uint16_t port) {
    std::uint8_t value = 0;
    if (port == fast_path_.lsr) {
      if (fast_path_.uart->FastPathLsr(value)) return value;
    } else if (port == fast_path_.msr) {
      if (fast_path_.uart->FastPathMsr(value)) return value;
    }
    return InOrdinary(port);
  }
  [[gnu::always_inline]] void Out(std::uint16_t port, std::uint8_t value) {
    if (port == fast_path_.thr && fast_path_.uart->FastPathThr(value)) return;
    OutOrdinary(port, value);
  }

  // A run of polled sends, as a string output: for each byte in order, a read of lsr that
  // finds the transmitter empty, the write of the byte to thr and a read of msr that finds
  // CTS, DSR and DCD up (with cts_first, a read of msr that finds them up before the first
  // byte's read of lsr too). Made here for as many bytes at the start of `bytes` as the fast
  // path gives those replies, with the same effect as the accesses one by one. None when
  // the three are not the fast path's ports now. The caller makes the rest of the accesses
  // one by one: first the last byte's read of msr when modem_status_left, then the next
  // byte's.
  Uart8250::SendRun SendFastPathRun(std::uint16_t lsr, std::uint16_t thr, std::uint16_t msr,
                                    std::string_view bytes, bool cts_first) {
    if (lsr != fast_path_.lsr || thr != fast_path_.thr || msr != fast_path_.msr) return {};
    return fast_path_.uart->FastPathSendRun(bytes, cts_first);
  }

  // The interrupt vector table (DOS functions 35h and 25h).
  InterruptHandler GetVector(int number) const;
  void SetVector(int number, InterruptHandler handler);

  // CLI and STI.
  void DisableInterrupts() { interrupts_enabled_ = false; }
  void EnableInterrupts();
  bool InterruptsEnabled() const { return interrupts_enabled_; }

  // The line behind COM n (1 to 4); the bus owns it. Returns the line.
  lines::Line* AttachLine(int com, std::unique_ptr<lines::Line> line);
  lines::Line* LineOf(int com) const;
  // The UART of COM n, to read its registers; the program writes them through Out.
  const Uart8250& Uart(int com) const { return uarts_.at(com - 1); }

  // Delivers interrupts: runs the installed vector once for each received byte whose
  // interrupt is unmasked and enabled.
  void Service() {
    // Only a UART with its receive interrupt armed, on an IRQ with a vector that the
    // controller lets through, can interrupt.
    if (deliverable_ != 0 && !servicing_ && interrupts_enabled_ && !SoleUartHasNothingToAnnounce())
      DeliverPending();
    just_polled_ = 0;
    NoteFastPathPorts();
  }
  // True when some interrupt was delivered since the last call: received input may be
  // waiting that the program has not read yet.
  bool TakeDelivered();
  // Hands every line's buffered output to the OS.
  void FlushLines();
  // Descriptors to wait on for input.
  std::vector<int> WaitFds() const;
  // Bit n - 1 set for each COM n whose line has a descriptor to wait on for input now.
  unsigned ListeningLines() const;
  // Descriptors to wait on for room for the output the lines still hold.
  std::vector<int> SendWaitFds() const;
  // Seconds until some line must be checked again even if its descriptor shows nothing.
  double WakeWithin() const;
  // Flushes and restores every line; called once at the end of the program.
  void ShutdownLines();

  std::uint8_t PicMask() const { return pic_mask_; }

 private:
  int ComAt(std::uint16_t port, int& offset) const;
  // In and Out, each followed by interrupt delivery. The registers of the COM port reached
  // last are reached without finding its base again (the driver works one port at a time).
  [[gnu::noinline]] std::uint8_t InOrdinary(std::uint16_t port) {
    if (BaseOf(port) != last_base_) return InElsewhere(port);
    const int offset = port & 7;
    // LSR and IIR reads poll the line for a byte: the delivery after them need not.
    if (offset == Uart8250::kLsr || offset == Uart8250::kIir) just_polled_ = last_com_;
    const std::uint8_t value = uarts_[last_com_ - 1].Read(offset);
    Service();
    return value;
  }
  [[gnu::noinline]] void OutOrdinary(std::uint16_t port, std::uint8_t value) {
    if (BaseOf(port) != last_base_) return OutElsewhere(port, value);
    const int offset = port & 7;
    uarts_[last_com_ - 1].Write(offset, value);
    if (offset == Uart8250::kIer || offset == Uart8250::kMcr) NoteInterruptWiring();
    Service();
  }
  static std::uint16_t BaseOf(std::uint16_t port) { return static_cast<std::uint16_t>(port & ~7u); }
  // In and Out for every other port; a COM port reached here becomes the one reached last.
  [[gnu::noinline]] std::uint8_t InElsewhere(std::uint16_t port);
  [[gnu::noinline]] void OutElsewhere(std::uint16_t port, std::uint8_t value);
  void NoteReached(std::uint16_t port, int com) {
    last_base_ = BaseOf(port);
    last_com_ = com;
  }
  // Sets the ports of the fast path, after every step that may change what it relies on:
  // the registers of the COM port reached last that its UART allows, unless another UART
  // may have an interrupt to deliver.
  void NoteFastPathPorts();
  // With a single armed UART (the door's case), true when it surely raises nothing now:
  // the common port access then needs no delivery loop. Consumes what the loop would.
  bool SoleUartHasNothingToAnnounce() {
    if (sole_uart_ == nullptr) return false;
    if ((in_service_ & sole_blockers_) != 0) return true;  // blocked until its EOI
    return sole_uart_->NothingToAnnounce(just_polled_ == sole_com_ + 1);
  }
  // The delivery loop of Service.
  void DeliverPending();
  std::uint8_t Read(std::uint16_t port);  // the device's value, without interrupt delivery
  // Runs the vector of irq with interrupts off, marking it in service. Kept out of line so
  // that a Service with nothing to deliver stays a short loop.
  [[gnu::noinline]] void Deliver(int irq);
  // Recomputes armed_coms_ and deliverable_ after a change of a UART's IER or MCR, of the
  // controller's mask or of a vector.
  void NoteInterruptWiring();

  std::array<Uart8250, 4> uarts_{};
  std::array<std::unique_ptr<lines::Line>, 4> lines_{};
  std::array<InterruptHandler, 256> vectors_{};
  std::uint8_t pic_mask_ = 0xB8;  // IRQ 3, 4, 5 and 7 masked, as a PC starts
  std::uint8_t in_service_ = 0;   // IRQs waiting for their end-of-interrupt
  bool read_in_service_ = false;  // port 0x20 reads the in-service bits (else the requests)
  bool interrupts_enabled_ = true;
  bool servicing_ = false;
  bool delivered_ = false;        // an interrupt ran since the last TakeDelivered
  std::uint8_t vectored_ = 0;     // IRQ n has a vector (n + 8) set
  std::uint8_t armed_coms_ = 0;   // bit n: COM n + 1 has its receive interrupt armed
  std::uint8_t deliverable_ = 0;  // IRQs unmasked, with a vector and an armed UART on them
  // The only armed UART whose IRQ is deliverable (else null), its index, and the IRQs
  // whose service blocks its interrupt (its own and those of higher priority).
  Uart8250* sole_uart_ = nullptr;
  int sole_com_ = -1;
  std::uint8_t sole_blockers_ = 0;
  int just_polled_ = 0;  // COM n's line was polled by the register read of this access
  // The base and number of the COM port reached last; no port's base at first.
  std::uint16_t last_base_ = kNoBase;
  int last_com_ = 0;
  // The fast path's ports (kNoPort where there is none) and their UART.
  struct FastPathPorts {
    std::uint32_t lsr = kNoPort;
    std::uint32_t msr = kNoPort;
    std::uint32_t thr = kNoPort;
    Uart8250* uart = nullptr;
  };
  FastPathPorts fast_path_;
};

}  // namespace pc
