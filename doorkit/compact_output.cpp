#include "doorkit/compact_output.h"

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
    if (column - to <= 3) KeepShorter(best, std::string(static_cast<std::size_t>(column - to), '\b'));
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

CompactOutput::CompactOutput(Sink sink) : sink_(std::move(sink)) {}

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
    if (target_.Classify(token) == CallerScreen::Kind::kScreen) {
      target_.Apply(token);
      continue;
    }
    // What comes before it is shown first, then it goes out as it is; the caller's screen is
    // then what the model makes of it.
    Send(true);
    target_.Apply(token);
    shown_.CopyStateFrom(target_);
    target_.TakeChanges();
    bytes_sent_ += token.size();
    sink_(token);
  }
}

void CompactOutput::Flush() { Send(false); }

void CompactOutput::Finish() {
  Send(true);
  if (!partial_.empty()) {
    std::string rest = std::move(partial_);
    partial_.clear();
    bytes_sent_ += rest.size();
    sink_(rest);
  }
}

void CompactOutput::Reset() {
  partial_.clear();
  target_ = CallerScreen(false);
  shown_ = CallerScreen(true);
}

void CompactOutput::Emit(std::string_view bytes, std::string& out) {
  out += bytes;
  shown_.Feed(bytes);
}

bool CompactOutput::NeedsPaint(int row, int column) const {
  const CallerCell& want = target_.At(row, column);
  return want.known && !LookAlike(want, shown_.At(row, column));
}

void CompactOutput::Send(bool sync) {
  if (sending_) return;
  sending_ = true;
  CallerScreen::Changes changes = target_.TakeChanges();
  std::string out;
  if (changes.any || sync) {
    if (changes.cleared) {
      // A clear starts from a blank screen: nothing the caller shows is trusted, not even
      // the colour it clears in, so that a redraw repairs a screen that line noise garbled.
      shown_.ForgetPen();
      Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), changes.clear_pen, true), out);
      Emit("\x1b[2J", out);
    } else if (changes.scrolls > 0 && changes.scrolls < kRows) {
      Scroll(changes.scrolls, out);
    }
    Paint(out);
    if (target_.CursorKnown()) {
      const int row = target_.CursorRow();
      const int column = target_.CursorColumn();
      if (target_.PendingWrap()) {
        // The last column was just written: written again last, it leaves the cursor
        // where the standard output leaves it on every terminal.
        const CallerCell& cell = target_.At(row, column);
        MoveTo(row, column, out);
        Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), cell.attr, false), out);
        Emit(std::string(1, static_cast<char>(cell.ch)), out);
      } else if (!shown_.CursorKnown() || shown_.PendingWrap() || shown_.CursorRow() != row ||
                 shown_.CursorColumn() != column) {
        MoveTo(row, column, out);
      }
    }
    if (sync && target_.PenKnown())
      Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), target_.Pen(), false), out);
  }
  if (!out.empty()) {
    bytes_sent_ += out.size();
    sink_(out);
  }
  sending_ = false;
}

void CompactOutput::Scroll(int lines, std::string& out) {
  // Scrolling the caller's screen as the model scrolled pays when it leaves fewer cells to
  // paint than painting over the lines where they stand.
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
  MoveTo(kRows, 1, out);
  Emit(std::string(static_cast<std::size_t>(lines), '\n'), out);
}

void CompactOutput::MoveTo(int row, int column, std::string& out) {
  const bool known = shown_.CursorKnown() && !shown_.PendingWrap();
  if (known && shown_.CursorRow() == row && shown_.CursorColumn() == column) return;
  std::string move = CursorMove(shown_.CursorRow(), shown_.CursorColumn(), known, row, column);
  if (known && shown_.CursorRow() == row && shown_.CursorColumn() < column) {
    // Writing the cells in between again is shorter than a move when they are few and
    // need no change of attribute.
    std::string same;
    for (int c = shown_.CursorColumn(); c < column; ++c) {
      const CallerCell& cell = target_.At(row, c);
      if (!cell.known || !SgrFor(shown_.Pen(), shown_.PenKnown(), cell.attr, IsBlank(cell)).empty()) {
        same.clear();
        break;
      }
      same.push_back(static_cast<char>(cell.ch));
    }
    if (!same.empty() && same.size() <= move.size()) move = std::move(same);
  }
  Emit(move, out);
}

void CompactOutput::Paint(std::string& out) {
  // A last-column cell the cursor waits behind is written last, where the cursor is placed.
  const bool pending = target_.CursorKnown() && target_.PendingWrap();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!NeedsPaint(row, column)) continue;
      if (pending && row == target_.CursorRow() && column == kColumns) continue;
      const CallerCell& want = target_.At(row, column);
      // A blank rest of the row on one background is erased in one sequence.
      if (IsBlank(want)) {
        int differing = 0;
        bool blank_tail = true;
        for (int c = column; c <= kColumns && blank_tail; ++c) {
          const CallerCell& cell = target_.At(row, c);
          blank_tail = cell.known && IsBlank(cell) && LookAlike(cell, want);
          if (NeedsPaint(row, c)) ++differing;
        }
        if (blank_tail && differing >= 4) {
          MoveTo(row, column, out);
          Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), want.attr, true), out);
          Emit("\x1b[K", out);
          break;
        }
      }
      MoveTo(row, column, out);
      Emit(SgrFor(shown_.Pen(), shown_.PenKnown(), want.attr, IsBlank(want)), out);
      Emit(std::string(1, static_cast<char>(want.ch)), out);
    }
  }
}

}  // namespace doorkit
