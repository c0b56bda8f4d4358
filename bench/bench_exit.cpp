// The exit sequence and the start-up lookup with a large contest, each in a fresh child
// process, against a plain program doing the same file work in the same run:
//  - exit: the door's SavePlayer and MakeBulletins against a plain program that reads the
//    records, updates the caller, sorts them (std::stable_sort), writes a temporary file,
//    syncs it, renames it over the file, syncs the folder and writes both bulletins the
//    same way;
//  - lookup: the door's LoadPlayer for a known caller (nothing to write) against a plain
//    program that reads the file and compares each record's name once, and for a new
//    caller (the record appended, the file replaced) against a plain program that reads
//    the file with room for one more record, compares each name once, appends the record
//    and replaces the file as the exit's plain program does.
// Counters: the CPU time of each (process CPU clock around the work), their ratio, and the
// memory the work needed: the heap's peak above what was in use before it (a counting
// allocator) and the growth of the peak resident set (VmHWM, reset just before the work),
// both in MB and as copies of the file; whole_call_rss_MB is the child's ru_maxrss.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "contest/player.h"
#include "contest/scores.h"
#include "support/test_door.h"

// A counting allocator: the bytes in use and their peak since the last reset.
namespace {
std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void* Counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  std::size_t now = g_in_use += ::malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Uncounted(void* p) {
  if (p == nullptr) return;
  g_in_use -= ::malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return Counted(size); }
void* operator new[](std::size_t size) { return Counted(size); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Counted(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncounted(p); }

namespace {

constexpr int kSize = contest::PlayerRecord::kSize;
constexpr const char* kCaller = "The Caller";

// What a child measured, sent back through a pipe.
struct Figures {
  double cpu_seconds = 0;
  double heap_peak_bytes = 0;
  double rss_growth_bytes = 0;
};

double ProcessCpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The peak resident set in bytes (VmHWM), and its reset to the current resident set.
double PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  return 0;
}
void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Runs work in a fresh child and measures it: work's CPU, heap peak and resident growth.
template <typename Setup, typename Work>
Figures Measure(Setup setup, Work work, double& child_maxrss_bytes) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    auto state = setup();
    ResetPeakResident();
    const double rss_before = PeakResident();
    const std::size_t heap_before = g_in_use.load();
    g_peak.store(heap_before);
    const double cpu_before = ProcessCpu();
    work(state);
    Figures f;
    f.cpu_seconds = ProcessCpu() - cpu_before;
    f.heap_peak_bytes = static_cast<double>(g_peak.load() - heap_before);
    f.rss_growth_bytes = PeakResident() - rss_before;
    if (::write(fds[1], &f, sizeof f) != sizeof f) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  Figures f;
  if (::read(fds[0], &f, sizeof f) != sizeof f) std::abort();
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
  child_maxrss_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return f;
}

contest::PlayerRecord Player(const std::string& name, std::int32_t money) {
  contest::PlayerRecord record = contest::PlayerRecord::Made(name, "12-22-2026");
  record.SetMoney(money);
  return record;
}

// A folder holding FIVEDRAW.PLY: records 1 and 2, then n players from rich to poor; the
// caller stands in the middle.
struct Contest {
  explicit Contest(int n) : players(n) {
    char name[] = "/tmp/fivedraw-bench-exit-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    folder = name;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(n + 2) * kSize);
    auto add = [&](const contest::PlayerRecord& r) {
      bytes.append(reinterpret_cast<const char*>(r.bytes.data()), kSize);
    };
    add(Player("No One", 0));
    add(Player("No One", 0));
    for (int i = 0; i < n; ++i)
      add(Player(i == n / 2 ? kCaller : "Player " + std::to_string(i), 10 * (n - i)));
    std::ofstream(folder + "/FIVEDRAW.PLY", std::ios::binary) << bytes;
    file_bytes = static_cast<double>(bytes.size());
  }
  ~Contest() { std::filesystem::remove_all(folder); }
  // A fresh copy of the file in the current folder.
  void CopyHere() const {
    std::filesystem::copy_file(folder + "/FIVEDRAW.PLY", "FIVEDRAW.PLY",
                               std::filesystem::copy_options::overwrite_existing);
  }
  int players;
  std::string folder;
  double file_bytes = 0;
};

// The door, as the exit sequence finds it: the caller's record loaded and richer now.
struct DoorState {
  testing_support::TestDoor door;
  contest::Players players{door.kit};
  contest::Scores scores{door.kit, players, door.settings};
};

std::unique_ptr<DoorState> DoorAt(const Contest& contest) {
  auto state = std::make_unique<DoorState>();
  state->door.OpenLocal();
  auto& s = state->door.kit.session;
  s.caller.name = kCaller;
  state->door.settings.ansi_bulletin = "FIVEDRAW.ANS";
  state->door.settings.plain_bulletin = "FIVEDRAW.ASC";
  state->door.kit.leave.SetTrap(true);
  state->players.PlayerFileName = "FIVEDRAW.PLY";
  contest.CopyHere();
  state->players.LoadPlayer();
  state->players.record.SetMoney(10 * (contest.players + 1));
  return state;
}

// The door at start-up with a caller the file does not know yet.
std::unique_ptr<DoorState> NewCallerDoorAt(const Contest& contest) {
  auto state = std::make_unique<DoorState>();
  state->door.OpenLocal();
  state->door.kit.session.caller.name = "A New Caller";
  state->door.kit.leave.SetTrap(true);
  state->players.PlayerFileName = "FIVEDRAW.PLY";
  contest.CopyHere();
  return state;
}

// The plain program's files: write, sync, rename, sync the folder.
void PlainReplace(const char* name, const void* data, std::size_t size) {
  std::string temp = std::string(name) + ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::fsync(fd) != 0)
    std::abort();
  ::close(fd);
  if (::rename(temp.c_str(), name) != 0) std::abort();
  int dir = ::open(".", O_RDONLY | O_DIRECTORY);
  ::fsync(dir);
  ::close(dir);
}

