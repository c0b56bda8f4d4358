// The compact screen mode: the bytes of each game screen in the standard and the compact
// mode against the fewest bytes that could give the same screen, and the CPU of the
// difference per screen against writing the same bytes straight to a socket.
//
// Two references, both from libvterm: both streams are replayed in it, and each screen is
// compared with the one before it.
// - lower_bound: what any sender needs at least, whatever it sends and in whatever order:
//   1 byte per cell that changes (a run of changed blanks at most 3, an erase), 1 byte to
//   reach every run of changed cells but the first (CR, LF and BS are 1 byte), and for every
//   colour the changed cells need, the shortest SGR that sets it from the caller's pen or from
//   another colour needed (parameters every ANSI terminal takes: 0, 1, 5, 30-37, 40-47); a
//   screen that begins with a clear counts from a blank screen, plus the 4 bytes of ESC [2J,
//   and from an unknown pen (a redraw trusts nothing).
// - row_order: what painting row by row costs with the shortest forms: the cells as above,
//   the shortest cursor move into each run (or the cells in between written again), the
//   shortest SGR at each change of colour along the rows, the move to where the cursor ends.
//   The compact mode also paints colour by colour and sends the shorter; it may go below.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "contest/player.h"
#include "doorkit/compact_output.h"
#include "e2e/vterm_screen.h"
#include "game/cards.h"
#include "game/hands.h"
#include "game/table.h"
#include "support/test_door.h"

namespace {

using e2e::VtermScreen;

// A door over the fake platform parts with the game's table, the caller on a loopback line.
struct Door {
  explicit Door(bool compact) {
    door.OpenRemote(true);
    if (compact) door.kit.session.settings.output = doorkit::ScreenOutput::kCompact;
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
  contest::Players players{door.kit};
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
           d.table.HoldLabel(game::HoldMark::kDrop);
         }
       }},
      {"redraw_again", [](Door& d) { WholeTable(d); }},
  };
  return screens;
}

// A terminal with a theme of its own (xterm.js's default colours): the terminal's defaults
// are colours apart from the palette's, as the compact mode keeps them.
void Theme(VtermScreen& screen) { screen.SetDefaultColours(0xD3D7CF, 0x2E3436); }

// The colours a cell shows, from its look ("g bgN fgM blink", "D" for a default colour and
// "+" for a bold one).
doorkit::CallerAttr Attribute(const std::string& look) {
  const std::size_t bg_at = look.find(" bg") + 3;
  doorkit::CallerAttr attr = 0;
  if (look[bg_at] == 'D')
    attr |= doorkit::kDefaultBackground;
  else
    attr |= static_cast<doorkit::CallerAttr>((std::atoi(look.c_str() + bg_at) & 7) << 4);
  if (std::size_t at = look.find(" fg"); at == std::string::npos) {
    attr |= 7;
  } else if (look[at + 3] == 'D') {
    attr |= doorkit::kDefaultForeground | 7;
    if (look[at + 4] == '+') attr |= doorkit::kBold;
  } else {
    attr |= static_cast<doorkit::CallerAttr>(std::atoi(look.c_str() + at + 3) & 15);
  }
  if (look.find(" blink") != std::string::npos) attr |= doorkit::kBlink;
  return attr;
}

// The lower bound described at the top.
std::size_t LowerBound(const std::vector<std::string>& before, const std::string& pen_before,
                       const VtermScreen& after, bool cleared) {
  std::size_t bytes = cleared ? 4 : 0;
  int runs = 0;
  std::vector<doorkit::CallerAttr> solid;   // colours of changed glyphs
  std::vector<doorkit::CallerAttr> blanks;  // colours of changed blanks (only the background)
  auto add = [](std::vector<doorkit::CallerAttr>& set, doorkit::CallerAttr attr) {
    if (std::find(set.begin(), set.end(), attr) == set.end()) set.push_back(attr);
  };
  for (int row = 1; row <= 25; ++row) {
    bool in_run = false;
    int blank_run = 0;
    for (int column = 1; column <= 81; ++column) {
      const bool changed = column <= 80 && after.LookAt(row, column) !=
                                               (cleared ? std::string("  bg0")
                                                        : before[(row - 1) * 80 + column - 1]);
      const std::string look = changed ? after.LookAt(row, column) : std::string();
      const bool blank = changed && look[0] == ' ';
      if (!blank && blank_run > 0) {
        bytes += static_cast<std::size_t>(std::min(blank_run, 3));
        blank_run = 0;
      }
      if (!changed) {
        in_run = false;
        continue;
      }
      if (!in_run) ++runs;
      in_run = true;
      if (blank) {
        ++blank_run;
        add(blanks, static_cast<doorkit::CallerAttr>(Attribute(look) & doorkit::kBackground));
      } else {
        ++bytes;
        add(solid, Attribute(look));
      }
    }
  }
  if (runs > 1) bytes += static_cast<std::size_t>(runs - 1);
  const bool pen_known = !cleared;
  const doorkit::CallerAttr pen = Attribute(pen_before);
  auto colour_cost = [&](doorkit::CallerAttr want, bool blank) {
    std::size_t best = doorkit::SgrFor(pen, pen_known, want, blank).size();
    for (doorkit::CallerAttr from : solid)
      if (from != want || blank)
        best = std::min(best, doorkit::SgrFor(from, true, want, blank).size());
    return best;
  };
  for (doorkit::CallerAttr want : solid) bytes += colour_cost(want, false);
  for (doorkit::CallerAttr want : blanks) {
    bool covered = std::any_of(solid.begin(), solid.end(), [&](doorkit::CallerAttr s) {
      return (s & doorkit::kBackground) == want;
    });
    if (!covered) bytes += colour_cost(want, true);
  }
  return bytes;
}

