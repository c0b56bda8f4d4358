#pragma once
// The caller on the door's standard input and output, as today's boards hand a native door
// its connection (a socket, a pair of pipes or a pty). Reads fd 0, writes fd 1. Carrier is up
// while the connection is open; end of input, a hang-up, a broken pipe or a hang-up signal
// drop it. CTS is always up. RTS low stops the line taking bytes from the OS, so the peer is
// held back by the OS buffers. A tty on fd 0 is put in raw mode and restored at the end.
// A peer that stops reading cannot hold the door: after the stall limit without progress
// the line counts the carrier as lost, and output to a lost carrier is dropped. A broken
// pipe is a write error, never a signal: a line ignores SIGPIPE when it is at its default.

#include <cstdint>
#include <string>

#include "host/fd_output.h"
#include "lines/line.h"
#include "lines/os_poll_throttle.h"

namespace lines {

class StdioLine : public Line {
 public:
  static constexpr std::size_t kOutputBuffer = 32768;
  static constexpr std::size_t kInputChunk = 256;
  // A peer that takes no output for this long while the buffer is full counts as gone.
  static constexpr double kStallLimit = 180.0;
  // At most this long is spent handing the last output to a slow peer at Shutdown.
  static constexpr double kShutdownWait = 5.0;

  StdioLine(int in_fd = 0, int out_fd = 1);
  ~StdioLine() override;
  StdioLine(const StdioLine&) = delete;
  StdioLine& operator=(const StdioLine&) = delete;

  bool Receive(std::uint8_t& byte) override;
  bool ReadyToSend() override;
  void Send(std::uint8_t byte) override;
  void Flush() override;
  bool Carrier() override;
  bool ClearToSend() override { return true; }
  void SetModemControl(bool dtr, bool rts) override;
  int WaitFd() const override { return rts_ && !eof_ && !broken_ ? in_fd_ : -1; }
  int SendWaitFd() const override { return Connected() && !output_.Empty() ? out_fd_ : -1; }
  // While the peer takes nothing, the moment its stall limit is reached.
  double WakeWithin() const override;
  void Shutdown() override;

  // Write system calls made so far (for the benchmarks).
  std::uint64_t Writes() const { return output_.Writes(); }
  // Bytes waiting in the output buffer.
  std::size_t Buffered() const { return output_.Size(); }
  // Shortens the stall limit (tests).
  void SetStallLimit(double seconds) { stall_limit_ = seconds; }

 private:
  bool Connected() const;
  void FillInput();
  // Reads what the OS holds for the line, once the throttle allows it.
  [[gnu::noinline]] void ReadInput();
  void CheckHangup();
  // Kept out of line, so that sending a byte into the buffer stays a few instructions.
  [[gnu::noinline]] void WriteOut(int wait_ms);
  // Sets the window of the buffer that the UART may store bytes in (see
  // FastPathReplies::SendInto), after every step that moves the buffer's bytes.
  void NoteSendRoom();
  void Restore();

  int in_fd_;
  int out_fd_;
  bool raw_set_ = false;
  bool rts_ = true;
  bool eof_ = false;
  bool broken_ = false;
  bool shut_down_ = false;
  OsPollThrottle throttle_;
  std::string input_;
  std::size_t input_pos_ = 0;
  host::FdOutput output_;
  char* send_limit_ = nullptr;  // the end of the window into output_
  double stall_limit_ = kStallLimit;
  bool stalled_ = false;    // the buffer is full and the OS took nothing since stall_start_
  double stall_start_ = 0;  // monotonic seconds
  struct Saved;
  Saved* saved_ = nullptr;
};

// Set by the signal handlers for SIGHUP, SIGTERM, SIGINT and SIGQUIT: every line then
// reports its carrier as lost. SIGPIPE is ignored, so a broken pipe is a write error of its
// own line.
void InstallHangupSignals();
bool HangupSignalled();
void ResetHangupForTests();

}  // namespace lines