using Rec = std::array<char, kSize>;

std::vector<Rec> PlainRead() {
  int fd = ::open("FIVEDRAW.PLY", O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
  std::vector<Rec> records(static_cast<std::size_t>(st.st_size) / kSize);
  const auto bytes = static_cast<ssize_t>(records.size() * kSize);
  if (::read(fd, records.data(), static_cast<std::size_t>(bytes)) != bytes) std::abort();
  ::close(fd);
  return records;
}

std::int32_t PlainMoney(const Rec& r) {
  std::int32_t money;
  std::memcpy(&money, r.data() + 40, 4);
  return money;
}

void PlainExit(int players) {
  std::vector<Rec> records = PlainRead();
  Rec caller{};
  std::memset(caller.data(), ' ', 30);
  std::memcpy(caller.data(), kCaller, std::strlen(kCaller));
  for (std::size_t i = 2; i < records.size(); ++i)
    if (std::memcmp(records[i].data(), caller.data(), 30) == 0) {
      std::int32_t money = 10 * (players + 1);
      std::memcpy(records[i].data() + 40, &money, 4);
      break;
    }
  std::stable_sort(records.begin() + 2, records.end(),
                   [](const Rec& a, const Rec& b) { return PlainMoney(a) > PlainMoney(b); });
  PlainReplace("FIVEDRAW.PLY", records.data(), records.size() * kSize);
  // Two bulletins of 18 lines from the first twelve records.
  for (const char* name : {"FIVEDRAW.ASC", "FIVEDRAW.ANS"}) {
    std::string bulletin;
    char line[160];
    for (int k = 0; k < 18; ++k) {
      const Rec& r = records[static_cast<std::size_t>(std::min(k, 11))];
      int n = std::snprintf(line, sizeof line, "           %3d %.30s %12d %.10s\r\n", k, r.data(),
                            PlainMoney(r), r.data() + 30);
      bulletin.append(line, static_cast<std::size_t>(n));
    }
    PlainReplace(name, bulletin.data(), bulletin.size());
  }
}

void PlainLookup() {
  std::vector<Rec> records = PlainRead();
  char caller[30];
  std::memset(caller, ' ', 30);
  std::memcpy(caller, kCaller, std::strlen(kCaller));
  std::size_t found = 0;
  for (std::size_t i = 2; i < records.size(); ++i)
    if (std::memcmp(records[i].data(), caller, 30) == 0) {
      found = i;
      break;
    }
  benchmark::DoNotOptimize(found);
}

void PlainNewCaller() {
  int fd = ::open("FIVEDRAW.PLY", O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) std::abort();
  const std::size_t n = static_cast<std::size_t>(st.st_size) / kSize;
  std::vector<Rec> records;
  records.reserve(n + 1);
  records.resize(n);
  const auto bytes = static_cast<ssize_t>(n * kSize);
  if (::read(fd, records.data(), static_cast<std::size_t>(bytes)) != bytes) std::abort();
  ::close(fd);
  Rec caller{};
  std::memset(caller.data(), ' ', 30);
  std::memcpy(caller.data(), "A New Caller", 12);
  for (std::size_t i = 2; i < records.size(); ++i)
    if (std::memcmp(records[i].data(), caller.data(), 30) == 0) std::abort();
  std::memcpy(caller.data() + 30, "12-22-2026", 10);
  records.push_back(caller);
  PlainReplace("FIVEDRAW.PLY", records.data(), records.size() * kSize);
}

// A fresh working folder for a plain child.
struct PlainFolder {
  testing_support::TempDir dir;
};

void Report(benchmark::State& state, const Contest& contest, double door_cpu, double plain_cpu,
            const Figures& door, const Figures& plain, double door_rss, double plain_rss) {
  const double mb = 1024.0 * 1024.0;
  state.counters["door_cpu_ms"] = door_cpu * 1e3;
  state.counters["plain_cpu_ms"] = plain_cpu * 1e3;
  state.counters["cpu_ratio"] = door_cpu / plain_cpu;
  state.counters["file_MB"] = contest.file_bytes / mb;
  state.counters["door_heap_peak_MB"] = door.heap_peak_bytes / mb;
  state.counters["plain_heap_peak_MB"] = plain.heap_peak_bytes / mb;
  state.counters["door_heap_copies"] = door.heap_peak_bytes / contest.file_bytes;
  state.counters["door_rss_growth_MB"] = door.rss_growth_bytes / mb;
  state.counters["plain_rss_growth_MB"] = plain.rss_growth_bytes / mb;
  state.counters["door_whole_call_rss_MB"] = door_rss / mb;
  state.counters["plain_whole_call_rss_MB"] = plain_rss / mb;
}

void BM_ExitSequence(benchmark::State& state) {
  const Contest contest(static_cast<int>(state.range(0)));
  double door_cpu = 0, plain_cpu = 0, door_rss = 0, plain_rss = 0;
  Figures door, plain;
  for (auto _ : state) {
    plain = Measure(
        [&] {
          auto folder = std::make_unique<PlainFolder>();
          contest.CopyHere();
          PlainRead();  // as the door's set-up loads the caller once
          return folder;
        },
        [&](auto&) { PlainExit(contest.players); }, plain_rss);
    door = Measure([&] { return DoorAt(contest); },
                   [](auto& s) {
                     s->players.SavePlayer();
                     s->scores.MakeBulletins();
                   },
                   door_rss);
    door_cpu += door.cpu_seconds;
    plain_cpu += plain.cpu_seconds;
    state.SetIterationTime(door.cpu_seconds);
  }
  Report(state, contest, door_cpu, plain_cpu, door, plain, door_rss, plain_rss);
}

// Arguments: the players in the file, and 0 for a known caller, 1 for a new one.
void BM_StartUpLookup(benchmark::State& state) {
  const Contest contest(static_cast<int>(state.range(0)));
  const bool new_caller = state.range(1) != 0;
  double door_cpu = 0, plain_cpu = 0, door_rss = 0, plain_rss = 0;
  Figures door, plain;
  for (auto _ : state) {
    plain = Measure(
        [&] {
          auto folder = std::make_unique<PlainFolder>();
          contest.CopyHere();
          if (!new_caller) PlainRead();  // as the door's set-up loads the caller once
          return folder;
        },
        [&](auto&) { new_caller ? PlainNewCaller() : PlainLookup(); }, plain_rss);
    door = Measure(
        [&] {
          // A known caller is loaded once first; the measured load finds the caller again.
          return new_caller ? NewCallerDoorAt(contest) : DoorAt(contest);
        },
        [](auto& s) { s->players.LoadPlayer(); }, door_rss);
    door_cpu += door.cpu_seconds;
    plain_cpu += plain.cpu_seconds;
    state.SetIterationTime(door.cpu_seconds);
  }
  Report(state, contest, door_cpu, plain_cpu, door, plain, door_rss, plain_rss);
}

BENCHMARK(BM_ExitSequence)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpLookup)
    ->ArgNames({"players", "new_caller"})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
