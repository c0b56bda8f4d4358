#include "doorkit/compact_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <utility>
#include <vector>

namespace doorkit {

namespace {

constexpr int kRows = CallerScreen::kRows;
constexpr int kColumns = CallerScreen::kColumns;
// A cursor move's bytes, built without a heap allocation.
struct MoveBytes {
  char data[48];
  int size = 0;
  void Put(char c) { data[size++] = c; }
  void Repeat(char c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
  void Number(int n) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count > 0) Put(digits[--count]);
  }
  void Csi(int n, char final) {
    Put('\x1b');
    Put('[');
    if (n != 1) Number(n);
    Put(final);
  }
  std::string_view View() const { return {data, static_cast<std::size_t>(size)}; }
};

int Digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }
// The length of ESC [ n final (n left out when 1).
int CsiLength(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }

// A move along one row from a known column, chosen by length before a byte is written.
struct HorizontalMove {
  enum Kind { kNone, kForward, kBack, kBackSpaces, kHome } kind = kNone;
  int length = 0;
};

HorizontalMove Horizontal(int column, int to) {
  HorizontalMove best;
  if (column == to) return best;
  if (to > column) {
    best = {HorizontalMove::kForward, CsiLength(to - column)};
  } else {
    best = {HorizontalMove::kBack, CsiLength(column - to)};
    if (column - to <= 3 && column - to < best.length)
      best = {HorizontalMove::kBackSpaces, column - to};
  }
  const int home = 1 + (to > 1 ? CsiLength(to - 1) : 0);
  if (home < best.length) best = {HorizontalMove::kHome, home};
  return best;
}

void Write(MoveBytes& out, const HorizontalMove& move, int column, int to) {
  switch (move.kind) {
    case HorizontalMove::kNone:
      return;
    case HorizontalMove::kForward:
      out.Csi(to - column, 'C');
      return;
    case HorizontalMove::kBack:
      out.Csi(column - to, 'D');
      return;
    case HorizontalMove::kBackSpaces:
      out.Repeat('\b', column - to);
      return;
    case HorizontalMove::kHome:
      out.Put('\r');
      if (to > 1) out.Csi(to - 1, 'C');
      return;
  }
}

// The shortest move of its kind (see CursorMove), chosen by length, then written.
class Move {
 public:
  Move(int row, int column, bool from_known, int to_row, int to_column)
      : row_(row), column_(column), to_row_(to_row), to_column_(to_column) {
    length_ = 3 + (to_row != 1 || to_column != 1 ? Digits(to_row) : 0) +
              (to_column != 1 ? 1 + Digits(to_column) : 0);
    if (!from_known) return;
    if (row == to_row) {
      Consider(kAlong, Horizontal(column, to_column), 0);
    } else if (to_row > row) {
      // CR before every LF: a terminal that takes LF as a new line then agrees with one that
      // does not.
      Consider(kLineFeeds, Horizontal(1, to_column), 1 + (to_row - row));
      Consider(kDown, Horizontal(column, to_column), CsiLength(to_row - row));
    } else {
      Consider(kUp, Horizontal(column, to_column), CsiLength(row - to_row));
    }
  }
  int length() const { return length_; }
  MoveBytes Bytes() const {
    MoveBytes out;
    switch (kind_) {
      case kAbsolute:
        out.Put('\x1b');
        out.Put('[');
        if (to_row_ != 1 || to_column_ != 1) out.Number(to_row_);
        if (to_column_ != 1) {
          out.Put(';');
          out.Number(to_column_);
        }
        out.Put('H');
        break;
      case kAlong:
        Write(out, along_, column_, to_column_);
        break;
      case kLineFeeds:
        out.Put('\r');
        out.Repeat('\n', to_row_ - row_);
        Write(out, along_, 1, to_column_);
        break;
      case kDown:
        out.Csi(to_row_ - row_, 'B');
        Write(out, along_, column_, to_column_);
        break;
      case kUp:
        out.Csi(row_ - to_row_, 'A');
        Write(out, along_, column_, to_column_);
        break;
    }
    return out;
  }

 private:
  enum Kind { kAbsolute, kAlong, kLineFeeds, kDown, kUp };
  void Consider(Kind kind, const HorizontalMove& along, int vertical) {
    if (vertical + along.length < length_) {
      kind_ = kind;
      along_ = along;
      length_ = vertical + along.length;
    }
  }
  int row_, column_, to_row_, to_column_;
  Kind kind_ = kAbsolute;
  HorizontalMove along_;
  int length_;
};

bool IsBlank(const CallerCell& cell) { return cell.ch == ' '; }

