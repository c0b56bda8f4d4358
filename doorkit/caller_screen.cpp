#include "doorkit/caller_screen.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace doorkit {

namespace {

constexpr char kEsc = 27;
// Sequences longer than these are taken whole as they stand, so that a stray ESC never
// holds output back for good.
constexpr std::size_t kMaxSequence = 64;
constexpr std::size_t kMaxString = 512;

CallerAttr WithForeground(CallerAttr pen, CallerAttr foreground) {
  return static_cast<CallerAttr>((pen & ~kForeground) | foreground);
}
CallerAttr WithBackground(CallerAttr pen, CallerAttr background) {
  return static_cast<CallerAttr>((pen & ~kBackground) | background);
}

// The numeric parameters of a CSI sequence ("" stands for 0); false when one is not a
// plain number.
template <typename Each>
bool ForEachParam(std::string_view params, Each each) {
  int value = 0;
  for (char c : params) {
    if (c == ';') {
      each(value);
      value = 0;
    } else if (c < '0' || c > '9') {
      return false;
    } else {
      value = std::min(value * 10 + (c - '0'), 9999);
    }
  }
  each(value);
  return true;
}

// The pen after an SGR list; known is false after a parameter this model does not follow
// (until a later 0 resets everything).
void RunSgrParam(int p, CallerAttr& pen, bool& known) {
  {
    if (p == 0) {
      pen = CallerScreen::kDefaultPen;
      known = true;
    } else if (p == 1) {
      pen |= kBold;
    } else if (p == 5) {
      pen |= kBlink;
    } else if (p == 22) {
      pen &= static_cast<CallerAttr>(~kBold);
    } else if (p == 25) {
      pen &= static_cast<CallerAttr>(~kBlink);
    } else if (p >= 30 && p <= 37) {
      pen = WithForeground(pen, static_cast<CallerAttr>(p - 30));
    } else if (p == 39) {
      pen = WithForeground(pen, kDefaultForeground | 7);
    } else if (p >= 40 && p <= 47) {
      pen = WithBackground(pen, static_cast<CallerAttr>((p - 40) << 4));
    } else if (p == 49) {
      pen = WithBackground(pen, kDefaultBackground);
    } else {
      known = false;
    }
  }
}

void RunSgr(std::string_view params, CallerAttr& pen, bool& known) {
  bool numeric = ForEachParam(params, [&](int p) { RunSgrParam(p, pen, known); });
  if (!numeric) known = false;
}

// First numeric parameter, or fallback when it is absent or 0.
int FirstParam(std::string_view params, int fallback) {
  int first = -1;
  bool numeric = ForEachParam(params, [&](int p) {
    if (first < 0) first = p;
  });
  return !numeric || first <= 0 ? fallback : first;
}

bool IsCsi(std::string_view token) {
  return token.size() >= 3 && token[0] == kEsc && token[1] == '[';
}

// A CSI sequence's parameter bytes, and whether they are private or carry intermediates.
std::string_view CsiParams(std::string_view token) { return token.substr(2, token.size() - 3); }
bool PlainParams(std::string_view params) {
  return std::all_of(params.begin(), params.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

}  // namespace

CallerScreen::CallerScreen(bool cautious) : cautious_(cautious) {}

std::size_t CallerScreen::TokenLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (bytes[0] != kEsc) return 1;
  if (bytes.size() < 2) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char kind = at(1);
  if (kind == '[') {
    std::size_t i = 2;
    while (i < bytes.size() && at(i) >= 0x30 && at(i) <= 0x3F) ++i;
    while (i < bytes.size() && at(i) >= 0x20 && at(i) <= 0x2F) ++i;
    if (i == bytes.size()) return bytes.size() > kMaxSequence ? bytes.size() : 0;
    // A byte that cannot end the sequence ends it before itself.
    return at(i) >= 0x40 && at(i) <= 0x7E ? i + 1 : i;
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      if (at(i) == 7) return i + 1;
      if (at(i) == kEsc && i + 1 < bytes.size() && bytes[i + 1] == '\\') return i + 2;
    }
    return bytes.size() > kMaxString ? bytes.size() : 0;
  }
  if (kind < 0x20) return 1;  // ESC on its own
  std::size_t i = 1;
  while (i < bytes.size() && at(i) >= 0x20 && at(i) <= 0x2F) ++i;
  if (i == bytes.size()) return bytes.size() > kMaxSequence ? bytes.size() : 0;
  return i + 1;
}

