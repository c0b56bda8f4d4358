#pragma once
// Text helpers shared by the door and the game: the number-to-text form, the numeric value
// of a text, trimming and case.

#include <string>
#include <string_view>

namespace doorkit {

// A blank before zero and positive values, a minus sign before negative ones, then the
// digits; whole values have no decimals (5 gives " 5", -3 gives "-3").
std::string NumText(double value);
// The same digits without the leading blank of positive values.
std::string Digits(double value);
// The leading number of a text after leading blanks; 0 when there is none.
double Val(std::string_view text);
// Rounds to the nearest integer, halves to even, held within the range of int32.
int RoundHalfEven(double value);

std::string Trim(std::string_view text);  // blanks at both ends
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Upper(std::string_view text);  // ASCII letters only
std::string Lower(std::string_view text);
// The text without control bytes (below 32, and 127): what a name may hold, so that it
// can reach every other caller's terminal and the error log as text only.
std::string WithoutControlBytes(std::string_view text);
// A name as the door shows and stores it: trimmed, runs of blanks made one, each word with a
// capital and the rest lower-case ("jOHN   smith " gives "John Smith").
std::string ProperName(std::string_view text);

}  // namespace doorkit
