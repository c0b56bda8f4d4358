#include "lines/device_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <iterator>

#include "host/door_error.h"
#include "host/files.h"
#include "lines/send_window.h"
#include "lines/stdio_line.h"

namespace lines {
namespace {

struct Rate {
  long baud;
  speed_t speed;
};

constexpr Rate kRates[] = {{300, B300},     {600, B600},     {1200, B1200},    {1800, B1800},
                           {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
                           {38400, B38400}, {57600, B57600}, {115200, B115200}};

std::size_t RateIndex(std::uint16_t divisor) {
  const double wanted = 115200.0 / (divisor == 0 ? 65536.0 : divisor);
  std::size_t best = 0;
  for (std::size_t i = 1; i < std::size(kRates); ++i) {
    // Nearest by ratio: 23040 baud is nearer 19200 than 38400.
    if (std::fabs(std::log(wanted / kRates[i].baud)) <
        std::fabs(std::log(wanted / kRates[best].baud))) {
      best = i;
    }
  }
  return best;
}

bool DeviceGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

}  // namespace

long BaudForDivisor(std::uint16_t divisor) { return kRates[RateIndex(divisor)].baud; }

void ApplyLineSettings(termios& t, std::uint16_t divisor, std::uint8_t lcr) {
  const speed_t speed = kRates[RateIndex(divisor)].speed;
  ::cfsetospeed(&t, speed);
  ::cfsetispeed(&t, speed);
  static constexpr std::array<tcflag_t, 4> kSizes = {CS5, CS6, CS7, CS8};
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
#ifdef CMSPAR
  t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  t.c_cflag |= kSizes[lcr & 0x03];
  if (lcr & 0x04) t.c_cflag |= CSTOPB;
  if (lcr & 0x08) {
    const bool even = lcr & 0x10;
    const bool stick = lcr & 0x20;
    if (!stick) {
      t.c_cflag |= PARENB | (even ? 0 : PARODD);
    } else {
#ifdef CMSPAR
      // Stick parity: mark is odd + stick, space is even + stick.
      t.c_cflag |= PARENB | CMSPAR | (even ? 0 : PARODD);
#endif
      // Without CMSPAR mark and space parity are sent as no parity.
    }
  }
}

DeviceLine::DeviceLine(const std::string& path) : path_(path) {
  replies().SendInto(output_.TailSlot(), &send_limit_);
  const std::string resolved = host::ResolvePath(path);
  fd_ = ::open(resolved.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw host::FileErrorFromErrno("opening", path);
  if (const Setup setup = MakeRaw(); setup != Setup::kDone) {
    host::DoorError error = setup == Setup::kNoTerminal
                                ? host::DoorError(host::kDeviceUnavailable, "opening", path,
                                                  path + " is not a serial device")
                                : host::FileErrorFromErrno("setting up", path);
    ::close(fd_);
    fd_ = -1;
    throw error;
  }
}

DeviceLine::DeviceLine(Inherited device)
    : path_("descriptor " + std::to_string(device.fd)), fd_(device.fd), owned_(false) {
  replies().SendInto(output_.TailSlot(), &send_limit_);
  // The descriptor's flags are shared with the board: they are given back at the end.
  saved_flags_ = ::fcntl(fd_, F_GETFL);
  if (saved_flags_ < 0 || ::fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK) != 0 ||
      MakeRaw() != Setup::kDone) {
    if (saved_flags_ >= 0) ::fcntl(fd_, F_SETFL, saved_flags_);
    fd_ = -1;
    throw host::DoorError(host::kDeviceUnavailable, 0, path_ + " is not a serial device");
  }
}

DeviceLine::Setup DeviceLine::MakeRaw() {
  if (::tcgetattr(fd_, &saved_) != 0) return Setup::kNoTerminal;
  termios raw = saved_;
  ::cfmakeraw(&raw);
  // The door watches DCD and does its own flow control, so the kernel does neither.
  raw.c_cflag |= CLOCAL | CREAD;
  raw.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // VMIN 1: a non-blocking read with nothing waiting fails with EAGAIN; with VMIN 0 it
  // would return 0, which cannot be told from a hang-up.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_, TCSANOW, &raw) != 0) return Setup::kFailed;
  int bits = 0;
  modem_lines_ = ::ioctl(fd_, TIOCMGET, &bits) == 0;
  saved_modem_bits_ = modem_lines_ ? bits : TIOCM_DTR | TIOCM_RTS;
  NoteSendRoom();
  return Setup::kDone;
}

void DeviceLine::NoteSendRoom() {
  // A lost device has no window: each byte goes to Send, which drops it.
  send_limit_ = SendWindowEnd(output_, kOutputBuffer, Open());
}

DeviceLine::~DeviceLine() { Shutdown(); }

void DeviceLine::FillInput() {
  if (!Open() || !rts_ || !input_throttle_.MayPoll()) return;
  char chunk[kInputChunk];
  ssize_t n = ::read(fd_, chunk, sizeof chunk);
  if (n > 0) {
    input_.assign(chunk, static_cast<std::size_t>(n));
    input_pos_ = 0;
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    LostDevice();  // a hung-up pty reads as end of file or EIO
  } else {
    input_throttle_.FoundNothing();
  }
}

bool DeviceLine::Receive(std::uint8_t& byte) {
  if (input_pos_ >= input_.size()) FillInput();
  if (input_pos_ >= input_.size()) {
    // Nothing read ahead, and the OS was polled lately. The UART is told how many more
    // receive polls the throttle would skip, so it skips them itself.
    if (Open() && rts_)
      replies().SkipReceivePolls(static_cast<std::uint32_t>(input_throttle_.TakeSkippedPolls()));
    return false;
  }
  byte = static_cast<std::uint8_t>(input_[input_pos_++]);
  return true;
}

void DeviceLine::WriteOut(int wait_ms) {
  if (!Open()) {
    output_.Clear();
    NoteSendRoom();
    return;
  }
  if (output_.Write(fd_, wait_ms) == host::FdOutput::Result::kBroken) {
    LostDevice();
    return;
  }
  NoteSendRoom();
}

bool DeviceLine::ReadyToSend() {
  if (!Open()) return true;  // bytes to a lost line are dropped
  if (output_.Size() < kOutputBuffer) return true;
  WriteOut(kSendWaitMs);
  return !Open() || output_.Size() < kOutputBuffer;
}

void DeviceLine::Send(std::uint8_t byte) {
  if (!Open() || output_.Size() >= kOutputLimit) return;
  output_.Append(byte);
  if (output_.Size() >= kOutputBuffer)
    WriteOut(0);
  else
    NoteSendRoom();
}

void DeviceLine::Flush() {
  WriteOut(0);
  input_throttle_.Reset();
  status_throttle_.Reset();
  replies().ReceiveMayFind();
  replies().ModemMayChange();
}

bool DeviceLine::ReadModemStatus() {
  if (!status_throttle_.MayPoll()) return status_ok_;
  status_throttle_.FoundNothing();
  status_ok_ = ::ioctl(fd_, TIOCMGET, &status_bits_) == 0;
  if (!status_ok_ && DeviceGone(errno)) LostDevice();
  return status_ok_;
}

void DeviceLine::NoteModemStatusReads() {
  constexpr int kUp = TIOCM_CAR | TIOCM_CTS;
  if (!Open() || HangupSignalled()) return;
  if (modem_lines_ && (!status_ok_ || (status_bits_ & kUp) != kUp)) return;
  replies().SkipModemStatusReads(static_cast<std::uint32_t>(status_throttle_.TakeSkippedPolls()));
}

bool DeviceLine::Carrier() {
  replies().ModemMayChange();
  if (!Open() || HangupSignalled()) return false;
  bool carrier = true;
  if (modem_lines_) {
    carrier = ReadModemStatus() && (status_bits_ & TIOCM_CAR) != 0;
  } else if (status_throttle_.MayPoll()) {
    status_throttle_.FoundNothing();
    pollfd p{fd_, 0, 0};  // POLLHUP and POLLERR are reported without being asked for
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) LostDevice();
  }
  carrier = carrier && Open();
  if (carrier) NoteModemStatusReads();
  return carrier;
}

bool DeviceLine::ClearToSend() {
  if (!modem_lines_) return true;
  if (!Open()) return false;
  return ReadModemStatus() && (status_bits_ & TIOCM_CTS) != 0;
}

void DeviceLine::SetModemControl(bool dtr, bool rts) {
  rts_ = rts;  // with RTS low no more bytes are taken from the OS
  replies().ReceiveMayFind();
  replies().ModemMayChange();
  // The board's device keeps DTR as the board set it: dropping it would hang up the
  // board's modem; ending the call is the board's business.
  if (!owned_) dtr = (saved_modem_bits_ & TIOCM_DTR) != 0;
  if (!Open() || (modem_set_ && dtr == dtr_ && rts == rts_set_)) return;
  // A pty has no modem lines: its errors are ignored.
  int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  if (on != 0) ::ioctl(fd_, TIOCMBIS, &on);
  if (off != 0) ::ioctl(fd_, TIOCMBIC, &off);
  modem_set_ = true;
  dtr_ = dtr;
  rts_set_ = rts;
}

void DeviceLine::SetLineControl(std::uint16_t divisor, std::uint8_t lcr) {
  lcr &= 0x3F;  // DLAB and break are not line settings
  if (!Open() || (line_set_ && divisor == divisor_ && lcr == lcr_)) return;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return;
  WriteOut(0);  // what was sent under the old settings goes first
  ApplyLineSettings(t, divisor, lcr);
  // A device that refuses a setting keeps its old one; the line goes on either way.
  ::tcsetattr(fd_, TCSANOW, &t);
  line_set_ = true;
  divisor_ = divisor;
  lcr_ = lcr;
}

void DeviceLine::Shutdown() {
  if (fd_ < 0) return;
  using Clock = std::chrono::steady_clock;
  const auto give_up = Clock::now() + std::chrono::milliseconds(kShutdownWaitMs);
  while (Open() && !output_.Empty() && Clock::now() < give_up) WriteOut(kSendWaitMs);
  output_.Clear();
  ::tcsetattr(fd_, TCSANOW, &saved_);
  if (owned_) {
    ::close(fd_);
  } else {
    if (modem_lines_) {
      int rts = TIOCM_RTS;
      ::ioctl(fd_, (saved_modem_bits_ & TIOCM_RTS) != 0 ? TIOCMBIS : TIOCMBIC, &rts);
    }
    if (saved_flags_ >= 0) ::fcntl(fd_, F_SETFL, saved_flags_);
  }
  fd_ = -1;
  NoteSendRoom();  // nothing more is sent: the window closes with the device
}

}  // namespace lines