CallerScreen::Kind CallerScreen::Classify(std::string_view token) const {
  if (token.size() == 1 && token[0] != kEsc) {
    const auto c = static_cast<unsigned char>(token[0]);
    if (c == 7) return Kind::kInOrder;
    if (c == 8 || c == 9 || c == 10 || c == 13)
      return cursor_known_ ? Kind::kScreen : Kind::kUnknown;
    return cursor_known_ && pen_known_ ? Kind::kScreen : Kind::kUnknown;
  }
  if (!IsCsi(token)) return Kind::kUnknown;
  const char final = token.back();
  std::string_view params = CsiParams(token);
  if (final == 'h' || final == 'l') return Kind::kInOrder;  // modes: nothing on the screen
  if (!PlainParams(params)) return Kind::kUnknown;
  switch (final) {
    case 'm': {
      CallerAttr pen = pen_;
      bool known = pen_known_;
      RunSgr(params, pen, known);
      return known ? Kind::kScreen : Kind::kUnknown;
    }
    case 'H':
    case 'f':
      return Kind::kScreen;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      return cursor_known_ ? Kind::kScreen : Kind::kUnknown;
    case 'J':
      if (FirstParam(params, 0) == 2) return pen_known_ ? Kind::kScreen : Kind::kUnknown;
      [[fallthrough]];
    case 'K':
      return cursor_known_ && pen_known_ ? Kind::kScreen : Kind::kUnknown;
    default:
      return Kind::kUnknown;
  }
}

namespace {

// A CSI sequence's bytes after ESC [ when its final byte (the first byte with bit 6 set:
// parameter and intermediate bytes have it clear) is among the first 8 of them: those
// bytes packed, the first lowest, and how many they are; key 0 otherwise.
struct SequenceKey {
  std::uint64_t key = 0;
  std::size_t length = 0;
};
SequenceKey KeyOf(std::string_view after_csi) {
  std::uint64_t word = 0;
  if (std::endian::native == std::endian::little && after_csi.size() >= 8) {
    std::memcpy(&word, after_csi.data(), 8);
  } else {
    const std::size_t count = std::min<std::size_t>(after_csi.size(), 8);
    for (std::size_t i = 0; i < count; ++i)
      word |= std::uint64_t{static_cast<unsigned char>(after_csi[i])} << (8 * i);
  }
  const std::uint64_t finals = word & 0x4040404040404040ull;
  if (finals == 0) return {};
  const std::size_t length = static_cast<std::size_t>(std::countr_zero(finals)) / 8 + 1;
  if (length < 8) word &= (std::uint64_t{1} << (8 * length)) - 1;
  return {word, length};
}

std::size_t SlotOf(std::uint64_t key, std::size_t slots) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 58) % slots;
}

struct CursorPlace {
  int row = 0;
  int column = 0;
};

// The row and column of a key's "row;column" (either may be absent, as in ESC [ H), or
// none when a byte before the final one is not a digit or there are more than two numbers.
std::optional<CursorPlace> PlaceOf(SequenceKey key) {
  int values[2] = {0, 0};
  int index = 0;
  std::uint64_t word = key.key;
  for (std::size_t i = 1; i < key.length; ++i, word >>= 8) {
    const unsigned digit = static_cast<unsigned>(word & 0xFF) - '0';
    if (digit <= 9) {
      values[index] = values[index] * 10 + static_cast<int>(digit);  // 7 digits at most
    } else if ((word & 0xFF) == ';' && index == 0) {
      index = 1;
    } else {
      return std::nullopt;
    }
  }
  return CursorPlace{values[0], index == 1 ? values[1] : 1};
}

}  // namespace

bool CallerScreen::ApplyColour(const RecentColour& colour) {
  if (!(pen_known_ ? colour.after_known : colour.after_unknown)) return false;
  changes_.any = true;
  pen_ = static_cast<CallerAttr>((pen_ & colour.keep) | colour.set);
  pen_known_ = true;
  return true;
}

void CallerScreen::Place(int row, int column) {
  changes_.any = true;
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  cursor_known_ = true;
  pending_wrap_ = false;
}

