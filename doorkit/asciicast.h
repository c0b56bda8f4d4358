#pragma once
// The asciicast version 2 format of a call record, the one asciinema plays: a header line
// (a JSON object: version, width, height, the start as a Unix time, a title), then one line
// per event, a JSON array of the seconds since the start, the event's code ("o" for what
// the terminal was sent, "i" for what was typed) and its text in UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace doorkit {

// The text as a JSON string, quotes included: the quote, the backslash and every control
// byte escaped, everything else as it is (text must be UTF-8).
std::string JsonString(std::string_view text);

// The header line, ended by a newline.
std::string AsciicastHeader(int width, int height, std::int64_t start_unix_time,
                            std::string_view title);

// One event line, ended by a newline.
std::string AsciicastEvent(double seconds, char code, std::string_view utf8);

// An event's time as the lines give it: seconds with six decimals ("1.250000").
std::string AsciicastTime(double seconds);
// Appends one event line to out: its time (AsciicastTime's text), its code and its text,
// already escaped as the inside of a JSON string (for a writer that escapes as it goes).
void AppendAsciicastEvent(std::string& out, std::string_view time, char code,
                          std::string_view escaped);

// What one line of a record says.
struct AsciicastLine {
  enum class Kind { kHeader, kEvent, kBroken };
  Kind kind = Kind::kBroken;
  // The header's.
  int version = 0;
  int width = 0;
  int height = 0;
  // An event's.
  double seconds = 0;
  std::string code;
  std::string data;  // UTF-8
};

// Reads one line (without its newline): a header object, an event array, or broken (not
// JSON, or JSON of neither form).
AsciicastLine ReadAsciicastLine(std::string_view line);

}  // namespace doorkit
