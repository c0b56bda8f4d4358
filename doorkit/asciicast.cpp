#include "doorkit/asciicast.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/cp437.h"

namespace doorkit {

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string AsciicastHeader(int width, int height, std::int64_t start_unix_time,
                            std::string_view title) {
  return "{\"version\": 2, \"width\": " + std::to_string(width) +
         ", \"height\": " + std::to_string(height) +
         ", \"timestamp\": " + std::to_string(start_unix_time) +
         ", \"title\": " + JsonString(title) + "}\n";
}

std::string AsciicastTime(double seconds) {
  // Whole microseconds, written out by hand: a record writes one time for every pass of the
  // door, and a formatted print would cost more than the event.
  const auto micros = static_cast<std::uint64_t>(seconds > 0 ? seconds * 1e6 + 0.5 : 0);
  std::string text = std::to_string(micros / 1000000);
  char fraction[7];
  std::uint64_t rest = micros % 1000000;
  for (int i = 5; i >= 0; --i) {
    fraction[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  text += '.';
  text.append(fraction, 6);
  return text;
}

void AppendAsciicastEvent(std::string& out, std::string_view time, char code,
                          std::string_view escaped) {
  using namespace std::string_view_literals;
  out += '[';
  out += time;
  out += ", \""sv;
  out += code;
  out += "\", \""sv;
  out += escaped;
  out += "\"]\n"sv;
}

std::string AsciicastEvent(double seconds, char code, std::string_view utf8) {
  std::string line;
  const std::string text = JsonString(utf8);
  AppendAsciicastEvent(line, AsciicastTime(seconds), code,
                       std::string_view(text).substr(1, text.size() - 2));
  return line;
}

namespace {

// A reader of the JSON the format uses: objects, arrays, strings, numbers and the three
// words. Values a line's form does not need are read over and dropped.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipBlanks();
    return at_ == text_.size();
  }
  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Peek(char c) {
    SkipBlanks();
    return at_ < text_.size() && text_[at_] == c;
  }

  bool ReadString(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t unit = 0;
          if (!ReadHex4(unit)) return false;
          // A surrogate pair is one character; a lone surrogate shows as U+FFFD.
          if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            char32_t low = 0;
            if (!ReadHex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000)
              unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          out += host::EncodeUtf8(unit);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool ReadNumber(double& value) {
    SkipBlanks();
    const std::size_t start = at_;
    while (at_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[at_])) ||
            std::string_view("+-.eE").find(text_[at_]) != std::string_view::npos))
      ++at_;
    if (at_ == start) return false;
    const std::string digits(text_.substr(start, at_ - start));
    char* end = nullptr;
    value = std::strtod(digits.c_str(), &end);
    return end == digits.c_str() + digits.size() && std::isfinite(value);
  }

  // Any value, dropped; depth bounds the nesting a line may hold.
  bool SkipValue(int depth = 0) {
    if (depth > kMostDepth) return false;
    SkipBlanks();
    if (at_ == text_.size()) return false;
    const char c = text_[at_];
    std::string scratch;
    double number = 0;
    if (c == '"') return ReadString(scratch);
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      if (Take(close)) return true;
      do {
        if (c == '{' && (!ReadString(scratch) || !Take(':'))) return false;
        if (!SkipValue(depth + 1)) return false;
      } while (Take(','));
      return Take(close);
    }
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return ReadNumber(number);
  }

 private:
  static constexpr int kMostDepth = 32;

  void SkipBlanks() {
    while (at_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
      ++at_;
  }
  bool ReadHex4(char32_t& unit) {
    if (at_ + 4 > text_.size()) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      const int digit = std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                        : (h >= 'a' && h <= 'f')                    ? h - 'a' + 10
                        : (h >= 'A' && h <= 'F')                    ? h - 'A' + 10
                                                                    : -1;
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// A whole number of a header field that fits an int.
bool WholeNumber(double value, int& out) {
  if (value != std::floor(value) || value < 0 || value > 1e6) return false;
  out = static_cast<int>(value);
  return true;
}

AsciicastLine ReadHeader(JsonReader& json) {
  AsciicastLine broken;
  AsciicastLine line;
  line.kind = AsciicastLine::Kind::kHeader;
  if (!json.Take('{')) return broken;
  if (!json.Take('}')) {
    do {
      std::string key;
      if (!json.ReadString(key) || !json.Take(':')) return broken;
      if (key == "version" || key == "width" || key == "height") {
        double value = 0;
        int whole = 0;
        if (!json.ReadNumber(value) || !WholeNumber(value, whole)) return broken;
        (key == "version" ? line.version : key == "width" ? line.width : line.height) = whole;
      } else if (!json.SkipValue()) {
        return broken;
      }
    } while (json.Take(','));
    if (!json.Take('}')) return broken;
  }
  return json.AtEnd() ? line : broken;
}

AsciicastLine ReadEvent(JsonReader& json) {
  AsciicastLine broken;
  AsciicastLine line;
  line.kind = AsciicastLine::Kind::kEvent;
  if (!json.Take('[') || !json.ReadNumber(line.seconds) || line.seconds < 0 || !json.Take(',') ||
      !json.ReadString(line.code) || !json.Take(',') || !json.ReadString(line.data) ||
      !json.Take(']') || !json.AtEnd())
    return broken;
  return line;
}

}  // namespace

AsciicastLine ReadAsciicastLine(std::string_view text) {
  JsonReader json(text);
  if (json.Peek('{')) return ReadHeader(json);
  if (json.Peek('[')) return ReadEvent(json);
  return {};
}

}  // namespace doorkit