// A cell as one word, to compare cells without looking at their fields one by one.
static_assert(sizeof(CallerCell) == 4 && std::is_trivially_copyable_v<CallerCell>);
constexpr std::uint32_t Word(const CallerCell& cell) { return std::bit_cast<std::uint32_t>(cell); }
constexpr std::uint32_t kKnownBits = Word(CallerCell{0, true, 0});
constexpr std::uint32_t kGlyphBits = Word(CallerCell{0xFF, false, 0});
constexpr std::uint32_t kBlankGlyph = Word(CallerCell{' ', false, 0});
// What a blank does not show: every attribute bit but the background.
constexpr std::uint32_t kUnseenOnBlank =
    Word(CallerCell{0, false, static_cast<CallerAttr>(~kBackground)});

// The same as !want.known || LookAlike(want, shown), in a few word operations.
inline bool LooksRight(const CallerCell& want, const CallerCell& shown) {
  const std::uint32_t w = Word(want);
  if ((w & kKnownBits) == 0) return true;
  const std::uint32_t diff = w ^ Word(shown);
  if (diff == 0) return true;
  return (w & kGlyphBits) == kBlankGlyph && (diff & ~kUnseenOnBlank) == 0;
}

}  // namespace

std::string CursorMove(int row, int column, bool from_known, int to_row, int to_column) {
  return std::string(Move(row, column, from_known, to_row, to_column).Bytes().View());
}

CompactOutput::CompactOutput(Sink sink)
    : sink_(std::move(sink)), lists_(std::make_unique<PaintLists>()) {
  shown_.ForgetPen();
}

CompactOutput::~CompactOutput() = default;