std::size_t CallerScreen::ApplyColourOrPlace(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[0] != kEsc || bytes[1] != '[') return 0;
  // The short forms the door itself sends, without reading them byte by byte: a colour
  // seen lately by its bytes, a cursor position of two short numbers.
  const SequenceKey key = KeyOf(bytes.substr(2));
  if (key.key == 0) return ParseColourOrPlace(bytes, nullptr);
  const char final = bytes[key.length + 1];
  if (final == 'm') {
    RecentColour& slot = recent_colours_[SlotOf(key.key, kRecentColours)];
    if (slot.key != key.key) return ParseColourOrPlace(bytes, &slot);
    return ApplyColour(slot) ? key.length + 2 : 0;
  }
  if (final == 'H' || final == 'f') {
    if (const std::optional<CursorPlace> place = PlaceOf(key)) {
      Place(place->row, place->column);
      return key.length + 2;
    }
  }
  return ParseColourOrPlace(bytes, nullptr);
}

std::size_t CallerScreen::ParseColourOrPlace(std::string_view bytes, RecentColour* remember) {
  // The numbers as they are read ("" stands for 0), a few at most.
  constexpr std::size_t kMost = 16;
  std::array<int, kMost> values;
  std::size_t count = 0;
  int value = 0;
  std::size_t i = 2;
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 9999);
    } else if (c == ';') {
      if (count == kMost - 1) return 0;
      values[count++] = value;
      value = 0;
    } else {
      break;
    }
  }
  if (i == bytes.size()) return 0;
  values[count++] = value;
  const char final = bytes[i];
  if (final == 'm') {
    // Every SGR parameter this model follows sets or clears bits of the pen, so the whole
    // list is (pen & keep) | set: what it makes of a pen of all ones and of all zeros.
    RecentColour colour;
    CallerAttr ones = 0xFFFF;
    CallerAttr zeros = 0;
    bool after_known = true;
    bool after_unknown = false;
    for (std::size_t k = 0; k < count; ++k) {
      RunSgrParam(values[k], ones, after_known);
      RunSgrParam(values[k], zeros, after_unknown);
    }
    colour.keep = ones;
    colour.set = zeros;
    colour.after_known = after_known;
    colour.after_unknown = after_unknown;
    if (remember != nullptr) {
      *remember = colour;
      remember->key = KeyOf(bytes.substr(2)).key;
    }
    return ApplyColour(colour) ? i + 1 : 0;
  }
  if (final != 'H' && final != 'f') return 0;
  Place(values[0], count >= 2 ? values[1] : 1);
  return i + 1;
}

bool CallerScreen::ApplyIfScreen(std::string_view token) {
  if (IsCsi(token) && token.back() == 'm') {
    // The commonest token of all, read once.
    const std::string_view params = CsiParams(token);
    if (!PlainParams(params)) return false;
    CallerAttr pen = pen_;
    bool known = pen_known_;
    RunSgr(params, pen, known);
    if (!known) return false;
    changes_.any = true;
    pen_ = pen;
    pen_known_ = true;
    return true;
  }
  if (IsCsi(token) && (token.back() == 'H' || token.back() == 'f')) {
    if (!PlainParams(CsiParams(token))) return false;
    changes_.any = true;
    ApplyCsi(token);
    return true;
  }
  const Kind kind = Classify(token);
  if (kind != Kind::kScreen) return false;
  Apply(token, kind);
  return true;
}

std::size_t CallerScreen::Follow(std::string_view bytes) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  while (at < end) {
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    const std::size_t taken = *at == kEsc ? ApplyColourOrPlace(rest) : PutGlyphs(rest);
    if (taken != 0) {
      at += taken;
      continue;
    }
    const std::size_t length = TokenLength(rest);
    if (length == 0) break;
    Apply(rest.substr(0, length));
    at += length;
  }
  return static_cast<std::size_t>(at - begin);
}

