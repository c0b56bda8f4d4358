// The real door as a child process, driven through a socketpair as a caller drives it, each
// figure beside a floor measured in the same run:
// - wake-ups over a real minute of a door idle at the main menu (its voluntary context
//   switches), beside a process that sleeps the same minute in one wait;
// - wake-ups over half a real minute of a door whose output the caller holds with XOFF,
//   beside the same kind of sleeper;
// - the CPU of a whole 20-hand call, beside a bare program that writes the same bytes to
//   the same kind of socket in as many writes as the call had steps;
// - exec to the first byte on the caller's line, beside a hello-world program.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door_process.h"
#include "node.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds of every child reaped so far: user, system, or both.
double ChildrenCpuSeconds(bool user = true, bool system = true) {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return (user ? seconds(usage.ru_utime) : 0) + (system ? seconds(usage.ru_stime) : 0);
}

// Voluntary context switches of a process so far: each is a sleep that ended.
long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// The wake-ups of a process over a real span of seconds, beside the floor: a process that
// sleeps the same span in one wait.
std::pair<long, long> WakeUpsOver(pid_t pid, int seconds) {
  pid_t sleeper = ::fork();
  if (sleeper == 0) {
    ::poll(nullptr, 0, -1);
    ::_exit(0);
  }
  const long before = VoluntarySwitches(pid);
  const long floor_before = VoluntarySwitches(sleeper);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long wakeups = VoluntarySwitches(pid) - before;
  const long floor_wakeups = VoluntarySwitches(sleeper) - floor_before;
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
  return {wakeups, floor_wakeups};
}

// Waits until the caller has received text somewhere after byte from.
bool WaitAfter(e2e::DoorProcess& door, std::size_t from, const std::string& text) {
  return door.WaitUntil([&] { return door.caller_bytes.find(text, from) != std::string::npos; },
                        20);
}

bool ToMenu(e2e::DoorProcess& door) {
  if (!door.WaitForCaller("*****", 20)) return false;
  std::size_t from = door.caller_bytes.size();
  door.Type(" ");
  return WaitAfter(door, from, "Choice -=>");
}

