#include "lines/stdio_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "host/signal_wake.h"
#include "lines/send_window.h"

namespace lines {

namespace {

volatile std::sig_atomic_t g_hangup = 0;

void OnHangup(int) {
  g_hangup = 1;
  host::NotifySignalWake();
}

constexpr int kSendWaitMs = 20;

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// A broken pipe must be a write error, never the end of the program.
void IgnoreSigpipeIfDefault() {
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

struct StdioLine::Saved {
  termios tty{};
  int in_flags = -1;
  int out_flags = -1;
};

void InstallHangupSignals() {
  host::OpenSignalWake();
  struct sigaction action {};
  action.sa_handler = OnHangup;
  action.sa_flags = SA_RESTART;  // file steps go on; waits (poll) still end early
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGHUP, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  // An interrupt or quit sent to the door ends the call the same way, so the money is saved
  // (and the terminal library does not take them over to end the program unsaved).
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGQUIT, &action, nullptr);
  ::signal(SIGTSTP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

bool HangupSignalled() { return g_hangup != 0; }

void ResetHangupForTests() { g_hangup = 0; }

StdioLine::StdioLine(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd), saved_(new Saved) {
  replies().SendInto(output_.TailSlot(), &send_limit_);
  NoteSendRoom();
  IgnoreSigpipeIfDefault();

  // Both descriptors go non-blocking; the flags are given back at the end, since the
  // board shares them.
  saved_->in_flags = ::fcntl(in_fd_, F_GETFL);
  saved_->out_flags = out_fd_ == in_fd_ ? -1 : ::fcntl(out_fd_, F_GETFL);
  if (saved_->in_flags >= 0) ::fcntl(in_fd_, F_SETFL, saved_->in_flags | O_NONBLOCK);
  if (saved_->out_flags >= 0) ::fcntl(out_fd_, F_SETFL, saved_->out_flags | O_NONBLOCK);

  if (::isatty(in_fd_) && ::tcgetattr(in_fd_, &saved_->tty) == 0) {
    termios raw = saved_->tty;
    ::cfmakeraw(&raw);  // also turns output processing off: bytes leave as sent
    raw_set_ = ::tcsetattr(in_fd_, TCSANOW, &raw) == 0;
  }
}

StdioLine::~StdioLine() {
  if (!shut_down_ && Connected()) WriteOut(0);
  Restore();
  delete saved_;
}

void StdioLine::Restore() {
  if (raw_set_) {
    ::tcsetattr(in_fd_, TCSANOW, &saved_->tty);
    raw_set_ = false;
  }
  if (saved_->out_flags >= 0) ::fcntl(out_fd_, F_SETFL, saved_->out_flags);
  if (saved_->in_flags >= 0) ::fcntl(in_fd_, F_SETFL, saved_->in_flags);
  saved_->in_flags = saved_->out_flags = -1;
}

bool StdioLine::Connected() const { return !eof_ && !broken_ && !HangupSignalled(); }

void StdioLine::FillInput() {
  if (!rts_ || eof_ || !throttle_.MayPoll()) return;
  ReadInput();
}

void StdioLine::ReadInput() {
  if (input_pos_ >= input_.size()) {
    input_.clear();
    input_pos_ = 0;
  }
  char chunk[kInputChunk];
  ssize_t n = ::read(in_fd_, chunk, sizeof chunk);
  if (n > 0) {
    input_.append(chunk, static_cast<std::size_t>(n));
    replies().ReceiveMayFind();
  } else if (n == 0 || (!WouldBlock(errno) && errno != EINTR)) {
    eof_ = true;  // end of input, a hung-up terminal or a reset connection
    replies().ModemMayChange();
  } else {
    throttle_.FoundNothing();
  }
}

void StdioLine::CheckHangup() {
  if (!throttle_.MayPoll()) return;
  throttle_.FoundNothing();
  pollfd fd{in_fd_, POLLIN, 0};
  if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) eof_ = true;
}

bool StdioLine::Receive(std::uint8_t& byte) {
  if (input_pos_ >= input_.size()) {
    // The common case at a port access: nothing read ahead, and the OS was polled lately.
    // The UART is told how many more receive polls the throttle would skip, so it skips
    // them itself.
    if (!rts_ || eof_) return false;
    if (throttle_.MayPoll()) ReadInput();
    if (input_pos_ >= input_.size()) {
      if (!eof_)
        replies().SkipReceivePolls(static_cast<std::uint32_t>(throttle_.TakeSkippedPolls()));
      return false;
    }
  }
  byte = static_cast<std::uint8_t>(input_[input_pos_++]);
  return true;
}

bool StdioLine::Carrier() {
  replies().ModemMayChange();
  if (!Connected()) return false;
  // Reading is how the end of input shows. While reading is paused, the OS is polled
  // instead.
  if (rts_ && input_pos_ >= input_.size())
    FillInput();
  else
    CheckHangup();
  if (!Connected()) return false;
  // While the throttle skips polls of the OS, the reply stays the same. The UART may take it
  // for that many modem status reads without a call (CTS is always up here).
  replies().SkipModemStatusReads(static_cast<std::uint32_t>(throttle_.TakeSkippedPolls()));
  return true;
}

void StdioLine::SetModemControl(bool /*dtr*/, bool rts) {
  // DTR has no meaning here: the board, not the door, ends the connection.
  rts_ = rts;
  replies().ReceiveMayFind();
  replies().ModemMayChange();
}

void StdioLine::NoteSendRoom() {
  // The window stays open past a lost carrier: Send and Flush then clear what the UART
  // stored there, so it never leaves.
  send_limit_ = SendWindowEnd(output_, kOutputBuffer, true);
}

void StdioLine::WriteOut(int wait_ms) {
  struct NoteRoom {
    StdioLine& line;
    ~NoteRoom() { line.NoteSendRoom(); }
  } note_room{*this};
  const std::size_t before = output_.Size();
  if (output_.Write(out_fd_, wait_ms) == host::FdOutput::Result::kBroken) {
    broken_ = true;  // EPIPE, ECONNRESET, EIO and the like: the caller is gone
    replies().ModemMayChange();
    return;
  }
  if (output_.Size() < before || output_.Size() < kOutputBuffer) {
    stalled_ = false;
  } else if (!stalled_) {
    stalled_ = true;
    stall_start_ = MonotonicSeconds();
  } else if (MonotonicSeconds() - stall_start_ >= stall_limit_) {
    broken_ = true;  // the peer has stopped reading: treat it as a hang-up
    replies().ModemMayChange();
    output_.Clear();
  }
}

double StdioLine::WakeWithin() const {
  if (!stalled_ || !Connected()) return host::kForever;
  return std::max(0.0, stall_start_ + stall_limit_ - MonotonicSeconds());
}

bool StdioLine::ReadyToSend() {
  if (!Connected()) return true;  // bytes to a lost carrier are dropped
  if (output_.Size() < kOutputBuffer) return true;
  WriteOut(kSendWaitMs);
  return !Connected() || output_.Size() < kOutputBuffer;
}

void StdioLine::Send(std::uint8_t byte) {
  if (!Connected()) {
    output_.Clear();
    NoteSendRoom();
    return;
  }
  output_.Append(byte);
  if (output_.Size() >= kOutputBuffer)
    WriteOut(0);
  else
    NoteSendRoom();
}

void StdioLine::Flush() {
  throttle_.Reset();
  replies().ReceiveMayFind();
  replies().ModemMayChange();
  if (!Connected()) {
    output_.Clear();
    NoteSendRoom();
    return;
  }
  WriteOut(0);
}

void StdioLine::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  const double give_up = MonotonicSeconds() + kShutdownWait;
  while (Connected() && !output_.Empty() && MonotonicSeconds() < give_up) WriteOut(kSendWaitMs);
  Restore();
}

}  // namespace lines