void CallerScreen::Apply(std::string_view token, Kind kind) {
  changes_.any = true;
  if (kind == Kind::kInOrder) {
    if (token == "\x1b[?25l") cursor_shown_ = false;
    if (token == "\x1b[?25h") cursor_shown_ = true;
    return;
  }
  if (token.size() == 1 && token[0] != kEsc) {
    const auto c = static_cast<unsigned char>(token[0]);
    if (!cursor_known_) {
      // Somewhere on the screen, nobody knows where: a line feed may even have scrolled.
      if (c != 7 && c != 8 && c != 9 && c != 13) ForgetCells();
      return;
    }
    switch (c) {
      case 8:
        pending_wrap_ = false;
        if (column_ > 1) --column_;
        return;
      case 9:
        if (!pending_wrap_) column_ = std::min(kColumns, ((column_ - 1) / 8 + 1) * 8 + 1);
        return;
      case 10:
        pending_wrap_ = false;
        LineFeed();
        return;
      case 13:
        pending_wrap_ = false;
        column_ = 1;
        return;
      default:
        Put(c);
        return;
    }
  }
  if (kind == Kind::kUnknown) {
    if (IsCsi(token) && token.back() == 'm' && PlainParams(CsiParams(token))) {
      RunSgr(CsiParams(token), pen_, pen_known_);
      return;
    }
    const char final = IsCsi(token) ? token.back() : 0;
    if (PlainParams(IsCsi(token) ? CsiParams(token) : "x") &&
        (final == 'A' || final == 'B' || final == 'C' || final == 'D')) {
      return;  // a move from an unknown place is still unknown
    }
    // Anything may have changed.
    ForgetCells();
    cursor_known_ = false;
    pending_wrap_ = false;
    pen_known_ = false;
    return;
  }
  ApplyCsi(token);
}

void CallerScreen::ApplyCsi(std::string_view token) {
  const char final = token.back();
  std::string_view params = CsiParams(token);
  switch (final) {
    case 'm':
      RunSgr(params, pen_, pen_known_);
      return;
    case 'H':
    case 'f': {
      int row = 1;
      int column = 1;
      int index = 0;
      ForEachParam(params, [&](int p) {
        if (index == 0) row = p;
        if (index == 1) column = p;
        ++index;
      });
      row_ = std::clamp(row, 1, kRows);
      column_ = std::clamp(column, 1, kColumns);
      cursor_known_ = true;
      pending_wrap_ = false;
      return;
    }
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      const int n = FirstParam(params, 1);
      if (final == 'A') row_ = std::max(1, row_ - n);
      if (final == 'B') row_ = std::min(kRows, row_ + n);
      if (final == 'C') column_ = std::min(kColumns, column_ + n);
      if (final == 'D') column_ = std::max(1, column_ - n);
      pending_wrap_ = false;
      return;
    }
    case 'J': {
      const int mode = FirstParam(params, 0);
      if (mode == 2) {
        for (int r = 1; r <= kRows; ++r) Erase(r, 1, kColumns);
        changes_.cleared = true;
        changes_.clear_pen = pen_;
        changes_.scrolls = 0;
        pending_wrap_ = false;
        row_ = 1;
        column_ = 1;
        cursor_known_ = !cautious_;
      } else if (mode == 0) {
        Erase(row_, column_, kColumns);
        for (int r = row_ + 1; r <= kRows; ++r) Erase(r, 1, kColumns);
      } else if (mode == 1) {
        for (int r = 1; r < row_; ++r) Erase(r, 1, kColumns);
        Erase(row_, 1, column_);
      }
      return;
    }
    case 'K': {
      const int mode = FirstParam(params, 0);
      if (mode == 0) Erase(row_, column_, kColumns);
      if (mode == 1) Erase(row_, 1, column_);
      if (mode == 2) Erase(row_, 1, kColumns);
      return;
    }
    default:
      return;
  }
}

void CallerScreen::Wrap() {
  pending_wrap_ = false;
  column_ = 1;
  LineFeed();
}

namespace {

// Bytes a terminal takes as controls rather than glyphs.
constexpr bool IsControl(unsigned char c) {
  constexpr std::uint32_t kControls = 1u << 7 | 1u << 8 | 1u << 9 | 1u << 10 | 1u << 13 | 1u << 27;
  return c < 32 && ((kControls >> c) & 1) != 0;
}

}  // namespace

std::size_t CallerScreen::PutGlyphs(std::string_view bytes) {
  if (!cursor_known_ || !pen_known_) return 0;
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = begin + bytes.size();
  const auto* at = begin;
  while (at < end && !IsControl(*at)) {
    if (pending_wrap_ || column_ == kColumns) {
      // The last column and the wrap after it: Put knows both.
      Put(*at++);
      if (!cursor_known_) break;
      continue;
    }
    // Along the row, up to its last column (the cursor stays known in this model).
    CallerCell* cell = &cells_[row_ - 1][column_ - 1];
    const auto* const stop = at + std::min<std::ptrdiff_t>(kColumns - column_, end - at);
    const auto* const from = at;
    CallerCell glyph{0, true, pen_};
    for (; at < stop && !IsControl(*at); ++at) {
      glyph.ch = *at;
      *cell++ = glyph;
    }
    column_ += static_cast<int>(at - from);
    if (at < stop) break;  // a control byte
  }
  if (at != begin) changes_.any = true;
  return static_cast<std::size_t>(at - begin);
}

