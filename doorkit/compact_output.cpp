#include "doorkit/compact_output.h"

#include <array>
#include <utility>
#include <vector>

namespace doorkit {

namespace {

constexpr int kRows = CallerScreen::kRows;
constexpr int kColumns = CallerScreen::kColumns;
const std::string kCsi = "\x1b[";

std::string Csi(int n, char final) { return kCsi + (n == 1 ? "" : std::to_string(n)) + final; }

void KeepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// Along one row, from a known column.
std::string Horizontal(int column, int to) {
  if (column == to) return {};
  std::string best;
  if (to > column) {
    best = Csi(to - column, 'C');
  } else {
    best = Csi(column - to, 'D');
    if (column - to <= 3)
      KeepShorter(best, std::string(static_cast<std::size_t>(column - to), '\b'));
  }
  if (to == 1) KeepShorter(best, "\r");
  if (to > 1) KeepShorter(best, "\r" + Csi(to - 1, 'C'));
  return best;
}

bool IsBlank(const CallerCell& cell) { return cell.ch == ' '; }

}  // namespace

std::string CursorMove(int row, int column, bool from_known, int to_row, int to_column) {
  std::string best = kCsi;
  if (to_row != 1 || to_column != 1) best += std::to_string(to_row);
  if (to_column != 1) best += ";" + std::to_string(to_column);
  best += "H";
  if (!from_known) return best;
  if (row == to_row) {
    KeepShorter(best, Horizontal(column, to_column));
  } else if (to_row > row) {
    // CR before every LF: a terminal that takes LF as a new line then agrees with one that
    // does not.
    std::string down = "\r";
    for (int r = row; r < to_row; ++r) down += '\n';
    KeepShorter(best, down + Horizontal(1, to_column));
    KeepShorter(best, Csi(to_row - row, 'B') + Horizontal(column, to_column));
  } else {
    KeepShorter(best, Csi(row - to_row, 'A') + Horizontal(column, to_column));
  }
  return best;
}

CompactOutput::CompactOutput(Sink sink) : sink_(std::move(sink)) { shown_.ForgetPen(); }

void CompactOutput::Take(std::string_view bytes) {
  std::string joined;
  if (!partial_.empty()) {
    joined = std::move(partial_) + std::string(bytes);
    partial_.clear();
    bytes = joined;
  }
  while (!bytes.empty()) {
    const std::size_t length = CallerScreen::TokenLength(bytes);
    if (length == 0) {
      partial_ = std::string(bytes);
      return;
    }
    std::string_view token = bytes.substr(0, length);
    bytes.remove_prefix(length);
    const CallerScreen::Kind kind = target_.Classify(token);
    if (kind == CallerScreen::Kind::kScreen && !passing_) {
      target_.Apply(token, kind);
      continue;
    }
    // What comes before it is shown first, then it goes out as it is; the caller's screen is
    // then what the model makes of it.
    if (!passing_) Send(true);
    target_.Apply(token, kind);
    shown_.CopyStateFrom(target_);
    target_.TakeChanges();
    PassThrough(token, kind);
    Deliver(token);
  }
}

void CompactOutput::PassThrough(std::string_view token, CallerScreen::Kind kind) {
  const bool csi = token.size() >= 3 && token[0] == '\x1b' && token[1] == '[';
  if (csi && token.back() == 'r') {
    // A scroll region is state this model does not follow: until it is reset, everything
    // goes out as it is.
    const std::string_view params = token.substr(2, token.size() - 3);
    region_set_ = !(params.empty() || params == "1;25");
  }
  if (kind == CallerScreen::Kind::kUnknown) {
    // After a token the model cannot follow, the caller's terminal may hold state of its own
    // (a saved cursor, a colour the model does not know): the standard bytes go out as they
    // stand until a clear in a known colour makes the screen known again.
    passing_ = true;
  } else if (passing_ && csi && token.back() == 'J' && token.substr(2, token.size() - 3) == "2" &&
             target_.PenKnown() && !region_set_) {
    passing_ = false;
    shown_.ForgetCursor();  // a clear homes the cursor on some terminals only
  }
}

void CompactOutput::Flush() { Send(false); }

void CompactOutput::Finish() {
  Send(true);
  if (!partial_.empty()) {
    std::string rest = std::move(partial_);
    partial_.clear();
    Deliver(rest);
  }
}

void CompactOutput::Reset() {
  partial_.clear();
  target_ = CallerScreen(false);
  shown_ = CallerScreen(true);
  shown_.ForgetPen();  // the caller's terminal may be in any colour
  passing_ = false;
  region_set_ = false;
}

namespace {

// A cell that the pen paints as it should look: the same attribute, or for a blank the same
// background.
bool Fits(const CallerScreen& shown, const CallerCell& cell) {
  if (!shown.PenKnown()) return false;
  if (IsBlank(cell)) return ((shown.Pen() ^ cell.attr) & kBackground) == 0;
  return shown.Pen() == cell.attr;
}

// Paints the target over a copy of the caller's screen: the bytes go into out, and the copy
// follows every byte as the caller's terminal does.
class Painter {
 public:
  Painter(const CallerScreen& target, const CallerScreen& shown) : target_(target), shown_(shown) {}

