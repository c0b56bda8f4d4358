// The compact screen mode: the bytes of each game screen in the standard and the compact
// mode against the fewest bytes that could give the same screen, and the CPU of the
// difference per screen against writing the same bytes straight to a socket.
//
// "Minimal" is a lower bound taken from libvterm: both streams are replayed in it, and for
// each screen the cells that differ between the screen before and after are counted
// (1 byte each; a blank run to the end of a row at most 3, the bytes of an erase), plus the
// shortest cursor move into each run of changed cells (or the cells in between, when fewer),
// plus the shortest SGR sequence (among the parameters every ANSI terminal takes: 0, 1, 5,
// 30-37, 40-47) at every change of the colour the painted cells need, in the order of the
// rows, plus the move to where the cursor ends. A screen that begins with a clear counts
// from a blank screen, plus the 4 bytes of ESC [2J.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/compact_output.h"
#include "e2e/vterm_screen.h"
#include "game/cards.h"
#include "game/hands.h"
#include "game/player.h"
#include "game/table.h"
#include "support/test_door.h"

namespace {

using e2e::VtermScreen;

// A door over the fake platform parts with the game's table, the caller on a loopback line.
struct Door {
  explicit Door(bool compact) {
    door.OpenRemote(true);
    if (compact) door.kit.session.OutputMode = "COMPACT";
    door.TakeSent();
  }
  // What the caller receives for one step: the prints, then the wait that flushes them.
  std::string Step(const std::function<void()>& prints) {
    prints();
    door.machine.Idle(0);
    return door.TakeSent();
  }
  testing_support::TestDoor door;
  game::Cards cards{door.kit};
  game::Table table{door.kit, cards};
  game::Players players{door.kit};
  game::Hands hands{door.kit, cards, table, players};
};

void ButtonBox(Door& d, int column, int width, const char* label) {
  d.table.DrawBox(3, column, width, 3, 0);
  d.door.kit.output.Locate(4, column + 1);
  d.door.kit.output.PrintBlueOnWhite(label);
}

// The whole play screen after a clear, as REDRAW draws it.
void WholeTable(Door& d) {
  auto& out = d.door.kit.output;
  out.ClearScreen();
  out.CursorOff();
  d.table.DrawBox(2, 10, 62, 20, 0);
  d.table.DrawButton(0);
  ButtonBox(d, 26, 6, "STAY");
  ButtonBox(d, 50, 6, "VIEW");
  ButtonBox(d, 56, 8, "REDRAW");
  d.table.DrawBox(6, 12, 58, 14, 1);
  ButtonBox(d, 64, 6, "ODDS");
  ButtonBox(d, 12, 6, "HELP");
  for (int i = 1; i <= 5; ++i) d.table.DrawCardSlot(i, 1);
  d.hands.EvaluateHand();
}

// The steps of a hand: the table, a new deal drawn over it, two cards toggled, a redraw.
struct Screen {
  const char* name;
  std::function<void(Door&)> prints;
};
const std::vector<Screen>& Screens() {
  static const std::vector<Screen> screens = {
      {"table_redraw", [](Door& d) { WholeTable(d); }},
      {"new_deal",
       [](Door& d) {
         d.cards.ShuffleAndDeal();
         for (int i = 1; i <= 5; ++i) d.table.DrawCardSlot(i, 1);
         d.hands.EvaluateHand();
       }},
      {"two_toggles",
       [](Door& d) {
         for (int i : {1, 3}) {
           d.door.kit.output.Locate(18, game::Table::SlotColumn(i) + 2);
           d.table.HoldLabel(1);
         }
       }},
      {"redraw_again", [](Door& d) { WholeTable(d); }},
  };
  return screens;
}

// The attribute a cell shows, from its look ("g bgN fgM blink").
std::uint8_t Attribute(const std::string& look) {
  int bg = std::atoi(look.c_str() + look.find(" bg") + 3);
  int fg = 7;
  if (std::size_t at = look.find(" fg"); at != std::string::npos) fg = std::atoi(look.c_str() + at + 3);
  const bool blink = look.find(" blink") != std::string::npos;
  return static_cast<std::uint8_t>((fg & 15) | ((bg & 7) << 4) | (blink ? 0x80 : 0));
}

// The lower bound described at the top, from the screen before to the screen after.
std::size_t MinimalBytes(const std::vector<std::string>& before, const VtermScreen& after,
                         bool cleared, int from_row, int from_column) {
  std::size_t bytes = cleared ? 4 : 0;
  int row_at = from_row;
  int column_at = from_column;
  bool at_known = !cleared;
  doorkit::CallerScreen pen(true);  // the colour the cells painted so far left
  pen.Feed("\x1b[5n");             // not known at the start
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::string look = after.LookAt(row, column);
      const std::string was = cleared ? std::string("  bg0") : before[(row - 1) * 80 + column - 1];
      if (look == was) continue;
      // The cursor comes here: a move, or the cells in between written again.
      if (!at_known || row_at != row || column_at != column) {
        std::size_t move = doorkit::CursorMove(row_at, column_at, at_known, row, column).size();
        if (at_known && row_at == row && column_at < column)
          move = std::min(move, static_cast<std::size_t>(column - column_at));
        bytes += move;
      }
      const bool blank = look[0] == ' ';
      const std::string sgr = doorkit::SgrFor(pen.Pen(), pen.PenKnown(), Attribute(look), blank);
      // Over a screen that was not cleared the caller's pen may already be the first one
      // needed: that first colour is free.
      if (pen.PenKnown() || cleared) bytes += sgr.size();
      pen.Feed(sgr);
      // A blank rest of the row: at most an erase.
      bool blank_tail = blank;
      int tail = 0;
      for (int c = column; c <= 80 && blank_tail; ++c, ++tail)
        blank_tail = after.LookAt(row, c) == look;
      if (blank_tail && tail > 3) {
        bytes += 3;
        row_at = row;
        at_known = true;
        column_at = column;
        break;
      }
      bytes += 1;
      row_at = row;
      column_at = column + 1;
      at_known = column < 80;
    }
  }
  if (!at_known || row_at != after.CursorRow() || column_at != after.CursorColumn())
    bytes += doorkit::CursorMove(row_at, column_at, at_known, after.CursorRow(), after.CursorColumn())
                 .size();
  return bytes;
}

