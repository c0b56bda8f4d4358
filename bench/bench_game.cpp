// The game's hot paths: naming a hand, shuffling and dealing, and a whole table drawn for a
// caller through the STDIO line into a socket that the benchmark drains.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "contest/player.h"
#include "doorkit/door_kit.h"
#include "game/cards.h"
#include "game/hands.h"
#include "game/table.h"
#include "host/clock.h"
#include "lines/stdio_line.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/port_bus.h"
#include "pc/random.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"

namespace {

// A connected socket pair: the door's end and the caller's end, which does not block.
struct SocketPair {
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  ~SocketPair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

// A door over the real clock, headless, with the caller on the STDIO line over a socket.
struct BenchDoor {
  BenchDoor() {
    line = static_cast<lines::StdioLine*>(
        bus.AttachLine(1, std::make_unique<lines::StdioLine>(socket.fds[0], socket.fds[0])));
  }
  ~BenchDoor() { kit.com.ComClose(); }

  void OpenRemote() {
    auto& s = kit.session;
    s.ProgramName = "FIVEDRAW";
    s.LocalMode = false;
    s.caller.name = "Bench Caller";
    s.caller.ansi = true;
    s.TimeLimitEnd = clock.Now() + 3600;
    kit.com.ComOpen(1, 0, 8, 0, 19200, 3);
    Drain();
  }
  void OpenLocal() {
    kit.session.LocalMode = true;
    kit.session.caller.ansi = true;
  }

  // Hands everything sent to the OS and reads it back; returns the bytes read.
  long Drain() {
    long total = 0;
    char buffer[65536];
    for (;;) {
      bus.FlushLines();
      ssize_t n = ::read(socket.fds[1], buffer, sizeof buffer);
      if (n > 0) {
        total += n;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EAGAIN after a flush: nothing is left in the line
      }
    }
    return total;
  }

  SocketPair socket;  // first: it outlives the line that writes to it
  pc::TextScreen screen;
  pc::Renderer renderer;
  pc::FakeKeyboard keyboard;
  host::RealClock clock;
  pc::Random random{20261222};
  pc::PortBus bus;
  lines::StdioLine* line = nullptr;
  pc::Machine machine{screen, renderer, keyboard, clock, random, bus};
  doorkit::DoorKit kit{machine};
  game::Cards cards{kit};
  game::Table table{kit, cards};
  contest::Players players{kit};
  game::Hands hands{kit, cards, table, players};
};

void DrawButtonBox(BenchDoor& door, int column, int width, const char* label) {
  door.table.DrawBox(3, column, width, 3, 0);
  door.kit.output.Locate(4, column + 1);
  door.kit.output.PrintBlueOnWhite(label);
}

// The whole play screen as the game draws it after a clear: panel, buttons, card area, the
// five cards in full and the hand's name.
void DrawWholeTable(BenchDoor& door) {
  auto& out = door.kit.output;
  out.ClearScreen();
  out.CursorOff();
  door.table.DrawBox(2, 10, 62, 20, 0);
  door.table.DrawButton(0);
  DrawButtonBox(door, 26, 6, "STAY");
  DrawButtonBox(door, 50, 6, "VIEW");
  DrawButtonBox(door, 56, 8, "REDRAW");
  door.table.DrawBox(6, 12, 58, 14, 1);
  DrawButtonBox(door, 64, 6, "ODDS");
  DrawButtonBox(door, 12, 6, "HELP");
  for (int i = 1; i <= 5; ++i) door.table.DrawCardSlot(i, 1);
  door.hands.EvaluateHand();
}

void BM_EvaluateHand(benchmark::State& state) {
  BenchDoor door;
  door.OpenLocal();
  std::vector<std::array<game::Card, 5>> dealt(1024);
  for (auto& hand : dealt) {
    door.cards.ShuffleAndDeal();
    for (int i = 0; i < 5; ++i) hand[i] = door.cards.HandCards[i + 1];
  }
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& hand = dealt[k++ % dealt.size()];
    for (int i = 0; i < 5; ++i) door.cards.HandCards[i + 1] = hand[i];
    door.hands.EvaluateHand();
    benchmark::DoNotOptimize(door.hands.PayMultiplier);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateHand);

void BM_ShuffleAndDeal(benchmark::State& state) {
  BenchDoor door;
  door.OpenLocal();
  for (auto _ : state) {
    door.cards.ShuffleAndDeal();
    benchmark::DoNotOptimize(door.cards.HandCards[1].Rank);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShuffleAndDeal);

void BM_WholeTableToCaller(benchmark::State& state) {
  BenchDoor door;
  door.OpenRemote();
  door.cards.ShuffleAndDeal();
  door.Drain();
  long bytes = 0;
  const std::uint64_t writes_before = door.line->Writes();
  for (auto _ : state) {
    DrawWholeTable(door);
    bytes += door.Drain();
  }
  const double draws = static_cast<double>(state.iterations());
  state.counters["bytes_per_draw"] = static_cast<double>(bytes) / draws;
  state.counters["writes_per_draw"] =
      static_cast<double>(door.line->Writes() - writes_before) / draws;
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WholeTableToCaller);

}  // namespace