// The row-order cost described at the top, from the screen before to the screen after.
std::size_t RowOrderBytes(const std::vector<std::string>& before, const std::string& pen_before,
                          const VtermScreen& after, bool cleared, int from_row, int from_column) {
  std::size_t bytes = cleared ? 4 : 0;
  int row_at = from_row;
  int column_at = from_column;
  bool at_known = !cleared;
  doorkit::CallerScreen pen(true);  // the colour the cells painted so far left
  if (cleared)
    pen.ForgetPen();
  else
    pen.Feed(doorkit::SgrFor(0, false, Attribute(pen_before), false));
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
      bytes += sgr.size();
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
    bytes +=
        doorkit::CursorMove(row_at, column_at, at_known, after.CursorRow(), after.CursorColumn())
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
    Theme(standard_view);
    Theme(compact_view);
    std::size_t standard_bytes = 0;
    std::size_t compact_bytes = 0;
    std::size_t lower = 0;
    std::size_t row_order = 0;
    int differing = 0;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(state.range(0)); ++i) {
      std::vector<std::string> before = Looks(standard_view);
      const std::string pen = compact_view.PenLook();
      const int row = standard_view.CursorRow();
      const int column = standard_view.CursorColumn();
      std::string sent = standard.Step([&] { Screens()[i].prints(standard); });
      std::string diff = compact.Step([&] { Screens()[i].prints(compact); });
      standard_view.Feed(sent);
      compact_view.Feed(diff);
      standard_bytes = sent.size();
      compact_bytes = diff.size();
      const bool cleared = sent.find("\x1b[2J") != std::string::npos;
      lower = LowerBound(before, pen, standard_view, cleared);
      row_order = RowOrderBytes(before, pen, standard_view, cleared, row, column);
    }
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (standard_view.LookAt(r, c) != compact_view.LookAt(r, c)) ++differing;
    auto ratio = [](std::size_t a, std::size_t b) {
      return static_cast<double>(a) / static_cast<double>(b);
    };
    state.counters["standard_bytes"] = static_cast<double>(standard_bytes);
    state.counters["compact_bytes"] = static_cast<double>(compact_bytes);
    state.counters["lower_bound"] = static_cast<double>(lower);
    state.counters["row_order"] = static_cast<double>(row_order);
    state.counters["standard_to_bound"] = ratio(standard_bytes, lower);
    state.counters["compact_to_bound"] = ratio(compact_bytes, lower);
    state.counters["compact_to_row_order"] = ratio(compact_bytes, row_order);
    state.counters["cells_differing"] = differing;  // 0: both modes show the same screen
  }
}
BENCHMARK(BM_ScreenBytes)->DenseRange(0, 3)->Iterations(1);

// The standard bytes of the whole table, for the CPU comparisons.
std::string TableBytes() {
  Door standard(false);
  return standard.Step([&] { WholeTable(standard); });
}

// Writes bytes to one end of a socket pair and reads them back at the other, as a bare
// program would send them.
void WriteThrough(const int fds[2], const std::string& bytes, std::vector<char>& buffer) {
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

// The floor: the same bytes written to a socket and read back, as a bare program would.
void BM_FloorWriteTableBytes(benchmark::State& state) {
  const std::string bytes = TableBytes();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::vector<char> buffer(65536);
  for (auto _ : state) WriteThrough(fds, bytes, buffer);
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
  state.counters["bytes_per_table"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DoorTable)->Arg(0)->Arg(1);

}  // namespace

namespace {

// The two above in turns, each table timed on its own, so that the ratio of working out the
// difference to the floor of writing the standard bytes is measured under the same load.
void BM_CompactDiffBesideTheFloor(benchmark::State& state) {
  const std::string bytes = TableBytes();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::vector<char> buffer(65536);
  std::size_t sent = 0;
  doorkit::CompactOutput compact([&](std::string_view out) { sent += out.size(); });
  double floor_seconds = 0;
  double diff_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    WriteThrough(fds, bytes, buffer);
    const auto middle = std::chrono::steady_clock::now();
    compact.Take(bytes);
    compact.Flush();
    const auto end = std::chrono::steady_clock::now();
    floor_seconds += std::chrono::duration<double>(middle - start).count();
    diff_seconds += std::chrono::duration<double>(end - middle).count();
  }
  ::close(fds[0]);
  ::close(fds[1]);
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_us"] = 1e6 * floor_seconds / n;
  state.counters["diff_us"] = 1e6 * diff_seconds / n;
  state.counters["ratio_to_floor"] = floor_seconds > 0 ? diff_seconds / floor_seconds : 0;
  state.counters["compact_bytes_per_table"] = static_cast<double>(sent) / n;
}
BENCHMARK(BM_CompactDiffBesideTheFloor);

}  // namespace