  const std::string& out() const { return out_; }
  const CallerScreen& shown() const { return shown_; }

  void Emit(std::string_view bytes) {
    out_ += bytes;
    shown_.Feed(bytes);
  }

  // A clear: nothing the caller shows is trusted, not even the colour it clears in, so that
  // a redraw repairs a screen that line noise garbled.
  void Clear(CallerAttr pen) {
    shown_.ForgetPen();
    Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), pen, true));
    Emit("\x1b[2J");
  }

  // Scrolls the caller's screen as the model scrolled, when that leaves fewer cells to paint
  // than painting over the lines where they stand.
  void Scroll(int lines) {
    int in_place = 0;
    int scrolled = lines;
    for (int row = 1; row <= kRows; ++row)
      for (int column = 1; column <= kColumns; ++column) {
        const CallerCell& want = target_.At(row, column);
        if (!want.known) continue;
        if (!LookAlike(want, shown_.At(row, column))) ++in_place;
        if (row + lines > kRows ? !IsBlank(want) : !LookAlike(want, shown_.At(row + lines, column)))
          ++scrolled;
      }
    if (scrolled + 6 >= in_place) return;
    MoveTo(kRows, 1);
    Emit(std::string(static_cast<std::size_t>(lines), '\n'));
  }

  // Row by row, each cell in the colour it needs.
  void RowByRow() {
    for (int row = 1; row <= kRows; ++row)
      for (int column = 1; column <= kColumns; ++column) {
        if (!NeedsPaint(row, column)) continue;
        if (EraseTail(row, column)) break;
        PaintCell(row, column);
      }
  }

  // One colour at a time: every cell the pen paints, row by row, then the colour with the
  // most cells left. Fewer colour changes for more cursor moves: it pays where colours
  // alternate along the rows, as in the bevelled boxes.
  void ByColour() {
    std::vector<std::pair<int, int>> left;  // the cells still to paint, row by row
    for (int row = 1; row <= kRows; ++row)
      for (int column = 1; column <= kColumns; ++column)
        if (NeedsPaint(row, column)) left.emplace_back(row, column);
    while (!left.empty()) {
      std::array<int, 1024> count{};
      bool fits = false;
      int first_blank = -1;
      for (auto [row, column] : left) {
        const CallerCell& cell = target_.At(row, column);
        fits = fits || Fits(shown_, cell);
        if (!IsBlank(cell))
          ++count[cell.attr];
        else if (first_blank < 0)
          first_blank = cell.attr;
      }
      if (!fits) {
        int best = -1;
        for (int attr = 0; attr < 1024; ++attr)
          if (count[attr] > 0 && (best < 0 || count[attr] > count[best])) best = attr;
        if (best >= 0)
          Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), static_cast<CallerAttr>(best), false));
        else
          Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), static_cast<CallerAttr>(first_blank), true));
      }
      int erased_row = 0;
      for (auto [row, column] : left) {
        if (row == erased_row || !Fits(shown_, target_.At(row, column)) || !NeedsPaint(row, column))
          continue;
        if (EraseTail(row, column))
          erased_row = row;
        else
          PaintCell(row, column);
      }
      std::erase_if(left, [&](const std::pair<int, int>& cell) {
        return !NeedsPaint(cell.first, cell.second);
      });
    }
  }

  // The caller's cursor goes where the standard output leaves it.
  void PlaceCursor() {
    if (!target_.CursorKnown()) return;
    const int row = target_.CursorRow();
    const int column = target_.CursorColumn();
    if (shown_.CursorKnown() && shown_.CursorRow() == row && shown_.CursorColumn() == column &&
        shown_.PendingWrap() == target_.PendingWrap())
      return;
    if (target_.PendingWrap() && target_.At(row, column).known) {
      // The last column was just written: written again last, it leaves the cursor where
      // the standard output leaves it on every terminal.
      const CallerCell& cell = target_.At(row, column);
      MoveTo(row, column);
      Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), cell.attr, false));
      Emit(std::string(1, static_cast<char>(cell.ch)));
    } else {
      MoveTo(row, column);
    }
  }

  void MatchPen() {
    if (target_.PenKnown()) Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), target_.Pen(), false));
  }

 private:
  bool NeedsPaint(int row, int column) const {
    const CallerCell& want = target_.At(row, column);
    if (!want.known || LookAlike(want, shown_.At(row, column))) return false;
    // A last-column cell the cursor waits behind is written last, where the cursor is placed.
    return !(column == kColumns && target_.PendingWrap() && target_.CursorKnown() &&
             row == target_.CursorRow());
  }

  void PaintCell(int row, int column) {
    const CallerCell& want = target_.At(row, column);
    MoveTo(row, column);
    Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), want.attr, IsBlank(want)));
    Emit(std::string(1, static_cast<char>(want.ch)));
  }

  // A blank rest of the row on one background, with at least four cells to change, is
  // erased in one sequence.
  bool EraseTail(int row, int column) {
    const CallerCell& want = target_.At(row, column);
    if (!IsBlank(want)) return false;
    int differing = 0;
    for (int c = column; c <= kColumns; ++c) {
      const CallerCell& cell = target_.At(row, c);
      if (!cell.known || !IsBlank(cell) || !LookAlike(cell, want)) return false;
      if (NeedsPaint(row, c)) ++differing;
    }
    if (differing < 4) return false;
    MoveTo(row, column);
    Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), want.attr, true));
    Emit("\x1b[K");
    return true;
  }

  void MoveTo(int row, int column) {
    const bool known = shown_.CursorKnown() && !shown_.PendingWrap();
    if (known && shown_.CursorRow() == row && shown_.CursorColumn() == column) return;
    std::string move = CursorMove(shown_.CursorRow(), shown_.CursorColumn(), known, row, column);
    if (known && shown_.CursorRow() == row && shown_.CursorColumn() < column) {
      // Writing the cells in between is shorter than a move when they are few, and each is
      // either painted right by the pen or still to be painted in its own colour later.
      std::string same;
      for (int c = shown_.CursorColumn(); c < column && same.size() <= move.size(); ++c) {
        const CallerCell& cell = target_.At(row, c);
        if (!cell.known || (!Fits(shown_, cell) && !NeedsPaint(row, c))) {
          same.clear();
          break;
        }
        same.push_back(static_cast<char>(cell.ch));
      }
      if (!same.empty() && same.size() <= move.size()) move = std::move(same);
    }
    Emit(move);
  }

  const CallerScreen& target_;
  CallerScreen shown_;
  std::string out_;
};

}  // namespace

