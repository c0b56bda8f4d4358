// Output of whole screens to the caller over the STDIO line (bare, and under the telnet
// filter): bytes per second and write system calls per kilobyte, and the UART's way against
// the floor of writing the same bytes straight into the line. The peer end of a socketpair
// is drained by the benchmark.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "lines/line_stack.h"
#include "lines/stdio_line.h"
#include "lines/telnet_line.h"
#include "pc/port_bus.h"

namespace {

// A game table as the door paints it: clear, bevelled boxes of CP437 frame characters in
// several colours, cursor moves, five card faces, the pay table and a prompt. About 4 KB.
std::string GameScreen() {
  std::string s = "\x1b[2J\x1b[0m";
  auto at = [&](int row, int column) {
    s += "\x1b[";
    s += std::to_string(row);
    s += ';';
    s += std::to_string(column);
    s += 'H';
  };
  s += "\x1b[1;37;44m";
  at(1, 1);
  s += std::string(80, ' ');
  at(1, 30);
  s += "Quintadeal Video Poker";
  for (int card = 0; card < 5; ++card) {
    int column = 4 + card * 15;
    s += "\x1b[0;30;47m";
    at(6, column);
    s += '\xDA';
    s.append(11, '\xC4');
    s += '\xBF';
    for (int row = 7; row <= 14; ++row) {
      at(row, column);
      s += "\xB3";
      s += card % 2 ? "\x1b[0;31;47m" : "\x1b[0;30;47m";
      s += row == 7 ? " K\x03        " : row == 14 ? "        \x03K " : "           ";
      s += "\x1b[0;30;47m\xB3";
    }
    at(15, column);
    s += '\xC0';
    s.append(11, '\xC4');
    s += '\xD9';
    at(16, column + 4);
    s += "\x1b[1;33;40mHOLD";
  }
  const char* pays[] = {"Royal Flush", "Straight Flush",  "Four of a Kind", "Full House", "Flush",
                        "Straight",    "Three of a Kind", "Two Pair",       "One Pair"};
  for (int row = 17; row <= 21; ++row) {
    at(row, 2);
    s += "\x1b[1;36;40m\xBA";
    for (int item = 0; item < 3; ++item) {
      s += "\x1b[1;32;40m ";
      s += pays[(row - 17 + item * 3) % 9];
      s += " \x1b[1;33;40m.......\x1b[1;37;40m";
      s += std::to_string(30 - row - item);
      s += "  ";
    }
    s += "\x1b[1;36;40m\xBA";
  }
  for (int row = 2; row <= 5; ++row) {
    at(row, 1);
    s += "\x1b[1;34;40m";
    s.append(80, '\xB1');
  }
  at(22, 2);
  s += "\x1b[1;37;40mYou have $ 1250.   Bet (1-100, Q quits): ";
  return s;
}

void Drain(int fd) {
  char buffer[65536];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

struct Pair {
  Pair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  }
  ~Pair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2];
};

void Report(benchmark::State& state, std::size_t screen_bytes, std::uint64_t writes) {
  const double bytes = static_cast<double>(state.iterations()) * screen_bytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["screen_bytes"] = static_cast<double>(screen_bytes);
  state.counters["writes_per_KB"] = bytes > 0 ? writes / (bytes / 1024.0) : 0;
}

// Byte by byte into the line, as the UART's transmit register hands them on, then the
// flush of the next platform wait.
void BM_ScreenIntoStdioLine(benchmark::State& state) {
  Pair pair;
  lines::StdioLine line(pair.fds[0], pair.fds[0]);
  const std::string screen = GameScreen();
  for (auto _ : state) {
    for (char c : screen) {
      while (!line.ReadyToSend()) Drain(pair.fds[1]);
      line.Send(static_cast<std::uint8_t>(c));
    }
    line.Flush();
    Drain(pair.fds[1]);
  }
  Report(state, screen.size(), line.Writes());
}
BENCHMARK(BM_ScreenIntoStdioLine);