std::vector<std::string> Looks(const VtermScreen& screen) {
  std::vector<std::string> looks;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) looks.push_back(screen.LookAt(row, column));
  return looks;
}

// Bytes per screen in both modes, run once: a byte count does not depend on the machine.
void BM_ScreenBytes(benchmark::State& state) {
  const Screen& screen = Screens()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(screen.name);
  for (auto _ : state) {
    Door standard(false);
    Door compact(true);
    VtermScreen standard_view(VtermScreen::Input::kCp437);
    VtermScreen compact_view(VtermScreen::Input::kCp437);
    std::size_t standard_bytes = 0;
    std::size_t compact_bytes = 0;
    std::size_t minimal = 0;
    int differing = 0;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(state.range(0)); ++i) {
      std::vector<std::string> before = Looks(standard_view);
      const int row = standard_view.CursorRow();
      const int column = standard_view.CursorColumn();
      std::string sent = standard.Step([&] { Screens()[i].prints(standard); });
      std::string diff = compact.Step([&] { Screens()[i].prints(compact); });
      standard_view.Feed(sent);
      compact_view.Feed(diff);
      standard_bytes = sent.size();
      compact_bytes = diff.size();
      minimal = MinimalBytes(before, standard_view, sent.find("\x1b[2J") != std::string::npos,
                             row, column);
    }
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (standard_view.LookAt(r, c) != compact_view.LookAt(r, c)) ++differing;
    state.counters["standard_bytes"] = static_cast<double>(standard_bytes);
    state.counters["compact_bytes"] = static_cast<double>(compact_bytes);
    state.counters["minimal_bytes"] = static_cast<double>(minimal);
    state.counters["standard_ratio"] = static_cast<double>(standard_bytes) / static_cast<double>(minimal);
    state.counters["compact_ratio"] = static_cast<double>(compact_bytes) / static_cast<double>(minimal);
    state.counters["cells_differing"] = differing;  // 0: both modes show the same screen
  }
}
BENCHMARK(BM_ScreenBytes)->DenseRange(0, 3)->Iterations(1);

// The standard bytes of the whole table, for the CPU comparisons.
std::string TableBytes() {
  Door standard(false);
  return standard.Step([&] { WholeTable(standard); });
}

// The floor: the same bytes written to a socket and read back, as a bare program would.
void BM_FloorWriteTableBytes(benchmark::State& state) {
  const std::string bytes = TableBytes();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fds[0], bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) std::abort();
      done += static_cast<std::size_t>(n);
      for (std::size_t got = 0; got < done;) {
        ssize_t r = ::read(fds[1], buffer.data(), buffer.size());
        if (r <= 0) std::abort();
        got += static_cast<std::size_t>(r);
        if (got >= done) break;
      }
    }
  }
  ::close(fds[0]);
  ::close(fds[1]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FloorWriteTableBytes);

// The difference alone: the standard bytes of a whole table taken into the model and the
// difference worked out, each time over the screen the last one left.
void BM_CompactDiffOfTable(benchmark::State& state) {
  const std::string bytes = TableBytes();
  std::size_t sent = 0;
  doorkit::CompactOutput compact([&](std::string_view out) { sent += out.size(); });
  for (auto _ : state) {
    compact.Take(bytes);
    compact.Flush();
  }
  benchmark::DoNotOptimize(sent);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CompactDiffOfTable);

// The door's whole path for the table in each mode: prints, UART, line, then the wait.
void BM_DoorTable(benchmark::State& state) {
  Door d(state.range(0) == 1);
  state.SetLabel(state.range(0) == 1 ? "compact" : "standard");
  std::size_t bytes = 0;
  for (auto _ : state) bytes += d.Step([&] { WholeTable(d); }).size();
  state.counters["bytes_per_table"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DoorTable)->Arg(0)->Arg(1);

}  // namespace