void CompactOutput::ForgetShown() {
  shown_ = CallerScreen(true);
  shown_.ForgetPen();
}

void CompactOutput::Deliver(std::string_view bytes) {
  ++depth_;
  struct Depth {
    int& depth;
    ~Depth() { --depth; }
  } guard{depth_};
  bytes_sent_ += bytes.size();
  sink_(bytes);
  if (cut_ && depth_ == 1) {
    // Output was painted in the middle of these bytes, and the rest of them came after it:
    // nothing on the caller's screen is certain, so the next flush paints it whole.
    cut_ = false;
    ForgetShown();
    target_.MarkChanged();
  }
}

void CompactOutput::Send(bool sync) {
  if (depth_ > 0) {
    // Asked for while earlier bytes are still going out: a wait inside them (the caller
    // holding the output back) printed something, on the way out of the call. How much of
    // the earlier bytes arrived is unknown, so the caller's screen is painted whole.
    if (!target_.Changed() && !sync) return;
    ForgetShown();
    cut_ = true;
  }
  CallerScreen::Changes changes = target_.TakeChanges();
  if (changes.any || sync) {
    Painter base(target_, shown_);
    if (changes.cleared) {
      base.Clear(changes.clear_pen);
    } else if (changes.scrolls > 0 && changes.scrolls < kRows) {
      base.Scroll(changes.scrolls);
    }
    // Both orders are tried; the shorter goes out.
    Painter rows = base;
    rows.RowByRow();
    rows.PlaceCursor();
    Painter colours = base;
    colours.ByColour();
    colours.PlaceCursor();
    Painter& chosen = colours.out().size() < rows.out().size() ? colours : rows;
    if (sync) chosen.MatchPen();
    shown_ = chosen.shown();
    if (!chosen.out().empty()) Deliver(chosen.out());
  }
}

}  // namespace doorkit
