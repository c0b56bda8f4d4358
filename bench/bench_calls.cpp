// A whole 20-hand call of the real door on each kind of caller's line, played by the
// end-to-end tests' caller one key at a time, each figure beside its floors from the same
// run, driven like for like:
// - the line stacks: standard input and output (a socketpair, as most boards hand it),
//   a telnet socket the board hands over (DOOR32.SYS), a UTF-8 caller on standard input
//   and output, and a serial device (a pty named by COM1LINE); the door's CPU on each beside the
//   same call on standard input and output, its readings of the clock per byte sent and its
//   flushes of files to disk (counted by a preloaded library in a run of its own: the CPU
//   figures come from runs without it);
// - the floors, C programs fed the call's recorded bytes on the same kind of descriptor as
//   the door's caller (a socketpair, or a pty for the serial device): one that writes them in
//   the door's own writes (floor_write), and the interactive floor, which waits in poll and
//   takes one byte in one read for each of the caller's keys and then writes the door's next
//   bytes in the door's own writes (floor_interactive);
// - each pair played two ways, the door and its floor alike: paced (the keys of a step one
//   after the other, then, once the answer is in, a quiet spell of 50 ms before the next
//   step, as a person types) and back to back (each key the moment the answer before it is
//   in). Each ratio comes with the door's excess over its floor in milliseconds of CPU;
// - for the door and the interactive floor: page faults and context switches, voluntary
//   (each a sleep that ended) and involuntary.
// Every figure is the median of BENCH_CALLS_RUNS interleaved runs (5 unless set): each run
// plays every kind of call and its floors in turn, so that load on the machine falls on all
// of them alike.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door_process.h"
#include "node.h"

namespace {

constexpr int kHands = 20;

// The hands of a call: 20, or BENCH_CALLS_HANDS (0 gives a call's fixed cost alone: start,
// menu, table, quit).
int Hands() {
  const char* hands = std::getenv("BENCH_CALLS_HANDS");
  return hands != nullptr && *hands != '\0' ? std::atoi(hands) : kHands;
}
constexpr const char* kCaller = "Busy Caller";

// The interleaved runs each figure is the median of: 5, or BENCH_CALLS_RUNS.
int Runs() {
  const char* runs = std::getenv("BENCH_CALLS_RUNS");
  return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 5;
}

// What a finished child cost: CPU seconds, page faults, context switches.
struct Cost {
  double cpu = 0;
  double system = 0;  // the kernel's part of cpu (apportioned by the kernel from its ticks)
  double faults = 0;
  double voluntary = 0;
  double involuntary = 0;

  Cost& operator+=(const Cost& other) {
    cpu += other.cpu;
    system += other.system;
    faults += other.faults;
    voluntary += other.voluntary;
    involuntary += other.involuntary;
    return *this;
  }
};

// Everything every child reaped so far has cost.
Cost ChildrenSoFar() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_stime),
          static_cast<double>(usage.ru_minflt + usage.ru_majflt),
          static_cast<double>(usage.ru_nvcsw), static_cast<double>(usage.ru_nivcsw)};
}

Cost Since(const Cost& before) {
  const Cost now = ChildrenSoFar();
  return {now.cpu - before.cpu, now.system - before.system, now.faults - before.faults,
          now.voluntary - before.voluntary, now.involuntary - before.involuntary};
}

enum class Kind { kStdio, kTelnet, kUtf8, kDevice };

// The caller's pause after an answer has come in whole, before the next step's first key.
constexpr double kSilenceSeconds = 0.05;

// One recorded call: the bytes the caller received, where the door's answer to each key
// ended (the first entry: what came before the first key), whether the caller then waited
// for a quiet spell before its next key, the door's writes to the caller, its readings of the
// clock, and what it cost.
struct Call {
  std::string bytes;
  std::vector<std::size_t> key_ends;
  std::vector<bool> paused;
  std::vector<std::size_t> writes;
  double clock_readings = 0;
  double syncs = 0;  // fsync and fdatasync
  Cost cost;
};

bool WaitAfter(e2e::DoorProcess& door, std::size_t from, const std::string& text) {
  return door.WaitUntil([&] { return door.caller_bytes.find(text, from) != std::string::npos; },
                        20);
}

// How a caller types: each key the moment the answer before it is in (back to back), or as
// a person does (paced: after each step's answer, a quiet spell before the next key). A
// process that sleeps between keys wakes each time with cold caches, at a cost of its own:
// so door and floor are always compared typed the same way.
enum class Keys { kNone, kBackToBack, kPaced };