// The same screen into the telnet filter over the STDIO line on the socket, as on a board
// that hands over its telnet socket; compare with BM_ScreenIntoStdioLine of the same run.
void BM_ScreenIntoTelnetLine(benchmark::State& state) {
  Pair pair;
  lines::TelnetLine line(std::make_unique<lines::StdioLine>(pair.fds[0], pair.fds[0]));
  auto& below = static_cast<lines::StdioLine&>(line.lower());
  const std::string screen = GameScreen();
  for (auto _ : state) {
    for (char c : screen) {
      while (!line.ReadyToSend()) Drain(pair.fds[1]);
      line.Send(static_cast<std::uint8_t>(c));
    }
    line.Flush();
    Drain(pair.fds[1]);
  }
  Report(state, screen.size(), below.Writes());
}
BENCHMARK(BM_ScreenIntoTelnetLine);

// The same screen sent the driver's way: poll LSR for THRE, write THR, through the port
// bus with the receive interrupt armed, so every access is a safe point that asks the line
// for input.
// With a UTF-8 caller, the charset filter sits between the UART and the line: compare
// with the CP437 run of the same screen.
void ScreenThroughTheUart(benchmark::State& state, lines::Charset charset) {
  Pair pair;
  pc::PortBus bus;
  auto stdio = std::make_unique<lines::StdioLine>(pair.fds[0], pair.fds[0]);
  lines::StdioLine* line = stdio.get();
  bus.AttachLine(1, lines::StackCallerLine(std::move(stdio), charset));
  bus.SetVector(12, [&bus] {
    bus.Out(0x20, 0x20);
    bus.In(0x3F8);
  });
  bus.Out(0x3FC, 0x0B);
  bus.Out(0x3F9, 0x01);
  bus.Out(0x21, bus.PicMask() & ~0x10);
  const std::string screen = GameScreen();
  for (auto _ : state) {
    for (char c : screen) {
      while ((bus.In(0x3FD) & 0x20) == 0) Drain(pair.fds[1]);
      bus.Out(0x3F8, static_cast<std::uint8_t>(c));
    }
    bus.FlushLines();
    Drain(pair.fds[1]);
  }
  Report(state, screen.size(), line->Writes());
}

void BM_ScreenThroughTheUart(benchmark::State& state) {
  ScreenThroughTheUart(state, lines::Charset::kCp437);
}
BENCHMARK(BM_ScreenThroughTheUart);

// Both of the above in turns, each screen timed on its own, so that the ratio of the UART's
// way to the floor of writing straight into the line is measured under the same load.
void BM_UartAgainstTheFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Pair floor_pair;
  lines::StdioLine floor_line(floor_pair.fds[0], floor_pair.fds[0]);
  Pair pair;
  pc::PortBus bus;
  bus.AttachLine(1, std::make_unique<lines::StdioLine>(pair.fds[0], pair.fds[0]));
  bus.SetVector(12, [&bus] {
    bus.Out(0x20, 0x20);
    bus.In(0x3F8);
  });
  bus.Out(0x3FC, 0x0B);
  bus.Out(0x3F9, 0x01);
  bus.Out(0x21, bus.PicMask() & ~0x10);
  const std::string screen = GameScreen();
  double floor_seconds = 0;
  double uart_seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (char c : screen) {
      while (!floor_line.ReadyToSend()) Drain(floor_pair.fds[1]);
      floor_line.Send(static_cast<std::uint8_t>(c));
    }
    floor_line.Flush();
    auto middle = Clock::now();
    for (char c : screen) {
      while ((bus.In(0x3FD) & 0x20) == 0) Drain(pair.fds[1]);
      bus.Out(0x3F8, static_cast<std::uint8_t>(c));
    }
    bus.FlushLines();
    auto end = Clock::now();
    floor_seconds += std::chrono::duration<double>(middle - start).count();
    uart_seconds += std::chrono::duration<double>(end - middle).count();
    Drain(floor_pair.fds[1]);
    Drain(pair.fds[1]);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_us"] = 1e6 * floor_seconds / n;
  state.counters["uart_us"] = 1e6 * uart_seconds / n;
  state.counters["ratio_to_floor"] = floor_seconds > 0 ? uart_seconds / floor_seconds : 0;
}
BENCHMARK(BM_UartAgainstTheFloor);

void BM_ScreenThroughTheUartToAUtf8Caller(benchmark::State& state) {
  ScreenThroughTheUart(state, lines::Charset::kUtf8);
}
BENCHMARK(BM_ScreenThroughTheUartToAUtf8Caller);

}  // namespace
