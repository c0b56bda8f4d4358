// Saving a player: SavePlayer (read whole, stable sort in memory, one atomic replacement)
// against the classic exchange sort done in place in the file, record pair by record pair.
// The case measured: the poorest player of a sorted file has won and climbs to the top.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "contest/player.h"
#include "support/test_door.h"

namespace {

constexpr int kSize = contest::PlayerRecord::kSize;

contest::PlayerRecord Player(const std::string& name, std::int32_t money) {
  contest::PlayerRecord record = contest::PlayerRecord::Made(name, "12-22-2026");
  record.SetMoney(money);
  return record;
}

// Records 1 and 2, then n players with money from high to low; the caller is the last.
std::string SortedFile(int n) {
  std::string bytes;
  auto add = [&](const contest::PlayerRecord& r) {
    bytes.append(reinterpret_cast<const char*>(r.bytes.data()), kSize);
  };
  add(Player("No One", 0));
  add(Player("No One", 0));
  for (int i = 0; i < n; ++i)
    add(Player(i + 1 == n ? "The Caller" : "Player " + std::to_string(i), 10 * (n - i)));
  return bytes;
}

void ReadAt(int fd, int k, contest::PlayerRecord& r) {
  if (::pread(fd, r.bytes.data(), kSize, static_cast<off_t>(k - 1) * kSize) != kSize) std::abort();
}

void WriteAt(int fd, int k, const contest::PlayerRecord& r) {
  if (::pwrite(fd, r.bytes.data(), kSize, static_cast<off_t>(k - 1) * kSize) != kSize) std::abort();
}

// The save as the file once did it: find the record by name and write it over, then
// exchange-sort records 3 to n in the file until a pass makes no exchange.
void ExchangeSortSave(const std::string& path, const contest::PlayerRecord& caller) {
  int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) std::abort();
  const int n = static_cast<int>(::lseek(fd, 0, SEEK_END) / kSize);
  contest::PlayerRecord a, b;
  for (int i = 3; i <= n; ++i) {
    ReadAt(fd, i, a);
    if (a.Name() == caller.Name()) {
      WriteAt(fd, i, caller);
      break;
    }
  }
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int i = 3; i <= n - 1; ++i) {
      ReadAt(fd, i, a);
      ReadAt(fd, i + 1, b);
      if (b.Money() > a.Money()) {
        WriteAt(fd, i, b);
        WriteAt(fd, i + 1, a);
        exchanged = true;
      }
    }
  }
  ::close(fd);
}

void BM_SavePlayer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  testing_support::TestDoor door;
  door.NameProgram();
  contest::Players players(door.kit);
  players.PlayerFileName = "FIVEDRAW.PLY";
  const std::string file = SortedFile(n);
  for (auto _ : state) {
    state.PauseTiming();
    door.dir.Write("FIVEDRAW.PLY", file);
    players.record = Player("The Caller", 10 * (n + 1));
    state.ResumeTiming();
    players.SavePlayer();
  }
  state.SetComplexityN(n);
}

void BM_ExchangeSortInFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  testing_support::TestDoor door;
  const std::string path = door.dir.path() + "/FIVEDRAW.PLY";
  const std::string file = SortedFile(n);
  const contest::PlayerRecord caller = Player("The Caller", 10 * (n + 1));
  for (auto _ : state) {
    state.PauseTiming();
    door.dir.Write("FIVEDRAW.PLY", file);
    state.ResumeTiming();
    ExchangeSortSave(path, caller);
  }
  state.SetComplexityN(n);
}

BENCHMARK(BM_SavePlayer)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_ExchangeSortInFile)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);
// A single run at 10,000 players: the climb takes n passes over n records.
BENCHMARK(BM_ExchangeSortInFile)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
