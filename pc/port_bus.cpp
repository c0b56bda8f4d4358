#include "pc/port_bus.h"

#include <algorithm>
#include <bit>

#include "pc/interrupt_controller_ports.h"

namespace pc {

namespace {

// IRQ n is served through vector 8 + n, so IRQ 4 uses vector 12; SetVector and Deliver share this
// mapping.
constexpr int kVectorBase = 8;
// The most deliveries at one point where interrupts are delivered. A line that never runs
// dry then cannot keep the program inside Service.
constexpr int kMaxDeliveries = 4096;

// Restores the CPU's interrupt flag and the servicing mark when a handler returns or throws.
class DeliveryScope {
 public:
  DeliveryScope(bool& enabled, bool& servicing) : enabled_(enabled), servicing_(servicing) {
    servicing_ = true;
  }
  ~DeliveryScope() {
    // Set on outright, not to a saved value: a handler that leaves interrupts off does not keep
    // them off once it has returned.
    enabled_ = true;
    servicing_ = false;
  }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;

 private:
  bool& enabled_;
  bool& servicing_;
};

}  // namespace

PortBus::PortBus() = default;
PortBus::~PortBus() = default;

// Splits a port into its 8-port block and the register within it: 0x3FD gives base 0x3F8 and
// offset 5. Returns the COM number from 1, or 0 with offset left untouched.
int PortBus::ComAt(std::uint16_t port, int& offset) const {
  int com = 0;
  switch (port & ~7) {
    case kComBase[0]:
      com = 1;
      break;
    case kComBase[1]:
      com = 2;
      break;
    case kComBase[2]:
      com = 3;
      break;
    case kComBase[3]:
      com = 4;
      break;
    default:
      return 0;
  }
  offset = port & 7;
  return com;
}

std::uint8_t PortBus::InElsewhere(std::uint16_t port) {
  // Read before the safe point, so that a handler run by Service cannot change the value this
  // access returns.
  std::uint8_t value = Read(port);
  Service();
  return value;
}

std::uint8_t PortBus::Read(std::uint16_t port) {
  int offset = 0;
  if (int com = ComAt(port, offset); com != 0) {
    NoteReached(port, com);
    // LSR and IIR reads poll the line for a byte. The interrupt delivery after them need not poll
    // it again.
    if (offset == Uart8250::kLsr || offset == Uart8250::kIir) just_polled_ = com;
    return uarts_[com - 1].Read(offset);
  }
  if (port == pic::kCommandPort) {
    if (read_in_service_) return in_service_;
    std::uint8_t requests = 0;
    for (std::size_t i = 0; i < uarts_.size(); ++i)
      if (uarts_[i].Requesting()) requests |= static_cast<std::uint8_t>(1u << kComIrq[i]);
    return requests;
  }
  if (port == pic::kMaskPort) return pic_mask_;
  return 0xFF;
}

void PortBus::OutElsewhere(std::uint16_t port, std::uint8_t value) {
  int offset = 0;
  if (int com = ComAt(port, offset); com != 0) {
    NoteReached(port, com);
    uarts_[com - 1].Write(offset, value);
    if (offset == Uart8250::kIer || offset == Uart8250::kMcr) NoteInterruptWiring();
  } else if (port == pic::kCommandPort) {
    // Subtracting 1 alters the lowest set bit and those below it, so the AND clears just that bit:
    // 0x18 becomes 0x10, and 0 stays 0.
    if (value == pic::kNonSpecificEoi) {
      // Ends the highest-priority interrupt in service (the lowest IRQ number).
      in_service_ &= static_cast<std::uint8_t>(in_service_ - 1);
    } else if ((value & 0xF8) == pic::kSpecificEoi) {
      // The low three bits name the IRQ: 0x64 clears bit 4, whatever else is in service.
      in_service_ &= static_cast<std::uint8_t>(~(1u << (value & 7)));
    } else if (value == pic::kReadRequests || value == pic::kReadInService) {
      read_in_service_ = value == pic::kReadInService;
    }
  } else if (port == pic::kMaskPort) {
    pic_mask_ = value;
    NoteInterruptWiring();
  }
  Service();
}

InterruptHandler PortBus::GetVector(int number) const {
  if (number < 0 || number >= static_cast<int>(vectors_.size())) return {};
  return vectors_[number];
}

void PortBus::SetVector(int number, InterruptHandler handler) {
  if (number < 0 || number >= static_cast<int>(vectors_.size())) return;
  vectors_[number] = std::move(handler);
  if (number >= kVectorBase && number < kVectorBase + 8) {
    const auto bit = static_cast<std::uint8_t>(1u << (number - kVectorBase));
    // An empty handler clears the bit, which keeps Deliver from calling an empty function.
    vectored_ = vectors_[number] ? vectored_ | bit : vectored_ & ~bit;
    NoteInterruptWiring();
  }
}

void PortBus::EnableInterrupts() {
  interrupts_enabled_ = true;
  Service();
}

lines::Line* PortBus::AttachLine(int com, std::unique_ptr<lines::Line> line) {
  if (com < 1 || com > static_cast<int>(lines_.size())) return nullptr;
  lines::Line* raw = line.get();
  uarts_[com - 1].AttachLine(raw);
  lines_[com - 1] = std::move(line);
  NoteFastPathPorts();
  return raw;
}

lines::Line* PortBus::LineOf(int com) const {
  if (com < 1 || com > static_cast<int>(lines_.size())) return nullptr;
  return lines_[com - 1].get();
}

void PortBus::NoteFastPathPorts() {
  fast_path_ = FastPathPorts{};
  if (last_com_ == 0) return;
  Uart8250& uart = uarts_[last_com_ - 1];
  if (deliverable_ != 0 && sole_uart_ != &uart) return;
  fast_path_.uart = &uart;
  if (uart.FastPathFor(Uart8250::kLsr)) fast_path_.lsr = last_base_ + Uart8250::kLsr;
  if (uart.FastPathFor(Uart8250::kMsr)) fast_path_.msr = last_base_ + Uart8250::kMsr;
  if (uart.FastPathFor(Uart8250::kData)) fast_path_.thr = last_base_ + Uart8250::kData;
}

void PortBus::NoteInterruptWiring() {
  armed_coms_ = 0;
  std::uint8_t irqs = 0;
  for (std::size_t i = 0; i < uarts_.size(); ++i) {
    if (!uarts_[i].ReceiveInterruptArmed()) continue;
    armed_coms_ |= static_cast<std::uint8_t>(1u << i);
    irqs |= static_cast<std::uint8_t>(1u << kComIrq[i]);
  }
  deliverable_ = static_cast<std::uint8_t>(irqs & vectored_ & ~pic_mask_);
  sole_uart_ = nullptr;
  sole_com_ = -1;
  if (std::popcount(armed_coms_) == 1) {
    const int i = std::countr_zero(armed_coms_);
    const auto bit = static_cast<std::uint8_t>(1u << kComIrq[i]);
    if ((deliverable_ & bit) != 0) {
      sole_uart_ = &uarts_[i];
      sole_com_ = i;
      sole_blockers_ = static_cast<std::uint8_t>((bit << 1) - 1);
    }
  }
  NoteFastPathPorts();
}

void PortBus::DeliverPending() {
  // Also when a handler throws: the fast path then follows what the handler left.
  struct NoteAtEnd {
    PortBus& bus;
    ~NoteAtEnd() { bus.NoteFastPathPorts(); }
  } note_at_end{*this};
  int delivered = 0;
  for (bool any = true; any && delivered < kMaxDeliveries;) {
    any = false;
    // The armed UARTs in port order; a handler may change the wiring, which the tests on
    // the current masks below then see.
    for (unsigned coms = armed_coms_; coms != 0 && delivered < kMaxDeliveries; coms &= coms - 1) {
      const int i = std::countr_zero(coms);
      const int irq = kComIrq[i];
      const auto bit = static_cast<std::uint8_t>(1u << irq);
      // Masked, without a vector, or blocked by an interrupt of the same or higher
      // priority still in service.
      if ((deliverable_ & bit) == 0 || (in_service_ & ((bit << 1) - 1)) != 0) continue;
      if (!uarts_[i].TakeInterruptRequest(just_polled_ != i + 1)) continue;
      Deliver(irq);
      ++delivered;
      any = true;
    }
  }
  if (delivered > 0) delivered_ = true;
}

void PortBus::Deliver(int irq) {
  // The bit stays set after the handler returns unless an end-of-interrupt command clears it;
  // until then this IRQ and those of lower priority are held back.
  in_service_ |= static_cast<std::uint8_t>(1u << irq);
  // A copy, so that a handler may replace its own vector while it runs.
  InterruptHandler handler = vectors_[irq + kVectorBase];
  DeliveryScope scope(interrupts_enabled_, servicing_);
  interrupts_enabled_ = false;
  handler();
}

// Reading clears the mark, so a delivery is reported once. Machine::Wait skips its sleep on a true
// result and calls again at its end to discard what it took in itself.
bool PortBus::TakeDelivered() {
  const bool delivered = delivered_;
  delivered_ = false;
  return delivered;
}

void PortBus::FlushLines() {
  for (auto& line : lines_)
    if (line) line->Flush();
}

std::vector<int> PortBus::WaitFds() const {
  std::vector<int> fds;
  for (const auto& line : lines_)
    if (line && line->WaitFd() >= 0) fds.push_back(line->WaitFd());
  return fds;
}

// Bit i stands for COM i + 1. Machine::Wait compares two of these masks to notice a line that has
// lost its descriptor.
unsigned PortBus::ListeningLines() const {
  unsigned listening = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i] && lines_[i]->WaitFd() >= 0) listening |= 1u << i;
  return listening;
}

std::vector<int> PortBus::SendWaitFds() const {
  std::vector<int> fds;
  for (const auto& line : lines_)
    if (line && line->SendWaitFd() >= 0) fds.push_back(line->SendWaitFd());
  return fds;
}

double PortBus::WakeWithin() const {
  double within = host::kForever;
  for (const auto& line : lines_)
    if (line) within = std::min(within, line->WakeWithin());
  return within;
}

// The lines stay attached and owned by the bus; they are shut down here, not destroyed.
void PortBus::ShutdownLines() {
  for (auto& line : lines_)
    if (line) line->Shutdown();
}

}  // namespace pc