// Plays the call (bet 1, hold two cards, draw, stay, hands times; then quit), one key at a
// time, noting where the door's answer to each key ended. The keys of one step are typed one
// after the other; after a step the caller waits for its answer (its last words) and, paced,
// then a quiet spell; back to back it types the next key at once.
bool PlayCall(e2e::DoorProcess& door, Call& call, Keys keys_typed) {
  const bool paced = keys_typed == Keys::kPaced;
  auto settle = [&] {
    if (paced) door.PumpUntilQuiet(kSilenceSeconds, 2);
  };
  auto answered = [&](bool paused) {
    call.key_ends.push_back(door.caller_bytes.size());
    call.paused.push_back(paused);
  };
  auto step = [&](const std::string& keys, const std::string& until) {
    const std::size_t from = door.caller_bytes.size();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      door.Type(keys.substr(i, 1));
      if (i + 1 < keys.size()) answered(false);
    }
    const bool ok = WaitAfter(door, from, until);
    settle();
    answered(true);
    return ok;
  };
  if (!door.WaitForCaller("*****", 20)) return false;
  door.PumpUntilQuiet(kSilenceSeconds, 2);  // the title screen comes in pieces
  answered(true);
  if (!step(" ", "Choice -=>") || !step("B", "Press Any Key") || !step("x", "Insert your bet"))
    return false;
  for (int hand = 0; hand < Hands(); ++hand) {
    if (!step("1\r", "Time Left -=>") || !step("1", "Time Left -=>") ||
        !step("3", "Time Left -=>") || !step("D", "Time Left -=>") || !step("S", "Insert your bet"))
      return false;
  }
  if (!step("Q", "<y/N>?") || !step("N", "Please wait for the BBS to reload")) return false;
  return door.WaitExit(10) == 0;
}

// The door's readings of the clock, its flushes to disk and its writes, as the preloaded library
// reported them.
void ReadTrace(const std::string& path, Call& call) {
  std::ifstream in(path);
  std::string word;
  while (in >> word) {
    if (word == "clock_readings") {
      in >> call.clock_readings;
    } else if (word == "syncs") {
      in >> call.syncs;
    } else if (word == "writes") {
      std::string rest;
      std::getline(in, rest);
      std::istringstream sizes(rest);
      for (std::size_t n; sizes >> n;) call.writes.push_back(n);
    }
  }
}

std::string Door32(const std::string& folder, int handle) {
  const std::string lines[] = {
      "2", std::to_string(handle), "38400", "Test Board 1.0", "1", kCaller, "bc", "100", "60", "1",
      "1"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  e2e::WriteFile(folder + "/door32.sys", text);
  return folder + "/door32.sys";
}

// Plays one call, typed as keys says. Traced: the door runs with the preloaded library,
// which reports its readings of the clock and its writes. The library itself costs CPU (it
// loads the C++ runtime and stands between the door and each write and reading of the
// clock), so the cost of a call is taken from an untraced run of the same call.
bool RecordCall(Kind kind, Call& call, bool traced, Keys keys) {
  e2e::NodeSetup setup;
  if (kind == Kind::kUtf8) setup.charset = "UTF8";
  e2e::Node node(setup);
  e2e::DoorOptions options;
  int traced_fd = 1;
  if (kind == Kind::kTelnet) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    ::fcntl(pair[1], F_SETFD, FD_CLOEXEC);
    options.inherited_fd = pair[0];
    options.caller_end = pair[1];
    traced_fd = pair[0];
    options.args = {Door32(node.path(), pair[0])};
  } else {
    options.args = {node.DoorSys(kCaller, 60, true)};
  }
  if (kind == Kind::kUtf8) options.caller_terminal = e2e::VtermScreen::Input::kUtf8;
  options.caller_on_device = kind == Kind::kDevice;
  const std::string trace = node.File("call.trace");
  const Cost before = ChildrenSoFar();
  {
    e2e::DoorProcess door(node.path(), options);
    if (kind == Kind::kDevice) {
      setup.com1_line = door.DevicePath();
      node.WriteConfig(setup);
    }
    if (traced) {
      ::setenv("LD_PRELOAD", CALL_TRACE_LIBRARY, 1);
      ::setenv("CALL_TRACE_FILE", trace.c_str(), 1);
      ::setenv("CALL_TRACE_FD", kind == Kind::kDevice ? "tty" : std::to_string(traced_fd).c_str(),
               1);
    }
    door.Start();
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("CALL_TRACE_FILE");
    ::unsetenv("CALL_TRACE_FD");
    if (!PlayCall(door, call, keys)) return false;
    call.bytes = door.caller_bytes;
  }
  call.cost = Since(before);
  if (traced) ReadTrace(trace, call);
  return true;
}

