#pragma once
// The caller's side of the line for tests: a small ANSI terminal that keeps only the
// characters of an 80-column screen. It understands what the door sends: ESC[r;cH, ESC[2J
// (which clears and homes, as BBS terminals do), SGR and mode sequences (ignored), LF, CR,
// BS and TAB; NUL and BEL show nothing. Like a CP437 terminal it shows every other byte as
// a glyph (codes 3 to 6 are the card suits), kept as the byte itself.

#include <array>
#include <string>
#include <string_view>

namespace testing_support {

class AnsiScreen {
 public:
  static constexpr int kColumns = 80;

  explicit AnsiScreen(int rows = 25);

  void Feed(std::string_view bytes);
  // The characters of one row (1-based), 80 of them.
  std::string RowText(int row) const;
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

 private:
  enum class State { kText, kEscape, kCsi };

  void Put(unsigned char c);
  void LineFeed();
  void Control(const std::string& params, char final);
  int Param(const std::string& params, int index, int fallback) const;

  int rows_;
  std::array<std::string, 64> cells_;
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  State state_ = State::kText;
  std::string params_;
};

}  // namespace testing_support
