#pragma once
// A COM port whose line is a serial device (a /dev/ttyS*, a USB adapter, a pty slave),
// driven through termios. The UART's divisor becomes the speed and its line control the word
// length, parity and stop bits; DTR and RTS are the device's modem lines, CTS and DCD are read
// back from it. A device without modem lines (a pty) has CTS always and carrier until it
// hangs up. The device never becomes the door's controlling terminal, and its settings are
// given back at the end. A device the board already opened (DOOR32.SYS) is worked the same
// way on its descriptor, which stays the board's: its settings, flags and RTS are given
// back, DTR is left as the board set it, and the door never closes it.

#include <termios.h>

#include <cstdint>
#include <string>

#include "host/fd_output.h"
#include "lines/line.h"
#include "lines/os_poll_throttle.h"

namespace lines {

// The standard rate nearest 115200 / divisor (300 to 115200 baud); divisor 0 counts as
// 65536, as on the 8250.
long BaudForDivisor(std::uint16_t divisor);

// The termios form of the UART's settings: the speed of the divisor, and from the line
// control value the word length (bits 0-1), two stop bits (bit 2) and parity (bits 3-5:
// odd, even, or mark and space where the system has CMSPAR, else none).
void ApplyLineSettings(termios& t, std::uint16_t divisor, std::uint8_t lcr);

class DeviceLine : public Line {
 public:
  static constexpr std::size_t kOutputBuffer = 32768;
  static constexpr std::size_t kInputChunk = 256;
  static constexpr int kSendWaitMs = 20;
  // Output beyond this is dropped: the sender ignored a full buffer for far too long.
  static constexpr std::size_t kOutputLimit = 4 * kOutputBuffer;
  // How long the end of the program waits for buffered output to leave.
  static constexpr int kShutdownWaitMs = 2000;
  // A modem's carrier and CTS do not show on the descriptor. A waiting door reads the
  // modem status this often.
  static constexpr double kModemStatusSeconds = 1.0;

  // Opens the device in raw mode. Throws DoorError when it cannot: 53 for a missing device,
  // 70 when access is denied, 68 for a device that is absent or not a serial line.
  explicit DeviceLine(const std::string& path);
  // A serial device the board opened and handed over at fd. Throws DoorError 68 when fd is
  // not a terminal device.
  struct Inherited {
    int fd;
  };
  explicit DeviceLine(Inherited device);
  ~DeviceLine() override;
  DeviceLine(const DeviceLine&) = delete;
  DeviceLine& operator=(const DeviceLine&) = delete;

  bool Receive(std::uint8_t& byte) override;
  bool ReadyToSend() override;
  void Send(std::uint8_t byte) override;
  void Flush() override;
  bool Carrier() override;
  bool ClearToSend() override;
  void SetModemControl(bool dtr, bool rts) override;
  void SetLineControl(std::uint16_t divisor, std::uint8_t lcr) override;
  int WaitFd() const override { return fd_ >= 0 && rts_ && !hung_up_ ? fd_ : -1; }
  int SendWaitFd() const override { return Open() && !output_.Empty() ? fd_ : -1; }
  double WakeWithin() const override {
    return fd_ >= 0 && modem_lines_ && !hung_up_ ? kModemStatusSeconds : host::kForever;
  }
  void Shutdown() override;

  // True when the device reports modem lines (a real serial port, not a pty).
  bool HasModemLines() const { return modem_lines_; }
  // Write system calls made so far (for the benchmarks).
  std::uint64_t Writes() const { return output_.Writes(); }

 private:
  bool Open() const { return fd_ >= 0 && !hung_up_; }
  // Saves the device's settings and puts it in raw mode (errno tells why it failed).
  enum class Setup { kDone, kNoTerminal, kFailed };
  Setup MakeRaw();
  void FillInput();
  void WriteOut(int wait_ms);
  // Reads the modem lines from the device, at most every couple of milliseconds.
  bool ReadModemStatus();
  void LostDevice() {
    hung_up_ = true;
    output_.Clear();
    NoteSendRoom();
    replies().ModemMayChange();
  }
  // Sets the window of the buffer that the UART may store bytes in (see
  // FastPathReplies::SendInto), after every step that moves the buffer's bytes.
  void NoteSendRoom();
  // After a modem status read. While the throttle skips polls of the device and the carrier
  // and CTS are up, the UART may take them as up for that many modem status reads.
  void NoteModemStatusReads();

  std::string path_;
  int fd_ = -1;
  bool owned_ = true;         // opened by the door, so closed by it at the end
  int saved_flags_ = -1;      // the file flags of an inherited descriptor
  int saved_modem_bits_ = 0;  // the modem lines as found
  termios saved_{};
  bool modem_lines_ = false;
  bool hung_up_ = false;
  bool rts_ = true;
  bool modem_set_ = false;  // DTR and RTS have been written at least once
  bool dtr_ = true;         // the modem lines as last written
  bool rts_set_ = true;
  bool line_set_ = false;  // the line settings have been written at least once
  std::uint16_t divisor_ = 0;
  std::uint8_t lcr_ = 0;
  std::string input_;
  std::size_t input_pos_ = 0;
  host::FdOutput output_;
  char* send_limit_ = nullptr;  // the end of the window into output_
  OsPollThrottle input_throttle_;
  OsPollThrottle status_throttle_;
  int status_bits_ = 0;
  bool status_ok_ = false;
};

}  // namespace lines