// Runs a floor program with the caller's end of the kind's descriptor as its standard input
// and output (a socketpair, or the slave of a pty in raw mode for the serial device); the
// parent plays the caller: before each key it reads until the floor has written what the door
// wrote up to that key's answer, then types as keys says (kNone: no keys, the write floor).
// Returns what the floor cost.
Cost RunFloor(const std::vector<std::string>& args, const Call& call, Keys keys, Kind kind) {
  int pair[2];
  if (kind == Kind::kDevice) {
    if (::openpty(&pair[0], &pair[1], nullptr, nullptr, nullptr) != 0) std::abort();
    for (int fd : pair) {
      termios raw{};
      ::tcgetattr(fd, &raw);
      ::cfmakeraw(&raw);
      ::tcsetattr(fd, TCSANOW, &raw);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    std::abort();
  }
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Cost before = ChildrenSoFar();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pair[1], 0);
    ::dup2(pair[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pair[1]);
  char buffer[65536];
  std::size_t received = 0;
  for (std::size_t key = 0; key < call.key_ends.size(); ++key) {
    while (received < call.key_ends[key]) {
      const ssize_t n = ::read(pair[0], buffer, sizeof buffer);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
    if (keys != Keys::kNone && key + 1 < call.key_ends.size()) {
      if (keys == Keys::kPaced && call.paused[key])
        ::usleep(static_cast<useconds_t>(kSilenceSeconds * 1e6));
      const char k = 'k';
      if (::write(pair[0], &k, 1) != 1) break;
    }
  }
  while (::read(pair[0], buffer, sizeof buffer) > 0) {
  }
  ::close(pair[0]);
  ::waitpid(child, nullptr, 0);
  return Since(before);
}

// The interactive floor's plan: the door's writes, with a read for each key before the
// first write that ends past the bytes that came before that key.
std::string Plan(const Call& call) {
  std::string plan;
  std::size_t done = 0;
  std::size_t key = 0;
  for (std::size_t n : call.writes) {
    while (key < call.key_ends.size() && done >= call.key_ends[key]) {
      if (key + 1 < call.key_ends.size()) plan += "r\n";
      ++key;
    }
    plan += "w " + std::to_string(n) + "\n";
    done += n;
  }
  return plan;
}

struct Floors {
  Cost write;
  Cost interactive;   // paced as the door's caller typed
  Cost back_to_back;  // each key the moment the answer before it is in
};

Floors MeasureFloors(const Call& call, Kind kind) {
  const std::string folder = e2e::MakeNodeFolder();
  const std::string bytes = folder + "/call.bytes";
  const std::string plan = folder + "/call.plan";
  e2e::WriteFile(bytes, call.bytes);
  e2e::WriteFile(plan, Plan(call));
  std::vector<std::string> write_args = {FLOOR_WRITE, bytes};
  std::size_t end = 0;
  for (std::size_t n : call.writes) write_args.push_back(std::to_string(end += n));
  Floors floors;
  floors.write = RunFloor(write_args, call, Keys::kNone, kind);
  floors.interactive = RunFloor({FLOOR_INTERACTIVE, bytes, plan}, call, Keys::kPaced, kind);
  floors.back_to_back = RunFloor({FLOOR_INTERACTIVE, bytes, plan}, call, Keys::kBackToBack, kind);
  std::filesystem::remove_all(folder);
  return floors;
}

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kStdio:
      return "stdio";
    case Kind::kTelnet:
      return "telnet";
    case Kind::kUtf8:
      return "utf8";
    case Kind::kDevice:
      return "device";
  }
  return "";
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size() / 2;
  return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}

// One run's figures of one kind of call, by name; each reported figure is the median over
// the runs.
using Figures = std::vector<std::pair<std::string, double>>;

