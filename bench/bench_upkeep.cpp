// The sysop's listing of the players (`fivedraw --players`) on a large contest, the real
// door as a child process, beside floors from the same run:
// - its peak resident set (the child's ru_maxrss) above a bare start: the same listing of a
//   file of the two special records alone, so what the program itself needs is taken
//   away and what is left is what the players cost; given in MB and as copies of the file;
// - its CPU beside floor_players, a C program that reads the file a piece at a time and
//   prints a line per record (the least a listing can do), as a ratio with the excess in ms.
// Each figure is the median of the iterations; the door, its bare start and the floor take
// turns, so that load on the machine falls on all of them alike. The output goes to
// /dev/null.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "contest/player.h"

namespace {

constexpr int kSize = contest::PlayerRecord::kSize;

// A node folder holding a player file of the two special records and n players.
struct Contest {
  explicit Contest(int n) {
    char name[] = "/tmp/fivedraw-bench-upkeep-XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    folder = name;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(n + 2) * kSize);
    auto add = [&](const std::string& who, std::int32_t money) {
      contest::PlayerRecord r = contest::PlayerRecord::Made(who, "12-22-2026");
      r.SetMoney(money);
      bytes.append(reinterpret_cast<const char*>(r.bytes.data()), kSize);
    };
    add("No One", 0);
    add("No One", 0);
    for (int i = 0; i < n; ++i) add("Player " + std::to_string(i), 10 * (n - i));
    std::ofstream(folder + "/FIVEDRAW.PLY", std::ios::binary) << bytes;
    file_bytes = static_cast<double>(bytes.size());
  }
  ~Contest() { std::filesystem::remove_all(folder); }
  std::string folder;
  double file_bytes = 0;
};

// The door to measure: the one the build made, or the one FIVEDRAW_DOOR_BINARY names (as
// for the end-to-end tests), to set another version beside it.
std::string DoorBinary() {
  const char* named = std::getenv("FIVEDRAW_DOOR_BINARY");
  return named != nullptr && *named != '\0' ? named : FIVEDRAW_BINARY;
}

struct Run {
  double cpu = 0;       // seconds
  double peak_rss = 0;  // bytes
};

// Runs argv with its output to /dev/null and returns what it cost.
Run RunChild(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) * 1024.0};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size() / 2;
  return values.size() % 2 == 1 ? values[m] : (values[m - 1] + values[m]) / 2;
}

void BM_ListPlayers(benchmark::State& state) {
  const Contest contest(static_cast<int>(state.range(0)));
  const Contest bare(0);
  std::vector<double> door_rss, bare_rss, floor_rss, door_cpu, floor_cpu, bare_cpu;
  for (auto _ : state) {
    const Run d = RunChild({DoorBinary(), "--players", contest.folder});
    const Run b = RunChild({DoorBinary(), "--players", bare.folder});
    const Run f = RunChild({FLOOR_PLAYERS, contest.folder + "/FIVEDRAW.PLY"});
    door_rss.push_back(d.peak_rss);
    bare_rss.push_back(b.peak_rss);
    floor_rss.push_back(f.peak_rss);
    door_cpu.push_back(d.cpu);
    bare_cpu.push_back(b.cpu);
    floor_cpu.push_back(f.cpu);
  }
  const double mb = 1024.0 * 1024.0;
  const double above_bare = Median(door_rss) - Median(bare_rss);
  state.counters["file_MB"] = contest.file_bytes / mb;
  state.counters["door_peak_MB"] = Median(door_rss) / mb;
  state.counters["bare_start_peak_MB"] = Median(bare_rss) / mb;
  state.counters["above_bare_MB"] = above_bare / mb;
  state.counters["copies_above_bare"] = above_bare / contest.file_bytes;
  state.counters["floor_peak_MB"] = Median(floor_rss) / mb;
  state.counters["door_cpu_ms"] = 1000 * Median(door_cpu);
  state.counters["bare_start_cpu_ms"] = 1000 * Median(bare_cpu);
  state.counters["floor_cpu_ms"] = 1000 * Median(floor_cpu);
  state.counters["cpu_ratio"] = Median(door_cpu) / Median(floor_cpu);
  state.counters["cpu_excess_ms"] = 1000 * (Median(door_cpu) - Median(floor_cpu));
}
BENCHMARK(BM_ListPlayers)
    ->ArgName("players")
    ->Arg(100000)
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