void CompactOutput::Take(std::string_view bytes) {
  std::string joined;
  if (!partial_.empty()) {
    joined = std::move(partial_) + std::string(bytes);
    partial_.clear();
    bytes = joined;
  }
  while (!bytes.empty()) {
    if (!passing_) {
      // Glyphs at a known place in a known colour: straight into the model.
      if (const std::size_t glyphs = target_.PutGlyphs(bytes)) {
        bytes.remove_prefix(glyphs);
        continue;
      }
      // The commonest sequences, read once.
      if (const std::size_t sequence = target_.ApplyColourOrPlace(bytes)) {
        bytes.remove_prefix(sequence);
        continue;
      }
    }
    const std::size_t length = CallerScreen::TokenLength(bytes);
    if (length == 0) {
      partial_ = std::string(bytes);
      return;
    }
    std::string_view token = bytes.substr(0, length);
    bytes.remove_prefix(length);
    if (!passing_ && target_.ApplyIfScreen(token)) continue;
    const CallerScreen::Kind kind = target_.Classify(token);
    // What comes before it is shown first, then it goes out as it is; the caller's screen is
    // then what the model makes of it.
    if (!passing_) Send(true);
    target_.Apply(token, kind);
    shown_.CopyStateFrom(target_);
    target_.TakeChanges();
    shown_is_target_ = true;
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
    shown_is_target_ = false;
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
  shown_is_target_ = false;
}

namespace {

// A cell that the pen paints as it should look: the same attribute, or for a blank the same
// background.
bool Fits(const CallerScreen& shown, const CallerCell& cell) {
  if (!shown.PenKnown()) return false;
  if (IsBlank(cell)) return ((shown.Pen() ^ cell.attr) & kBackground) == 0;
  return shown.Pen() == cell.attr;
}

// Where each row of the target with cells to paint ends in known blanks on one background:
// the first column of that tail (kColumns + 1 when the last cell is not such a blank).
struct BlankTails {
  int Find(const CallerScreen& target, int row) {
    const CallerCell& last = target.At(row, kColumns);
    int start = kColumns + 1;
    if (last.known && IsBlank(last)) {
      start = kColumns;
      while (start > 1 && LookAlike(target.At(row, start - 1), last) &&
             IsBlank(target.At(row, start - 1)))
        --start;
    }
    return first[static_cast<std::size_t>(row - 1)] = start;
  }
  std::array<int, kRows> first;
};

}  // namespace

// The working lists of a difference, kept from one to the next so that painting allocates
// nothing once they have grown.
struct PaintLists {
  // The cells to paint, row by row (index (row - 1) * kColumns + column - 1), and the fewest
  // bytes that can paint each row's in row order from another row: a byte a cell (at most 3
  // for the blank tail, ESC [K), a byte to reach each run of them, and the colour changes
  // from one to the next (at least ESC [Nm while only the pen's background is sure).
  std::vector<int> cells;
  std::array<int, kRows> least_bytes{};
  // The colour pass's cells: each colour's glyphs and each background's blanks.
  struct Colour {
    CallerAttr attr = 0;
    std::vector<int> cells;
  };
  std::vector<Colour> glyphs;
  std::array<std::vector<int>, 16> blanks;
};

namespace {

// Paints the target over a screen that stands for the caller's: the bytes go into out, and
// the screen follows every byte as the caller's terminal does (told what each byte does where the
// painter knows it, fed the bytes otherwise).
class Painter {
 public:
  Painter(const CallerScreen& target, BlankTails& tails, PaintLists& lists, CallerScreen& shown)
      : target_(target), tails_(tails), lists_(lists), shown_(shown) {}
  // A painter that goes on from where other stands, on shown (a copy of other's screen).
  Painter(const Painter& other, CallerScreen& shown)
      : target_(other.target_),
        tails_(other.tails_),
        lists_(other.lists_),
        shown_(shown),
        out_(other.out_),
        limit_(other.limit_),
        gave_up_(other.gave_up_) {}
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  const std::string& out() const { return out_; }
  const CallerScreen& shown() const { return shown_; }
  // Finds the cells to paint, for this painter and its copies. Painting never spoils a
  // cell that was right, so the other cells are left alone from then on.
  void FindCellsToPaint() {
    lists_.cells.clear();
    for (int row = 1; row <= kRows; ++row) {
      int tail = 0;
      int bytes = 0;
      int in_tail = 0;
      int last_column = -1;
      const CallerCell* last = nullptr;
      CallerAttr pen = 0;
      bool exact = false;
      for (int column = 1; column <= kColumns; ++column) {
        if (!NeedsPaint(row, column)) continue;
        if (last == nullptr) tail = tails_.Find(target_, row);
        lists_.cells.push_back((row - 1) * kColumns + column - 1);
        const CallerCell& cell = target_.At(row, column);
        if (column >= tail)
          ++in_tail;
        else
          ++bytes;
        if (column != last_column + 1 && !(column >= tail && in_tail > 1)) ++bytes;
        // The pen the row's painting leaves, as it goes: exactly so from its first glyph on,
        // only its background before that.
        const bool blank = IsBlank(cell);
        if (last != nullptr) {
          if (exact) {
            const SgrBytes sgr = SgrChange(pen, true, cell.attr, blank);
            bytes += sgr.size;
            pen = sgr.result;
          } else if (((pen ^ cell.attr) & kBackground) != 0) {
            bytes += 4;
          }
        }
        if (!blank) {
          pen = cell.attr;
          exact = true;
        } else if (!exact) {
          pen = cell.attr;
        }
        last = &cell;
        last_column = column;
      }
      lists_.least_bytes[static_cast<std::size_t>(row - 1)] = bytes + std::min(in_tail, 3);
    }
  }

  // Gives up once the bytes so far and the fewest that can paint what is left reach the
  // limit.
  bool OverLimit(std::size_t least_left) {
    if (out_.size() + least_left >= limit_) gave_up_ = true;
    return gave_up_;
  }
  // A painter whose bytes reach limit stops there: another one has done it in fewer.
  void GiveUpAt(std::size_t limit) { limit_ = limit; }
  bool GaveUp() const { return gave_up_; }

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
    // The rows below the one being painted are untouched until it is their turn.
    std::size_t least_left = 0;
    for (int least : lists_.least_bytes) least_left += static_cast<std::size_t>(least);
    int at_row = 0;
    int erased_row = 0;
    for (int index : lists_.cells) {
      const int row = index / kColumns + 1;
      const int column = index % kColumns + 1;
      if (at_row < row) {
        for (; at_row < row; ++at_row)
          least_left -=
              static_cast<std::size_t>(lists_.least_bytes[static_cast<std::size_t>(at_row)]);
        // This row's too, less the move into it (the cursor may stand there already).
        const int here = lists_.least_bytes[static_cast<std::size_t>(row - 1)];
        if (OverLimit(least_left + static_cast<std::size_t>(std::max(0, here - 1)))) return;
      }
      if (row == erased_row || !NeedsPaint(row, column)) continue;
      const bool erased = EraseTail(row, column);
      if (!erased) PaintCell(row, column);
      if (OverLimit(least_left)) return;
      if (erased) erased_row = row;
    }
  }

  // One colour at a time: every cell the pen paints, row by row, then the colour with the
  // most cells left. Fewer colour changes for more cursor moves: it pays where colours
  // alternate along the rows, as in the bevelled boxes.
  //
  // Each round paints exactly the cells its pen fits (the glyphs of its colour, the blanks on
  // its background), and nothing a round writes changes whether any other cell needs paint:
  // so the cells are sorted into colours once, and each round takes its own away.
  void ByColour() {
    std::vector<PaintLists::Colour>& glyphs = lists_.glyphs;
    std::array<std::vector<int>, 16>& blanks = lists_.blanks;
    std::size_t colours = 0;
    for (std::vector<int>& list : blanks) list.clear();
    bool fits = false;
    for (int index : lists_.cells) {
      const CallerCell& cell = target_.At(index / kColumns + 1, index % kColumns + 1);
      fits = fits || Fits(shown_, cell);
      if (IsBlank(cell)) {
        blanks[BackgroundIndex(cell.attr)].push_back(index);
        continue;
      }
      std::size_t at = 0;
      while (at < colours && glyphs[at].attr != cell.attr) ++at;
      if (at == colours) {
        if (colours == glyphs.size()) glyphs.emplace_back();
        glyphs[at].attr = cell.attr;
        glyphs[at].cells.clear();
        ++colours;
      }
      glyphs[at].cells.push_back(index);
    }
    for (;;) {
      std::size_t glyphs_left = 0;
      for (std::size_t i = 0; i < colours; ++i) glyphs_left += glyphs[i].cells.size();
      if (OverLimit(glyphs_left)) return;
      if (!fits) {
        // The colour with the most glyphs; of equals, the lowest attribute. Without glyphs,
        // the background of the first blank.
        int best = -1;
        std::size_t most = 0;
        for (std::size_t i = 0; i < colours; ++i) {
          const std::size_t n = glyphs[i].cells.size();
          if (n > 0 && (n > most || (n == most && glyphs[i].attr < best))) {
            best = glyphs[i].attr;
            most = n;
          }
        }
        if (best >= 0) {
          Pen(static_cast<CallerAttr>(best), false);
        } else {
          int first = -1;
          for (const std::vector<int>& list : blanks)
            if (!list.empty() && (first < 0 || list.front() < first)) first = list.front();
          if (first < 0) return;  // nothing left to paint
          Pen(target_.At(first / kColumns + 1, first % kColumns + 1).attr, true);
        }
      }
      fits = false;  // the next round's pen fits none of the cells left
      // Every cell the pen paints as it should look, row by row.
      std::vector<int> none;
      std::vector<int>* same_colour = &none;
      for (std::size_t i = 0; i < colours; ++i)
        if (glyphs[i].attr == shown_.Pen()) same_colour = &glyphs[i].cells;
      std::vector<int>& same_background = blanks[BackgroundIndex(shown_.Pen())];
      std::size_t g = 0;
      std::size_t b = 0;
      int erased_row = 0;
      while (g < same_colour->size() || b < same_background.size()) {
        int index;
        if (b == same_background.size() ||
            (g < same_colour->size() && (*same_colour)[g] < same_background[b]))
          index = (*same_colour)[g++];
        else
          index = same_background[b++];
        const int row = index / kColumns + 1;
        const int column = index % kColumns + 1;
        if (row == erased_row || !NeedsPaint(row, column)) continue;
        if (EraseTail(row, column))
          erased_row = row;
        else
          PaintCell(row, column);
        if (OverLimit(0)) return;
      }
      same_colour->clear();
      same_background.clear();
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
      Pen(cell.attr, false);
      Glyph(cell.ch);
    } else {
      MoveTo(row, column);
    }
  }

  void MatchPen() {
    if (target_.PenKnown()) Pen(target_.Pen(), false);
  }

 private:
  // The pen that paints want (for a blank, its background).
  void Pen(CallerAttr want, bool blank) {
    if (shown_.PenKnown() &&
        (blank ? ((shown_.Pen() ^ want) & kBackground) == 0 : shown_.Pen() == want))
      return;
    const SgrBytes sgr = SgrChange(shown_.Pen(), shown_.PenKnown(), want, blank);
    if (sgr.size == 0) return;
    out_.append(sgr.data, sgr.size);
    shown_.SetPen(sgr.result);
  }

  void Glyph(std::uint8_t ch) {
    out_.push_back(static_cast<char>(ch));
    shown_.PutGlyph(ch);
  }

  bool NeedsPaint(int row, int column) const {
    if (LooksRight(target_.At(row, column), shown_.At(row, column))) return false;
    // A last-column cell the cursor waits behind is written last, where the cursor is placed.
    return !(column == kColumns && target_.PendingWrap() && target_.CursorKnown() &&
             row == target_.CursorRow());
  }

  void PaintCell(int row, int column) {
    const CallerCell& want = target_.At(row, column);
    MoveTo(row, column);
    Pen(want.attr, IsBlank(want));
    Glyph(want.ch);
  }

  // A blank rest of the row on one background, with at least four cells to change, is
  // erased in one sequence.
  bool EraseTail(int row, int column) {
    const CallerCell& want = target_.At(row, column);
    if (!IsBlank(want) || column < tails_.first[static_cast<std::size_t>(row - 1)]) return false;
    int differing = 0;
    for (int c = column; c <= kColumns && differing < 4; ++c)
      if (NeedsPaint(row, c)) ++differing;
    if (differing < 4) return false;
    MoveTo(row, column);
    Pen(want.attr, true);
    out_ += "\x1b[K";
    shown_.EraseToEndOfLine();
    return true;
  }

  void MoveTo(int row, int column) {
    const bool known = shown_.CursorKnown() && !shown_.PendingWrap();
    if (known && shown_.CursorRow() == row && shown_.CursorColumn() == column) return;
    const Move move(shown_.CursorRow(), shown_.CursorColumn(), known, row, column);
    if (known && shown_.CursorRow() == row && shown_.CursorColumn() < column) {
      // Writing the cells in between is shorter than a move when they are few, and each is
      // either painted right by the pen or still to be painted in its own colour later.
      const int from = shown_.CursorColumn();
      int same = 0;
      for (int c = from; c < column && same <= move.length(); ++c, ++same) {
        const CallerCell& cell = target_.At(row, c);
        if (!cell.known || (!Fits(shown_, cell) && !NeedsPaint(row, c))) {
          same = 0;
          break;
        }
      }
      if (same > 0 && same <= move.length()) {
        for (int c = from; c < from + same; ++c) Glyph(target_.At(row, c).ch);
        return;
      }
    }
    const MoveBytes bytes = move.Bytes();
    out_.append(bytes.data, static_cast<std::size_t>(bytes.size));
    shown_.MoveCursor(row, column);
  }

  const CallerScreen& target_;
  BlankTails& tails_;
  PaintLists& lists_;
  CallerScreen& shown_;
  std::string out_;
  std::size_t limit_ = static_cast<std::size_t>(-1);
  bool gave_up_ = false;
  static std::size_t BackgroundIndex(CallerAttr attr) {
    return ((attr & kBackgroundBits) >> 4) | ((attr & kDefaultBackground) ? 8 : 0);
  }
};

}  // namespace

