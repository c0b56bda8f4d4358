#include "vterm_screen.h"

#include <vterm.h>

#include <utility>

#include "host/cp437.h"

namespace e2e {

// The lead byte gives the length and each following byte carries six bits: U+2588 becomes E2 96
// 88.
std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

VtermScreen::VtermScreen(Input input, int rows, int columns)
    : input_(input), rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  // libvterm keeps this pointer for its callbacks, so the object must stay at one address; the
  // deleted copy operations see to that.
  vterm_output_set_callback(
      vt_,
      [](const char* bytes, std::size_t length, void* self) {
        static_cast<VtermScreen*>(self)->answer_.append(bytes, length);
      },
      this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm stores the pointer to this table rather than a copy of it.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop =
          [](VTermProp prop, VTermValue* value, void* self) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
              static_cast<VtermScreen*>(self)->cursor_visible_ = value->boolean != 0;
            return 1;
          },
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // The reset comes after the callbacks are set, so the properties it establishes reach them too.
  vterm_screen_reset(screen_, 1);
}

void VtermScreen::SetDefaultColours(std::uint32_t foreground, std::uint32_t background) {
  // The casts keep the low eight bits of each shift: 0xD3D7CF gives D3, D7 and CF.
  auto rgb = [](std::uint32_t value) {
    VTermColor colour{};
    vterm_color_rgb(&colour, static_cast<std::uint8_t>(value >> 16),
                    static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value));
    return colour;
  };
  const VTermColor fg = rgb(foreground);
  const VTermColor bg = rgb(background);
  vterm_state_set_default_colors(vterm_obtain_state(vt_), &fg, &bg);
  themed_ = true;
}

// Frees the screen and state along with the terminal, so screen_ needs no call of its own.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Feed(std::string_view bytes) {
  if (input_ == Input::kUtf8) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return;
  }
  std::string utf8;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // An ANSI-BBS terminal homes the cursor when it clears the screen (as ANSI.SYS does);
    // a VT100 leaves it where it was.
    recent_ = (recent_ + static_cast<char>(c)).substr(recent_.size() >= 4 ? 1 : 0);
    if (clear_homes_ && recent_ == "\x1b[2J") {
      utf8 += "J\x1b[H";
      continue;
    }
    bool control = c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 27;
    if (control || (c >= 0x20 && c < 0x7F))
      utf8.push_back(static_cast<char>(c));
    else
      utf8 += Utf8(host::Cp437ToUnicode(c));
  }
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

// The exchange leaves the buffer empty, so each answer is returned once.
std::string VtermScreen::TakeAnswer() { return std::exchange(answer_, {}); }

std::string VtermScreen::Row(int row) const {
  std::string text;
  for (int col = 0; col < columns_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
    // An erased cell holds no character and must still count as a blank, or the text to its right
    // would shift left.
    if (cell.chars[0] == 0) {
      if (cell.width == 0) continue;
      text.push_back(' ');
    } else {
      // A cell may hold combining characters after its base; a full array has no ending zero,
      // hence the bound.
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
        text += Utf8(cell.chars[i]);
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string VtermScreen::Text() const {
  std::string all;
  for (int r = 1; r <= rows_; ++r) all += Row(r) + "\n";
  return all;
}

// Bold raises palette colours 0 to 7 by eight, so bold 3 gives 11. A default colour gives -1 even
// when bold, and a direct RGB colour gives -2.
int VtermScreen::ForegroundAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg))
    return cell.fg.indexed.idx + (cell.attrs.bold && cell.fg.indexed.idx < 8 ? 8 : 0);
  return -2;
}

bool VtermScreen::BlinkAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.attrs.blink;
}

// Bold red on blue A gives "A bg4 fg9". Erased cells and written spaces look alike, and a blank
// omits foreground and blinking, which it cannot show.
std::string VtermScreen::LookAt(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  auto index = [](const VTermColor& colour, int fallback) {
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : fallback;
  };
  std::string look = cell.chars[0] == 0 ? " " : Utf8(cell.chars[0]);
  const bool blank = look == " ";
  if (themed_ && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
    look += " bgD";
  } else {
    // Without a theme the default background counts as black (0) and the default foreground as
    // white (7), so SGR 0 and explicit 37;40 compare equal.
    int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : index(cell.bg, -2);
    look += " bg" + std::to_string(bg);
  }
  if (!blank) {
    if (themed_ && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
      look += std::string(" fgD") + (cell.attrs.bold ? "+" : "");
    } else {
      int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : index(cell.fg, -2);
      // The lower bound keeps the -2 of an RGB colour from turning into 6.
      if (cell.attrs.bold && fg >= 0 && fg < 8) fg += 8;
      look += " fg" + std::to_string(fg);
    }
    look += cell.attrs.blink ? " blink" : "";
  }
  return look;
}

// Unlike LookAt, this reports foreground and blinking although the glyph is blank, and gives RGB
// colours as 0 and 7 instead of -2. A bold 3 on black reads "  bg0 fg11".
std::string VtermScreen::PenLook() const {
  const VTermState* state = vterm_obtain_state(vt_);
  VTermValue bold{}, blink{}, fg{}, bg{};
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  std::string look = "  bg";
  if (themed_ && VTERM_COLOR_IS_DEFAULT_BG(&bg.color))
    look += "D";
  else if (VTERM_COLOR_IS_DEFAULT_BG(&bg.color) || !VTERM_COLOR_IS_INDEXED(&bg.color))
    look += "0";
  else
    look += std::to_string(bg.color.indexed.idx);
  if (themed_ && VTERM_COLOR_IS_DEFAULT_FG(&fg.color)) {
    look += std::string(" fgD") + (bold.boolean ? "+" : "");
  } else {
    int f = VTERM_COLOR_IS_DEFAULT_FG(&fg.color) || !VTERM_COLOR_IS_INDEXED(&fg.color)
                ? 7
                : fg.color.indexed.idx;
    if (bold.boolean && f < 8) f += 8;
    look += " fg" + std::to_string(f);
  }
  return look + (blink.boolean ? " blink" : "");
}

// Asks the terminal state for the position at this moment, so it reflects everything fed so far.
int VtermScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace e2e
