// The hub's round with 1,000 members' standings in its inbound: every file checked and
// taken, the league table combined and one copy spooled and queued per member, beside the
// floor of reading the same files' bytes (open, read, close each). The counters give both
// times, their ratio, the bytes the hub keeps in its state against the bytes it read, and
// how much the rounds raised the process's peak memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "league/league.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMembers = 1000;

league::FtnAddress Member(int k) { return {1, 200 + k / 500, k % 500 + 1, 0}; }

// The key a member signs its files with, as the hub's keys file names it.
std::string KeyOf(int k) { return "bench-member-key-" + std::to_string(k); }

// One member's standings: its top ten of a month, signed with its key.
std::string Standings(int k) {
  league::LeagueFile file;
  file.league = "QUINTA";
  file.from = Member(k);
  file.bbs_name = "Member board " + std::to_string(k);
  file.month = 202612;
  file.sequence = 1;
  file.players = 40 + k % 17;
  for (int p = 0; p < 10; ++p)
    file.top.push_back({"Player " + std::to_string(p) + " of board " + std::to_string(k),
                        100000 - 97 * p - k, "12-20-2026", file.from});
  return league::FormatLeagueFile(file, KeyOf(k));
}

void BM_HubCombinesAThousandMembers(benchmark::State& state) {
  const fs::path top = fs::temp_directory_path() / ("bench_league_" + std::to_string(::getpid()));
  fs::remove_all(top);
  const fs::path source = top / "source", inbound = top / "inbound";
  fs::create_directories(source);
  const fs::path keys = top / "league.keys";
  league::LeagueSettings settings{
      "QUINTA",         {1, 100, 1, 0}, std::nullopt, {}, (top / "outbound").string(),
      inbound.string(), keys.string(),  "Hub"};
  std::string key_lines;
  std::uint64_t inbound_bytes = 0;
  for (int k = 0; k < kMembers; ++k) {
    settings.members.push_back(Member(k));
    key_lines += Member(k).Text() + " " + KeyOf(k) + "\n";
    const std::string bytes = Standings(k);
    inbound_bytes += bytes.size();
    std::ofstream(source / league::LeagueFileName("QUINTA", Member(k),
                                                  league::LeagueFile::Type::kStandings, 1))
        << bytes;
  }
  std::ofstream(keys) << key_lines;
  fs::permissions(keys, fs::perms::owner_read | fs::perms::owner_write);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const long rss_before = usage.ru_maxrss;
  double hub_seconds = 0, floor_seconds = 0;
  std::uint64_t state_bytes = 0;
  for (auto _ : state) {
    // A fresh hub: its state, spool and outbound gone, every member's file in the inbound.
    fs::remove_all(top / "LEAGUE");
    fs::remove_all(top / "outbound");
    fs::remove_all(inbound);
    fs::copy(source, inbound);
    ::sync();  // the mailer's files reached the disk long before the round

    auto start = Clock::now();
    std::uint64_t read = 0;
    for (const auto& entry : fs::directory_iterator(inbound)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      read += bytes.size();
    }
    benchmark::DoNotOptimize(read);
    floor_seconds += std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();
    league::League hub(settings, (top / "LEAGUE").string(),
                       [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::optional<league::LeagueFile> table = hub.Run({202612, {}, 0});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    hub_seconds += seconds;
    state.SetIterationTime(seconds);
    if (!table || table->boards != kMembers || !fs::is_empty(inbound)) {
      state.SkipWithError("the hub did not take every member's file");
      break;
    }
    state_bytes = fs::file_size(top / "LEAGUE" / "STATE");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["hub_ms"] = hub_seconds / n * 1000;
  state.counters["floor_ms"] = floor_seconds / n * 1000;
  state.counters["ratio"] = hub_seconds / floor_seconds;
  state.counters["inbound_KB"] = static_cast<double>(inbound_bytes) / 1024;
  state.counters["state_KB"] = static_cast<double>(state_bytes) / 1024;
  // How far the round raised the process's peak memory above the set-up's.
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_growth_KB"] = static_cast<double>(usage.ru_maxrss - rss_before);
  fs::remove_all(top);
}
BENCHMARK(BM_HubCombinesAThousandMembers)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