void CompactOutput::ForgetShown() {
  shown_is_target_ = false;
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
  // The caller's screen is the model's own since a token went out as it stood: nothing
  // to paint, no cursor to place, no pen to match.
  if (!changes.any && shown_is_target_) return;
  shown_is_target_ = false;
  if (changes.any || sync) {
    BlankTails tails;
    // The first painter paints over the caller's screen itself, the second over a copy.
    Painter first(target_, tails, *lists_, shown_);
    if (changes.cleared) {
      first.Clear(changes.clear_pen);
    } else if (changes.scrolls > 0 && changes.scrolls < kRows) {
      first.Scroll(changes.scrolls);
    }
    first.FindCellsToPaint();
    if (lists_->cells.empty()) {
      // Both ways only place the cursor, in the same bytes.
      first.PlaceCursor();
      if (sync) first.MatchPen();
      if (!first.out().empty()) Deliver(first.out());
      return;
    }
    scratch_ = shown_;
    Painter second(first, scratch_);
    // Both orders are tried from there; the shorter goes out (row by row when they are
    // equal). The one that was shorter last time goes first, and the other gives up once
    // it cannot be shorter.
    Painter& rows = colours_first_ ? second : first;
    Painter& colours = colours_first_ ? first : second;
    if (colours_first_) {
      colours.ByColour();
      colours.PlaceCursor();
      rows.GiveUpAt(colours.out().size() + 1);
      rows.RowByRow();
      if (!rows.GaveUp()) rows.PlaceCursor();
    } else {
      rows.RowByRow();
      rows.PlaceCursor();
      colours.GiveUpAt(rows.out().size());
      colours.ByColour();
      if (!colours.GaveUp()) colours.PlaceCursor();
    }
    const bool colours_shorter =
        !colours.GaveUp() && (rows.GaveUp() || colours.out().size() < rows.out().size());
    // A tie (no change at all, often) says nothing about the next difference.
    if (colours.out().size() != rows.out().size()) colours_first_ = colours_shorter;
    Painter& chosen = colours_shorter ? colours : rows;
    if (sync) chosen.MatchPen();
    if (&chosen == &second) shown_ = scratch_;
    if (!chosen.out().empty()) Deliver(chosen.out());
  }
}

}  // namespace doorkit