void BM_IdleAtMenuWakeUpsPerMinute(benchmark::State& state) {
  for (auto _ : state) {
    e2e::Node node;
    e2e::DoorOptions options;
    options.args = {node.DoorSys("Idle Caller", 60, true)};
    e2e::DoorProcess door(node.path(), options);
    door.Start();
    if (!ToMenu(door)) {
      state.SkipWithError("the menu did not come");
      return;
    }
    door.Pump(0.5);

    const auto [door_wakeups, floor_wakeups] = WakeUpsOver(door.pid(), 60);
    if (!door.Running()) state.SkipWithError("the door ended while idle");
    state.counters["door_wakeups"] = static_cast<double>(door_wakeups);
    state.counters["floor_wakeups"] = static_cast<double>(floor_wakeups);
  }
}
BENCHMARK(BM_IdleAtMenuWakeUpsPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The caller sends XOFF at the menu and then a key, whose echo and screen the door may not
// send: the door waits for the XON (or the held idle limit, three minutes away).
void BM_HeldByXoffWakeUps(benchmark::State& state) {
  constexpr int kSeconds = 30;
  for (auto _ : state) {
    e2e::Node node;
    e2e::DoorOptions options;
    options.args = {node.DoorSys("Held Caller", 60, true)};
    e2e::DoorProcess door(node.path(), options);
    door.Start();
    if (!ToMenu(door)) {
      state.SkipWithError("the menu did not come");
      return;
    }
    door.Pump(0.5);
    door.Send("\x13", 5);  // XOFF, and no XON
    door.Pump(0.3);
    std::size_t before_key = door.caller_bytes.size();
    door.Type("B");
    door.Pump(0.5);

    const auto [door_wakeups, floor_wakeups] = WakeUpsOver(door.pid(), kSeconds);
    door.Pump(0.1);
    if (!door.Running()) state.SkipWithError("the door ended while held");
    if (door.caller_bytes.size() > before_key + 1)
      state.SkipWithError("the door's output was not held");
    state.counters["door_wakeups"] = static_cast<double>(door_wakeups);
    state.counters["floor_wakeups"] = static_cast<double>(floor_wakeups);
    state.counters["seconds"] = kSeconds;
  }
}
BENCHMARK(BM_HeldByXoffWakeUps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Plays a call of hands hands (bet 1, hold two cards, draw, stay) and quits. Returns the
// offsets in caller_bytes where each step's output ended.
bool PlayCall(e2e::DoorProcess& door, int hands, std::vector<std::size_t>& cuts) {
  auto step = [&](const std::string& keys, const std::string& until) {
    std::size_t from = door.caller_bytes.size();
    door.Type(keys);
    bool ok = WaitAfter(door, from, until);
    door.PumpUntilQuiet(0.05, 2);
    cuts.push_back(door.caller_bytes.size());
    return ok;
  };
  if (!door.WaitForCaller("*****", 20)) return false;
  cuts.push_back(door.caller_bytes.size());
  if (!step(" ", "Choice -=>")) return false;
  if (!step("B", "Press Any Key")) return false;
  if (!step("x", "Insert your bet")) return false;
  for (int hand = 0; hand < hands; ++hand) {
    if (!step("1\r", "Time Left -=>")) return false;
    if (!step("1", "Time Left -=>")) return false;
    if (!step("3", "Time Left -=>")) return false;
    if (!step("D", "Time Left -=>")) return false;
    if (!step("S", "Insert your bet")) return false;
  }
  if (!step("Q", "<y/N>?")) return false;
  if (!step("N", "Please wait for the BBS to reload")) return false;
  return door.WaitExit(10) == 0;
}

// CPU of the bare floor program writing bytes to a socket in the given pieces, the parent
// draining it.
double FloorWriteCpu(const std::string& folder, const std::string& bytes,
                     const std::vector<std::size_t>& cuts) {
  const std::string file = folder + "/call.bytes";
  e2e::WriteFile(file, bytes);
  std::vector<std::string> args = {FLOOR_WRITE, file};
  for (std::size_t cut : cuts) args.push_back(std::to_string(cut));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  double before = ChildrenCpuSeconds();
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pair[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pair[1]);
  char buffer[65536];
  while (::read(pair[0], buffer, sizeof buffer) > 0) {
  }
  ::close(pair[0]);
  ::waitpid(child, nullptr, 0);
  return ChildrenCpuSeconds() - before;
}

void BM_TwentyHandCallCpu(benchmark::State& state) {
  double door_cpu = 0;
  double door_system = 0;
  double floor_cpu = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    e2e::Node node;
    e2e::DoorOptions options;
    options.args = {node.DoorSys("Busy Caller", 60, true)};
    double before = ChildrenCpuSeconds();
    double system_before = ChildrenCpuSeconds(false, true);
    std::vector<std::size_t> cuts;
    {
      e2e::DoorProcess door(node.path(), options);
      door.Start();
      if (!PlayCall(door, 20, cuts)) {
        state.SkipWithError("the call did not go through");
        return;
      }
      door_cpu += ChildrenCpuSeconds() - before;
      door_system += ChildrenCpuSeconds(false, true) - system_before;
      bytes += door.caller_bytes.size();
      floor_cpu += FloorWriteCpu(node.path(), door.caller_bytes, cuts);
    }
  }
  const double calls = static_cast<double>(state.iterations());
  state.counters["bytes_per_call"] = static_cast<double>(bytes) / calls;
  state.counters["door_cpu_ms"] = 1000 * door_cpu / calls;
  state.counters["door_system_ms"] = 1000 * door_system / calls;
  state.counters["floor_cpu_ms"] = 1000 * floor_cpu / calls;
  state.counters["ratio_to_floor"] = floor_cpu > 0 ? door_cpu / floor_cpu : 0;
}
BENCHMARK(BM_TwentyHandCallCpu)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

// Seconds from fork to the first byte the program writes on its standard output (a
// socket), run in folder; the program is then ended.
double ExecToFirstByte(const std::vector<std::string>& args, const std::string& folder) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = Clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pair[1], 0);
    ::dup2(pair[1], 1);
    if (::chdir(folder.c_str()) != 0) ::_exit(120);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pair[1]);
  pollfd fd{pair[0], POLLIN, 0};
  ::poll(&fd, 1, 10000);
  double seconds = SecondsSince(start);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(pair[0]);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ExecToFirstByte(benchmark::State& state) {
  e2e::Node node;
  const std::string drop = node.DoorSys("Quick Caller", 60, true);
  std::vector<double> door;
  std::vector<double> hello;
  for (auto _ : state) {
    hello.push_back(ExecToFirstByte({FLOOR_HELLO}, node.path()));
    door.push_back(ExecToFirstByte({FIVEDRAW_BINARY, drop}, node.path()));
  }
  state.counters["door_us"] = Median(door) * 1e6;
  state.counters["hello_us"] = Median(hello) * 1e6;
  state.counters["ratio_to_floor"] = Median(door) / Median(hello);
}
BENCHMARK(BM_ExecToFirstByte)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
