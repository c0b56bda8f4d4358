// `fivedraw --watch` as a child process attached to a headless call at the main menu (the
// door and the watcher each on their own pty or socket, driven as the end-to-end tests do),
// each figure beside a floor measured in the same run:
// - the watcher's wake-ups over a real minute of an idle call (its voluntary context
//   switches), beside a process that sleeps the same minute in one wait;
// - the time from a key typed at the watcher's terminal to the door's answer on the caller's
//   line, beside the same key typed by the caller.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door_process.h"
#include "node.h"
#include "watcher_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Voluntary context switches of a process so far: each is a sleep that ended.
long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// The wake-ups of a process over a real span of seconds, beside the floor: a process that
// sleeps the same span in one wait. The door's side is read meanwhile, as a caller would.
std::pair<long, long> WakeUpsOver(pid_t pid, int seconds, e2e::DoorProcess& door) {
  pid_t sleeper = ::fork();
  if (sleeper == 0) {
    ::poll(nullptr, 0, -1);
    ::_exit(0);
  }
  const long before = VoluntarySwitches(pid);
  const long floor_before = VoluntarySwitches(sleeper);
  door.Pump(seconds);
  const long wakeups = VoluntarySwitches(pid) - before;
  const long floor_wakeups = VoluntarySwitches(sleeper) - floor_before;
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
  return {wakeups, floor_wakeups};
}

bool ToMenu(e2e::DoorProcess& door) {
  if (!door.WaitForCaller("*****", 20)) return false;
  door.Type(" ");
  return door.WaitForCaller("Choice -=>", 20);
}

// A headless call at the main menu with a watcher attached that types.
struct WatchedCall {
  WatchedCall() : door(node.path(), Options(node)) {}
  static e2e::DoorOptions Options(e2e::Node& node) {
    e2e::DoorOptions options;
    options.args = {node.DoorSys("Watched Caller", 60, true)};
    return options;
  }
  bool Attach() {
    door.Start();
    if (!ToMenu(door)) return false;
    watcher = std::make_unique<e2e::WatcherProcess>(node.path());
    if (!watcher->WaitFor("your keys are the door's keyboard")) return false;
    door.Pump(0.5);
    watcher->Pump(0.5);
    return true;
  }
  e2e::Node node;
  e2e::DoorProcess door;
  std::unique_ptr<e2e::WatcherProcess> watcher;
};

void BM_IdleWatcherWakeUpsPerMinute(benchmark::State& state) {
  for (auto _ : state) {
    WatchedCall call;
    if (!call.Attach()) {
      state.SkipWithError("the watcher did not attach");
      return;
    }
    const auto [watcher_wakeups, floor_wakeups] = WakeUpsOver(call.watcher->pid(), 60, call.door);
    if (call.watcher->WaitExit(0) != -1) state.SkipWithError("the watcher ended while idle");
    state.counters["watcher_wakeups"] = static_cast<double>(watcher_wakeups);
    state.counters["floor_wakeups"] = static_cast<double>(floor_wakeups);
  }
}
BENCHMARK(BM_IdleWatcherWakeUpsPerMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Seconds from typing S until the caller has the top scores, then back to the menu.
double ScoresAfterKey(e2e::DoorProcess& door, const std::function<void()>& type) {
  const std::size_t from = door.caller_bytes.size();
  const auto start = Clock::now();
  type();
  door.WaitUntil(
      [&] { return door.caller_bytes.find("Best Score This Year", from) != std::string::npos; },
      10);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  door.Type("\r");
  door.WaitForCaller("Choice -=>", 10);
  door.PumpUntilQuiet(0.2, 2);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_WatcherKeyToDoor(benchmark::State& state) {
  WatchedCall call;
  if (!call.Attach()) {
    state.SkipWithError("the watcher did not attach");
    return;
  }
  std::vector<double> watcher;
  std::vector<double> caller;
  for (auto _ : state) {
    // A pause first, so that both sides are asleep when the key comes.
    call.door.Pump(0.3);
    watcher.push_back(ScoresAfterKey(call.door, [&] { call.watcher->Press("S"); }));
    call.watcher->Pump(0.2);
    call.door.Pump(0.3);
    caller.push_back(ScoresAfterKey(call.door, [&] { call.door.Send("S", 5); }));
    call.watcher->Pump(0.2);
  }
  state.counters["watcher_key_ms"] = Median(watcher) * 1e3;
  state.counters["caller_key_ms"] = Median(caller) * 1e3;
  state.counters["ratio_to_floor"] = Median(watcher) / Median(caller);
}
BENCHMARK(BM_WatcherKeyToDoor)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