void CallerScreen::LineFeed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  Erase(kRows, 1, kColumns);
  ++changes_.scrolls;
}

void CallerScreen::Erase(int row, int from, int to) {
  if (from > to) return;
  const CallerCell blank{' ', pen_known_, pen_};
  std::fill(cells_[row - 1].begin() + (from - 1), cells_[row - 1].begin() + to, blank);
}

void CallerScreen::ForgetCells() {
  for (auto& row : cells_)
    for (CallerCell& cell : row) cell.known = false;
}

void CallerScreen::CopyStateFrom(const CallerScreen& other) {
  cells_ = other.cells_;
  row_ = other.row_;
  column_ = other.column_;
  cursor_known_ = other.cursor_known_;
  pending_wrap_ = other.pending_wrap_;
  pen_ = other.pen_;
  pen_known_ = other.pen_known_;
  cursor_shown_ = other.cursor_shown_;
}

CallerScreen::Changes CallerScreen::TakeChanges() {
  Changes taken = changes_;
  changes_ = Changes{};
  return taken;
}

SgrBytes SgrChange(CallerAttr pen, bool pen_known, CallerAttr want, bool blank) {
  SgrBytes out;
  out.result = pen;
  const CallerAttr bg = want & kBackground;
  const char bg_digit = static_cast<char>('0' + ((bg & kBackgroundBits) >> 4));
  if (blank) {
    if (pen_known && (pen & kBackground) == bg) return out;
    out.Put(kEsc);
    out.Put('[');
    if (bg & kDefaultBackground) {
      out.Put('0');
      out.result = CallerScreen::kDefaultPen;
    } else {
      if (!pen_known) {
        out.Put('0');
        out.Put(';');
      }
      out.Put('4');
      out.Put(bg_digit);
      out.result = WithBackground(pen_known ? pen : CallerScreen::kDefaultPen, bg);
    }
    out.Put('m');
    return out;
  }
  if (pen_known && pen == want) return out;
  out.result = want;
  const bool bold = (want & kBold) != 0;
  const bool blink = (want & kBlink) != 0;
  const CallerAttr fg = want & kForeground;
  const char fg_digit = static_cast<char>('0' + (fg & kForegroundBits));
  // From a reset: every attribute the cell needs.
  SgrBytes reset;
  reset.Put('0');
  if (bold) reset.Put(";1");
  if (blink) reset.Put(";5");
  if (!(fg & kDefaultForeground)) {
    reset.Put(";3");
    reset.Put(fg_digit);
  }
  if (!(bg & kDefaultBackground)) {
    reset.Put(";4");
    reset.Put(bg_digit);
  }
  const SgrBytes* chosen = &reset;
  // Without a reset, attributes can only be added: bold, blink and the default colours
  // have no portable way back.
  const bool reset_needed = ((pen & kBold) && !bold) || ((pen & kBlink) && !blink) ||
                            ((fg & kDefaultForeground) && fg != (pen & kForeground)) ||
                            ((bg & kDefaultBackground) && bg != (pen & kBackground));
  SgrBytes add;
  if (pen_known && !reset_needed) {
    auto join = [&](char first, char second) {
      if (add.size > 0) add.Put(';');
      add.Put(first);
      if (second) add.Put(second);
    };
    if (bold && !(pen & kBold)) join('1', 0);
    if (blink && !(pen & kBlink)) join('5', 0);
    if (fg != (pen & kForeground)) join('3', fg_digit);
    if (bg != (pen & kBackground)) join('4', bg_digit);
    if (add.size < reset.size) chosen = &add;
  }
  out.Put(kEsc);
  out.Put('[');
  out.Put(chosen->View());
  out.Put('m');
  return out;
}

std::string SgrFor(CallerAttr pen, bool pen_known, CallerAttr want, bool blank) {
  return std::string(SgrChange(pen, pen_known, want, blank).View());
}

}  // namespace doorkit
