// A door waiting for its caller, over a real STDIO line on a socketpair and the real clock:
// the CPU time a WaitKey uses in ten seconds of waiting, and the time from a caller's key
// to its echo by InputLine, the caller being a thread of this process.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "doorkit/door_kit.h"
#include "host/clock.h"
#include "host/door_error.h"
#include "lines/stdio_line.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"
#include "support/temp_dir.h"

namespace {

using Seconds = std::chrono::duration<double>;

// An in-process door whose COM1 is a STDIO line on one end of a socketpair; the caller
// holds the other end.
struct SocketDoor {
  SocketDoor() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    bus.AttachLine(1, std::make_unique<lines::StdioLine>(fds[0], fds[0]));
    auto& s = kit.session;
    s.ProgramName = "FIVEDRAW";
    s.ProgramTitle = "Quintadeal";
    s.caller.name = "Bench Caller";
    s.caller.ansi = true;
    s.board.name = "BENCH BBS";
    kit.com.ComOpen(1, 0, 8, 0, 19200, 3);
    kit.com.ComSetCarrierWatch(1);
    s.TimeLimitEnd = clock.Now() + 3600;
  }
  ~SocketDoor() {
    if (fds[1] >= 0) ::close(fds[1]);
  }
  int Caller() const { return fds[1]; }
  void HangUp() {
    ::close(fds[1]);
    fds[1] = -1;
  }

  testing_support::TempDir dir;  // the door's files (the error log of a hang-up) go here
  int fds[2] = {-1, -1};
  pc::TextScreen screen;
  pc::Renderer renderer;
  pc::NoKeyboard keyboard;
  host::RealClock clock;
  pc::Random random{1};
  pc::PortBus bus;
  pc::Machine machine{screen, renderer, keyboard, clock, random, bus};
  doorkit::DoorKit kit{machine};
};

double ThreadCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads from fd until the bytes received hold part.
void ReadUntil(int fd, std::string& received, const std::string& part) {
  char buffer[4096];
  while (received.find(part) == std::string::npos) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) std::abort();
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

// A prompt with no answer for ten seconds: the CPU time of the door's thread against the
// time it waited.
void BM_WaitKeyIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    SocketDoor door;
    std::thread caller([&door] {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      if (::write(door.Caller(), "k", 1) != 1) std::abort();
    });
    auto start = std::chrono::steady_clock::now();
    double cpu_start = ThreadCpuSeconds();
    const std::string key = door.kit.input.WaitKey();
    double cpu = ThreadCpuSeconds() - cpu_start;
    double wall = Seconds(std::chrono::steady_clock::now() - start).count();
    caller.join();
    if (key != "K") state.SkipWithError("the key did not arrive");
    state.counters["wait_s"] = wall;
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
  }
}
BENCHMARK(BM_WaitKeyIdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One key from the caller to its echo by InputLine, then a backspace to keep the line
// short; each iteration's time is the key's round trip.
void BM_KeyToEcho(benchmark::State& state) {
  SocketDoor door;
  std::thread door_thread([&door] {
    try {
      for (;;) door.kit.input.InputLine();
    } catch (const host::ProgramExit&) {
    }
  });
  int fd = door.Caller();
  std::string received;
  ReadUntil(fd, received, " ");  // the prompt: the line is listening
  std::vector<double> latencies;
  for (auto _ : state) {
    received.clear();
    auto start = std::chrono::steady_clock::now();
    if (::write(fd, "a", 1) != 1) std::abort();
    ReadUntil(fd, received, "a");
    double latency = Seconds(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(latency);
    latencies.push_back(latency);
    if (::write(fd, "\b", 1) != 1) std::abort();
    ReadUntil(fd, received, "\b \b");
  }
  door.HangUp();  // the lost carrier ends the door thread
  door_thread.join();
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    state.counters["median_us"] = latencies[latencies.size() / 2] * 1e6;
    state.counters["p99_us"] = latencies[latencies.size() * 99 / 100] * 1e6;
    state.counters["max_us"] = latencies.back() * 1e6;
  }
}
BENCHMARK(BM_KeyToEcho)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