Figures FiguresOf(const Call& traced, const Cost& paced, const Cost& back_to_back,
                  const Floors& floors, const Cost& stdio_paced, const Cost& stdio_back_to_back,
                  bool beside_stdio) {
  Figures f;
  auto ms = [](double seconds) { return 1000 * seconds; };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  f.emplace_back("bytes", static_cast<double>(traced.bytes.size()));
  f.emplace_back("writes", static_cast<double>(traced.writes.size()));
  f.emplace_back("clock_per_byte",
                 traced.bytes.empty() ? 0 : traced.clock_readings / traced.bytes.size());
  // Files flushed to disk in the whole call (a new caller's: the record added, then saved).
  f.emplace_back("fsyncs", traced.syncs);
  // Paced: the door and the interactive floor both typed as a person types.
  f.emplace_back("paced_ms", ms(paced.cpu));
  f.emplace_back("paced_floor_ms", ms(floors.interactive.cpu));
  f.emplace_back("paced_ratio", ratio(paced.cpu, floors.interactive.cpu));
  f.emplace_back("paced_excess_ms", ms(paced.cpu - floors.interactive.cpu));
  // Back to back: both typed each key the moment the answer before it is in.
  f.emplace_back("b2b_ms", ms(back_to_back.cpu));
  f.emplace_back("b2b_floor_ms", ms(floors.back_to_back.cpu));
  f.emplace_back("b2b_ratio", ratio(back_to_back.cpu, floors.back_to_back.cpu));
  f.emplace_back("b2b_excess_ms", ms(back_to_back.cpu - floors.back_to_back.cpu));
  // The bytes written alone, no keys: what the call's output costs at the least.
  f.emplace_back("floor_write_ms", ms(floors.write.cpu));
  f.emplace_back("system_ms", ms(paced.system));
  f.emplace_back("paced_floor_system_ms", ms(floors.interactive.system));
  f.emplace_back("faults", paced.faults);
  f.emplace_back("floor_faults", floors.interactive.faults);
  f.emplace_back("switches", paced.voluntary + paced.involuntary);
  f.emplace_back("involuntary", paced.involuntary);
  f.emplace_back("floor_switches", floors.interactive.voluntary + floors.interactive.involuntary);
  f.emplace_back("floor_involuntary", floors.interactive.involuntary);
  if (beside_stdio) {
    // The same call on standard input and output, typed the same way, in the same run.
    f.emplace_back("paced_to_stdio", ratio(paced.cpu, stdio_paced.cpu));
    f.emplace_back("paced_over_stdio_ms", ms(paced.cpu - stdio_paced.cpu));
    f.emplace_back("b2b_to_stdio", ratio(back_to_back.cpu, stdio_back_to_back.cpu));
    f.emplace_back("b2b_over_stdio_ms", ms(back_to_back.cpu - stdio_back_to_back.cpu));
  }
  return f;
}

// Every kind of call in turns, so that the ratios between them are taken under the same load.
void BM_TwentyHandCallOnEachLine(benchmark::State& state) {
  constexpr Kind kKinds[] = {Kind::kStdio, Kind::kTelnet, Kind::kUtf8, Kind::kDevice};
  // BENCH_CALLS_STDIO_ONLY=1 plays the standard input and output call alone (quicker, for
  // work on the common path); BENCH_CALLS_DEVICE=1 the standard input and output call and
  // the serial device's, side by side.
  const char* only_stdio = std::getenv("BENCH_CALLS_STDIO_ONLY");
  const char* device = std::getenv("BENCH_CALLS_DEVICE");
  std::vector<Kind> kinds(std::begin(kKinds), std::end(kKinds));
  if (only_stdio != nullptr && *only_stdio != '\0') kinds = {Kind::kStdio};
  if (device != nullptr && *device != '\0') kinds = {Kind::kStdio, Kind::kDevice};
  std::vector<std::vector<Figures>> runs(kinds.size());
  for (auto _ : state) {
    Cost stdio_paced, stdio_back_to_back;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      Call call, paced, back_to_back;
      if (!RecordCall(kinds[k], call, true, Keys::kPaced) ||
          !RecordCall(kinds[k], paced, false, Keys::kPaced) ||
          !RecordCall(kinds[k], back_to_back, false, Keys::kBackToBack)) {
        state.SkipWithError(
            (std::string("the call did not go through: ") + Name(kinds[k])).c_str());
        return;
      }
      std::size_t written = 0;
      for (std::size_t n : call.writes) written += n;
      if (written != call.bytes.size()) {
        state.SkipWithError("the door's traced writes are not the bytes the caller received");
        return;
      }
      const Floors floors = MeasureFloors(call, kinds[k]);
      if (kinds[k] == Kind::kStdio) {
        stdio_paced = paced.cost;
        stdio_back_to_back = back_to_back.cost;
      }
      runs[k].push_back(FiguresOf(call, paced.cost, back_to_back.cost, floors, stdio_paced,
                                  stdio_back_to_back, kinds[k] != Kind::kStdio));
    }
  }
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const std::string p = std::string(Name(kinds[k])) + "_";
    if (runs[k].empty()) continue;
    for (std::size_t i = 0; i < runs[k].front().size(); ++i) {
      std::vector<double> values;
      for (const Figures& run : runs[k]) values.push_back(run[i].second);
      state.counters[p + runs[k].front()[i].first] = Median(values);
    }
  }
}
BENCHMARK(BM_TwentyHandCallOnEachLine)->Iterations(Runs())->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
