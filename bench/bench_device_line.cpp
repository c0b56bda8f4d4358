// A game screen sent by the COM driver through the UART, on each kind of line a caller's
// modem may be behind, side by side in one run: standard input and output (a socketpair),
// a serial device without modem lines (a pty, as COM1LINE names it), and a serial device
// with modem lines, whose carrier and CTS the line reads with TIOCMGET. No serial port is
// there to run on, so the last is the same pty with the modem status asks answered by this
// program (each still one real system call on the device, so an ask costs what it costs on
// a port; the answer is carrier and CTS up). The floors, from the same run: the screen
// written in one write, as a C program would, to a socketpair (the stdio line's floor) and
// to a pty (the device lines'): a pty's write costs the kernel far more than a socket's.
// Each figure is the median over the iterations of the CPU this thread spent sending the
// screen and handing it to the OS (the far end is drained outside the measure); ratios to
// the stdio line, with the excess in microseconds.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "lines/device_line.h"
#include "lines/stdio_line.h"
#include "pc/port_bus.h"
#include "serial/com_driver.h"

namespace {
int g_modem_fd = -1;  // the device whose modem status asks this program answers
}  // namespace

// The modem status asks on the device named above: one real ioctl on it (which a pty
// refuses), then the answer a port with its carrier and CTS up gives. Every other call is
// the system's.
extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  const long result = ::syscall(SYS_ioctl, fd, request, arg);
  if (fd >= 0 && fd == g_modem_fd) {
    if (request == TIOCMGET) {
      *static_cast<int*>(arg) = TIOCM_CAR | TIOCM_CTS | TIOCM_DSR | TIOCM_DTR | TIOCM_RTS;
      return 0;
    }
    if (request == TIOCMBIS || request == TIOCMBIC) return 0;
  }
  return static_cast<int>(result);
}

namespace {

// A game table's worth of bytes: clear, boxes of frame characters in colours, cursor moves.
std::string GameScreen() {
  std::string s = "\x1b[2J\x1b[0m";
  for (int row = 1; row <= 22; ++row) {
    s += "\x1b[" + std::to_string(row) + ";1H\x1b[1;3" + std::to_string(row % 8) + ";40m";
    s += '\xBA';
    for (int card = 0; card < 5; ++card) s += " \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
    s += '\xBA';
  }
  s += "\x1b[23;2H\x1b[1;37;40mYou have $ 1250.   Bet (1-100, Q quits): ";
  return s;
}

double ThreadCpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Drain(int fd) {
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || ::read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

struct Pty {
  Pty() {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  int master = -1, slave = -1;
};

struct SocketPair {
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  }
  ~SocketPair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2];
};

// COM1 opened as the door kit opens it over a line; far: the end the caller reads.
struct Port {
  Port(std::unique_ptr<lines::Line> line, int far_end) : far(far_end) {
    bus.AttachLine(1, std::move(line));
    com.ComOpen(1, 0, 8, 0, 38400, 3);
    bus.FlushLines();
    Drain(far);
  }
  ~Port() { bus.ShutdownLines(); }
  // The CPU of sending the screen and handing it to the OS.
  double Send(const std::string& screen) {
    const double start = ThreadCpu();
    com.ComSendString(screen);
    bus.FlushLines();
    const double spent = ThreadCpu() - start;
    for (int i = 0; i < 3; ++i) {  // what the OS did not take at once, outside the measure
      Drain(far);
      bus.FlushLines();
    }
    Drain(far);
    return spent;
  }
  pc::PortBus bus;
  serial::ComDriver com{bus};
  int far;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size() / 2;
  return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}

void BM_ScreenOnEachLine(benchmark::State& state) {
  const std::string screen = GameScreen();
  SocketPair pair, floor_pair;
  Port stdio(std::make_unique<lines::StdioLine>(pair.fds[0], pair.fds[0]), pair.fds[1]);
  Pty device_pty, modem_pty, floor_pty;
  Port device(std::make_unique<lines::DeviceLine>(::ttyname(device_pty.slave)), device_pty.master);
  // The line opens the device itself: its descriptor is the one the next open returns.
  const int next_fd = ::dup(0);
  ::close(next_fd);
  g_modem_fd = next_fd;
  auto modem_line = std::make_unique<lines::DeviceLine>(::ttyname(modem_pty.slave));
  if (!modem_line->HasModemLines()) {
    state.SkipWithError("the modem status asks were not answered");
    return;
  }
  Port modem(std::move(modem_line), modem_pty.master);
  auto write_floor = [&](int fd, int far) {
    const double start = ThreadCpu();
    for (std::size_t done = 0; done < screen.size();) {
      const ssize_t n = ::write(fd, screen.data() + done, screen.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    const double spent = ThreadCpu() - start;
    Drain(far);
    return spent;
  };
  std::vector<double> floor, socket_floor, on_stdio, on_device, on_modem;
  for (auto _ : state) {
    socket_floor.push_back(write_floor(floor_pair.fds[0], floor_pair.fds[1]));
    floor.push_back(write_floor(floor_pty.slave, floor_pty.master));
    on_stdio.push_back(stdio.Send(screen));
    on_device.push_back(device.Send(screen));
    on_modem.push_back(modem.Send(screen));
  }
  g_modem_fd = -1;
  const double f = Median(floor), sf = Median(socket_floor), s = Median(on_stdio),
               d = Median(on_device), m = Median(on_modem);
  state.counters["screen_bytes"] = static_cast<double>(screen.size());
  state.counters["socket_floor_us"] = 1e6 * sf;
  state.counters["pty_floor_us"] = 1e6 * f;
  state.counters["stdio_us"] = 1e6 * s;
  state.counters["device_us"] = 1e6 * d;
  state.counters["modem_us"] = 1e6 * m;
  state.counters["stdio_to_floor"] = s / sf;
  state.counters["stdio_over_floor_us"] = 1e6 * (s - sf);
  state.counters["device_to_floor"] = d / f;
  state.counters["device_over_floor_us"] = 1e6 * (d - f);
  state.counters["modem_over_floor_us"] = 1e6 * (m - f);
  state.counters["device_to_stdio"] = d / s;
  state.counters["device_over_stdio_us"] = 1e6 * (d - s);
  state.counters["modem_to_stdio"] = m / s;
  state.counters["modem_over_stdio_us"] = 1e6 * (m - s);
}
BENCHMARK(BM_ScreenOnEachLine)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
