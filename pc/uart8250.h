#pragma once
// A register-exact 8250/16450 UART wired to a line: RBR/THR, IER, IIR, LCR, MCR, LSR, MSR,
// the scratch register and, with DLAB set, the divisor latch.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lines/line.h"
#include "pc/uart8250_registers.h"

namespace pc {

class Uart8250 {
 public:
  // Register offsets from the base address (Uart8250::kData ... kScratch).
  using enum uart::Offset;

  // The modem status with CTS, DSR and DCD up.
  static constexpr std::uint8_t kModemUp = uart::kMsrCts | uart::kMsrDsr | uart::kMsrDcd;

  Uart8250() = default;

  void AttachLine(lines::Line* line) { line_ = line; }
  lines::Line* line() const { return line_; }

  // The transmitter's two registers are read for every byte sent, so they are read inline.
  std::uint8_t Read(int offset) {
    if (offset == kLsr) {
      Fill();
      std::uint8_t lsr = data_ready_ ? uart::kLsrDataReady : 0;
      if (line_ == nullptr || line_->HasSendRoom() || line_->ReadyToSend())
        lsr |= uart::kLsrThre | uart::kLsrTemt;
      return lsr;
    }
    if (offset == kMsr && line_ != nullptr && line_->SkipsModemStatus())
      return ModemStatus(kModemUp);
    return ReadRegister(offset);
  }
  [[gnu::always_inline]] void Write(int offset, std::uint8_t value) {
    if (offset == kData && (lcr_ & uart::kLcrDlab) == 0) {
      if (line_ != nullptr && !line_->PutInBuffer(value)) line_->Send(value);
      return;
    }
    WriteRegister(offset, value);
  }

  // The fast path for the common accesses of a send, used while the line skips receive
  // polls (see FastPathReplies): an LSR read with room to send, an MSR read, a THR write.
  // Each may be used only while FastPathFor(its register) is true. RBR is then empty. So
  // each access counts one skipped receive poll, and it has no interrupt to deliver. An MSR
  // read also counts one skipped modem status read. Each returns false, with nothing done,
  // when the line must be called: the access is then made the ordinary way.
  bool FastPathFor(int offset) const {
    if (data_ready_ || line_ == nullptr) return false;
    if (offset == kData) return (lcr_ & uart::kLcrDlab) == 0;
    // The lines were up at the last read, so a value of all up has no delta bits.
    if (offset == kMsr) return msr_last_ == kModemUp;
    return offset == kLsr;
  }
  [[gnu::always_inline]] bool FastPathLsr(std::uint8_t& value) {
    if (!line_->HasSendRoom() || !line_->SkipsReceive()) return false;
    value = uart::kLsrThre | uart::kLsrTemt;
    return true;
  }
  [[gnu::always_inline]] bool FastPathMsr(std::uint8_t& value) {
    if (!line_->SkipsReceiveAndModemStatus()) return false;
    value = kModemUp;
    return true;
  }
  [[gnu::always_inline]] bool FastPathThr(std::uint8_t value) {
    if (!line_->SkipsReceive()) return false;
    if (!line_->PutInBuffer(value)) line_->Send(value);
    return true;
  }

