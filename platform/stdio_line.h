#pragma once
// The caller on the door's standard input and output, as today's boards hand a native door
// its connection (a socket, a pair of pipes or a pty). Reads fd 0, writes fd 1. Carrier is up
// while the connection is open; end of input, a hang-up, a broken pipe or a hang-up signal
// drop it. CTS is always up. RTS low stops the line taking bytes from the OS, so the peer is
// held back by the OS buffers. A tty on fd 0 is put in raw mode and restored at the end.

#include <cstdint>
#include <string>

#include "platform/line.h"

namespace platform {

class StdioLine : public Line {
 public:
  static constexpr std::size_t kOutputBuffer = 32768;
  static constexpr std::size_t kInputChunk = 256;

  StdioLine(int in_fd = 0, int out_fd = 1);
  ~StdioLine() override;

  bool Receive(std::uint8_t& byte) override;
  bool ReadyToSend() override;
  void Send(std::uint8_t byte) override;
  void Flush() override;
  bool Carrier() override;
  bool ClearToSend() override { return true; }
  void SetModemControl(bool dtr, bool rts) override;
  int WaitFd() const override { return rts_ && !eof_ ? in_fd_ : -1; }
  void Shutdown() override;

  // Write system calls made so far (for the benchmarks).
  std::uint64_t Writes() const { return writes_; }

 private:
  void FillInput();
  bool WriteSome(bool wait);

  int in_fd_;
  int out_fd_;
  bool raw_set_ = false;
  bool rts_ = true;
  bool eof_ = false;
  bool broken_ = false;
  std::string input_;
  std::size_t input_pos_ = 0;
  std::string output_;
  std::uint64_t writes_ = 0;
  struct Saved;
  Saved* saved_ = nullptr;
};

// Set by the signal handlers for SIGHUP and SIGTERM (and by a broken pipe): every line then
// reports its carrier as lost.
void InstallHangupSignals();
bool HangupSignalled();
void ResetHangupForTests();

}  // namespace platform
