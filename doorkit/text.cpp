/*
 * Turns numbers into the text the door shows, reads numbers back out of text, and trims, cleans
 * and recases strings. Digits does the formatting and NumText puts the sign column in front of it;
 * ProperName is built from Trim, Lower and Upper. The functions share no state, so they can be
 * called in any order.
 */
#include "doorkit/text.h"

#include <cfenv>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

namespace doorkit {

std::string Digits(double value) {
  if (!std::isfinite(value)) return "0";
  char text[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    // A whole number below 1e15 is exact as an integer: its digits are those of "%.0f",
    // and -0 comes out as "0".
    auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<long long>(value));
    return std::string(text, end);
  } else {
    // Seven significant digits: 2.5 gives "2.5", 1234567.8 gives "1234568", and 1e15 takes the
    // exponent form "1e+15".
    std::snprintf(text, sizeof text, "%.7g", value);
  }
  std::string result = text;
  if (result == "-0") result = "0";
  return result;
}

std::string NumText(double value) {
  std::string digits = Digits(value);
  // Digits returns at least one character, so digits[0] can be read.
  return digits[0] == '-' ? digits : " " + digits;
}

// Reading stops at the first character that does not fit, and there is no exponent form: " -12.5x"
// gives -12.5 and "1e3" gives 1.
double Val(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i++] - '0') * scale;
      scale /= 10;
      any = true;
    }
  }
  if (!any) return 0;
  return negative ? -value : value;
}

int RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // Both limits are tested before the cast, which is undefined for values outside int.
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(std::nearbyint(value));  // the default rounding is to even
}

std::string TrimLeft(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string WithoutControlBytes(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 128 up are negative and would fail the test against 32
    // without this cast.
    auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code != 127) kept.push_back(c);
  }
  return kept;
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string ProperName(std::string_view text) {
  std::string word = Lower(Trim(text));
  std::string result = Upper(word.substr(0, word.empty() ? 0 : 1));
  for (std::size_t i = 1; i < word.size(); ++i) {
    char c = word[i];
    // A blank at the end of result means a new word is due: further blanks are skipped and the
    // next character is capitalised.
    if (result.back() == ' ') {
      if (c == ' ') continue;
      c = Upper(std::string(1, c))[0];
    }
    result += c;
  }
  return Trim(result);
}

}  // namespace doorkit