  // How far a string output went: its bytes, and whether the last of them still waits for
  // its modem status read (made then the ordinary way).
  struct SendRun {
    std::size_t bytes = 0;
    bool modem_status_left = false;
  };
  // The accesses of a polled send, byte after byte: an LSR read, the THR write of the byte,
  // an MSR read. With cts_first, also an MSR read before the first byte's LSR read. Each is
  // made as FastPathLsr, FastPathThr and FastPathMsr make it, for as many bytes at the start
  // of `bytes` as the fast path allows. The caller makes each access of the rest alone. Only
  // while FastPathFor is true for all three registers.
  SendRun FastPathSendRun(std::string_view bytes, bool cts_first) {
    // On a line that stores the bytes in its own window, all at once. Each byte has three
    // receive polls (one per access) and one modem status read.
    if (line_->TakesRuns())
      return {line_->PutRunInBuffer(bytes.data(), bytes.size(), 3, 1, cts_first ? 1 : 0)};
    // A filter takes each byte by its Send, which may change its replies: byte by byte.
    SendRun run;
    std::uint8_t status = 0;
    // The read of CTS only when the first byte's own accesses can be skipped too.
    if (cts_first &&
        (!line_->HasSendRoom() || !line_->SkipsReceivePolls(3) || !FastPathMsr(status)))
      return run;
    for (char byte : bytes) {
      // The LSR read and the THR write, each one receive poll, skipped together.
      if (!line_->HasSendRoom() || !line_->SkipsReceivePolls(2)) return run;
      line_->SkipsReceive();
      line_->SkipsReceive();
      line_->Send(static_cast<std::uint8_t>(byte));
      ++run.bytes;
      if (!FastPathMsr(status)) {
        run.modem_status_left = true;
        return run;
      }
    }
    return run;
  }

  // True when the UART requests an interrupt (received data, IER bit 0, MCR OUT2) for a
  // byte that has not yet been announced. Pulls the next byte from the line when the
  // receive buffer is empty.
  // poll_line false: the line was polled a moment ago (by the register read of this very
  // port access) and is not polled again.
  bool TakeInterruptRequest(bool poll_line = true) {
    if (!ReceiveInterruptArmed()) return false;
    if (poll_line) Fill();
    if (!data_ready_ || announced_) return false;
    announced_ = true;
    return true;
  }
  // True when TakeInterruptRequest(!polled) would surely be false, found without a call
  // into the line. Either the byte in RBR was announced already, or RBR is empty and the
  // line was just polled or skips this receive poll. The UART must be armed.
  bool NothingToAnnounce(bool polled) {
    if (data_ready_) return announced_;
    return polled || line_ == nullptr || line_->SkipsReceive();
  }
  // True when a received byte would raise the interrupt line (IER bit 0, MCR OUT2).
  bool ReceiveInterruptArmed() const { return (ier_ & 0x01) != 0 && (mcr_ & 0x08) != 0; }
  // True while the UART's interrupt line is raised (received data, IER bit 0, MCR OUT2).
  bool Requesting() const;

  // Register images, for tests and the renderer of the line settings.
  std::uint8_t ier() const { return ier_; }
  std::uint8_t lcr() const { return lcr_; }
  std::uint8_t mcr() const { return mcr_; }
  std::uint16_t divisor() const { return divisor_; }

 private:
  // Moves a byte from the line into RBR when RBR is empty.
  void Fill() {
    if (data_ready_ || line_ == nullptr || line_->SkipsReceive()) return;
    FillFromLine();
  }
  // The part of Fill that calls the line, out of line: most receive polls are skipped.
  [[gnu::noinline]] void FillFromLine() {
    std::uint8_t byte = 0;
    if (!line_->Receive(byte)) return;
    rbr_ = byte;
    data_ready_ = true;
    announced_ = false;
  }
  // The MSR value for the given status bits: bits 0, 1 and 3 report changes of CTS, DSR
  // and DCD since the last read.
  std::uint8_t ModemStatus(std::uint8_t status) {
    const auto changed = static_cast<std::uint8_t>(((status ^ msr_last_) >> 4) & 0x0B);
    msr_last_ = status;
    return status | changed;
  }

  // Every register, the transmitter's too.
  std::uint8_t ReadRegister(int offset);
  void WriteRegister(int offset, std::uint8_t value);
  void ApplyLineSettings();

  lines::Line* line_ = nullptr;
  std::uint8_t rbr_ = 0;
  bool data_ready_ = false;
  bool announced_ = false;
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0x03;
  std::uint8_t mcr_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint8_t msr_last_ = 0;  // modem status at the last MSR read, for the delta bits
  std::uint16_t divisor_ = 12;
};

}  // namespace pc
