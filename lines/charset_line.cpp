#include "lines/charset_line.h"

#include <cctype>
#include <optional>

#include "host/cp437.h"

namespace lines {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::size_t kMostDigits = 4;

enum class Report { kNot, kBeginning, kWhole };

// Whether text is a cursor position report (ESC [ row ; column R) or its beginning; a
// whole one leaves its column in column.
Report ReadReport(std::string_view text, int& column) {
  std::size_t i = 0;
  auto at_end = [&] { return i == text.size(); };
  if (at_end()) return Report::kBeginning;
  if (text[i++] != kEsc) return Report::kNot;
  if (at_end()) return Report::kBeginning;
  if (text[i++] != '[') return Report::kNot;
  int value = 0;
  for (int field = 0; field < 2; ++field) {
    std::size_t digits = 0;
    value = 0;
    while (!at_end() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (++digits > kMostDigits) return Report::kNot;
      value = value * 10 + (text[i++] - '0');
    }
    if (at_end()) return Report::kBeginning;
    if (digits == 0 || text[i++] != (field == 0 ? ';' : 'R')) return Report::kNot;
  }
  if (!at_end()) return Report::kNot;
  column = value;
  return Report::kWhole;
}

}  // namespace

Charset CharsetNamed(std::string_view name) {
  if (name == "UTF8") return Charset::kUtf8;
  if (name == "AUTO") return Charset::kAuto;
  return Charset::kCp437;
}

CharsetLine::CharsetLine(std::unique_ptr<Line> lower, Charset charset)
    : FilterLine(std::move(lower), kMostBytesPerByte), utf8_(charset == Charset::kUtf8) {}

bool CharsetLine::Receive(std::uint8_t& byte) {
  const bool got = TakeByte(byte);
  NoteHeldInput();
  return got;
}

bool CharsetLine::TakeByte(std::uint8_t& byte) {
  for (;;) {
    if (!ready_.empty()) {
      byte = ready_.front();
      ready_.pop_front();
      return true;
    }
    std::uint8_t raw = 0;
    if (!lower().Receive(raw)) {
      // After the probe a late report is taken out only when it comes whole: a lone ESC
      // key of the caller is not held back waiting for more.
      if (!probing_ && !held_.empty()) {
        ReleaseHeld();
        continue;
      }
      return false;
    }
    if (owed_ && TakeReportByte(raw)) continue;
    Decode(raw);
  }
}

bool CharsetLine::TakeReportByte(std::uint8_t raw) {
  if (held_.empty() && raw != kEsc) return false;
  held_ += static_cast<char>(raw);
  int column = 0;
  switch (ReadReport(held_, column)) {
    case Report::kBeginning:
      return true;
    case Report::kWhole:
      held_.clear();
      owed_ = false;
      if (probing_) {
        answered_ = true;
        report_column_ = column;
      }
      return true;
    case Report::kNot:
      break;
  }
  // Not a report: what was held is the caller's input; a new ESC may begin the report.
  held_.pop_back();
  ReleaseHeld();
  if (raw == kEsc) {
    held_ += static_cast<char>(raw);
    return true;
  }
  return false;
}

void CharsetLine::ReleaseHeld() {
  std::string bytes = std::move(held_);
  held_.clear();
  for (unsigned char c : bytes) Decode(c);
}

void CharsetLine::Decode(std::uint8_t raw) {
  if (!utf8_) {
    ready_.push_back(raw);
    return;
  }
  if (needed_ > 0) {
    if ((raw & 0xC0) == 0x80) {
      code_point_ = (code_point_ << 6) | (raw & 0x3F);
      if (--needed_ > 0) return;
      // Overlong forms, surrogates and values past U+10FFFF are broken sequences too.
      static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      const bool sound = code_point_ >= kLeast[length_] && code_point_ <= 0x10FFFF &&
                         (code_point_ < 0xD800 || code_point_ > 0xDFFF);
      if (!sound) return;
      if (const std::optional<std::uint8_t> byte = host::UnicodeToCp437Key(code_point_))
        ready_.push_back(*byte);
      return;
    }
    needed_ = 0;  // broken: the sequence is dropped and this byte stands on its own
  }
  if (raw < 0x80) {
    ready_.push_back(raw);
  } else if (raw >= 0xC2 && raw <= 0xF4) {
    length_ = raw < 0xE0 ? 2 : raw < 0xF0 ? 3 : 4;
    needed_ = length_ - 1;
    code_point_ = raw & (0x7F >> length_);
  }
  // A stray continuation byte or a byte that never starts a sequence is dropped.
}

void CharsetLine::Send(std::uint8_t byte) {
  if (!utf8_ || (byte >= 32 && byte < 127) || host::Cp437IsControl(byte)) {
    SendBelow(byte);
    return;
  }
  for (char c : host::Cp437ToUtf8(byte)) SendBelow(static_cast<std::uint8_t>(c));
}

void CharsetLine::StartProbe() {
  probing_ = true;
  owed_ = true;
  answered_ = false;
  for (char c : kProbeText) lower().Send(static_cast<std::uint8_t>(c));
  for (char c : kPositionRequest) lower().Send(static_cast<std::uint8_t>(c));
  lower().Flush();
}

bool CharsetLine::FinishProbe() {
  probing_ = false;
  // The columns the probe moved; without a sensible report, as many as a terminal can
  // have drawn (one a byte, the carriage return aside).
  constexpr int kMostDrawn = static_cast<int>(kProbeText.size()) - 1;
  int drawn = answered_ ? report_column_ - 1 : kMostDrawn;
  if (drawn < 0 || drawn > kMostDrawn) drawn = kMostDrawn;
  utf8_ = answered_ && drawn == kProbeCharacters;
  if (lower().Carrier()) {
    lower().Send('\r');
    for (int i = 0; i < drawn; ++i) lower().Send(' ');
    lower().Send('\r');
    lower().Flush();
  }
  NoteHeldInput();  // what the probe held is the caller's input from now on
  return utf8_;
}

}  // namespace lines
