#pragma once
// The caller's charset as a filter of the caller's line. Above it everything is CP437 bytes;
// below it a UTF-8 caller's terminal gets the Unicode character of every glyph byte, and
// its UTF-8 keys come up as CP437 bytes. A CP437 line passes bytes as they are.
//
// It also asks a terminal which of the two it speaks (the AUTO setting): StartProbe draws
// a short UTF-8 text and requests the cursor position; the terminal's report is taken out
// of the input, whenever it comes, and never reaches the program as keys.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "lines/filter_line.h"

namespace lines {

enum class Charset { kCp437, kUtf8, kAuto };

// "CP437", "UTF8" or "AUTO" (upper case, as the settings are read); anything else is CP437.
Charset CharsetNamed(std::string_view name);

class CharsetLine : public FilterLine {
 public:
  // The probe's text: the carriage return puts it at column 1, then two characters the
  // door draws (a heart and a box line) as six bytes of UTF-8, then the position request.
  static constexpr std::string_view kProbeText = "\r\xE2\x99\xA5\xE2\x94\x80";
  static constexpr int kProbeCharacters = 2;
  static constexpr std::string_view kPositionRequest = "\x1b[6n";

  // A line that speaks utf8 or CP437 from the start; AUTO starts as CP437 until a probe
  // says otherwise.
  CharsetLine(std::unique_ptr<Line> lower, Charset charset);

  bool Receive(std::uint8_t& byte) override;
  void Send(std::uint8_t byte) override;

  bool Utf8() const { return utf8_; }
  // The most bytes one CP437 byte becomes in UTF-8 (every glyph is in the first plane).
  static constexpr std::size_t kMostBytesPerByte = 3;

  // Sends the probe and flushes it; from now on one cursor position report is owed.
  void StartProbe();
  // True once the terminal's report has come.
  bool ProbeAnswered() const { return answered_; }
  // Ends the probe: erases what it drew (blanks from column 1, the cursor back at column
  // 1), and switches to UTF-8 when the terminal moved one column a character. Returns
  // whether it did. No report means CP437; a report that comes later is still taken out.
  bool FinishProbe();

 private:
  // Receive's work; Receive then tells where the fast-path replies come from.
  bool TakeByte(std::uint8_t& byte);
  // Input held here (decoded bytes, or the beginning of a report) is never skipped.
  void NoteHeldInput() { NoteReplies(!ready_.empty() || !held_.empty(), false); }
  // Takes a raw input byte into a possible position report; false when it is not one
  // (what was held back is then released as input).
  bool TakeReportByte(std::uint8_t raw);
  // Hands held-back bytes on as input.
  void ReleaseHeld();
  // One raw byte as input: as it is for CP437; for UTF-8, a finished character's CP437
  // byte, nothing for a character CP437 lacks or a broken sequence.
  void Decode(std::uint8_t raw);

  bool utf8_;
  std::deque<std::uint8_t> ready_;  // input bytes for the program, in order

  // UTF-8 input: the character being assembled.
  char32_t code_point_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  int length_ = 0;  // bytes of the whole sequence

  // The probe.
  bool probing_ = false;   // between StartProbe and FinishProbe
  bool owed_ = false;      // a report is still to be taken out of the input
  bool answered_ = false;  // the report came
  int report_column_ = 0;
  std::string held_;  // the beginning of what may be the report
};

}  // namespace lines
