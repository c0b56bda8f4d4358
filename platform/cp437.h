#pragma once
// Code page 437 as a PC screen shows it: the Unicode character of each of the 256 bytes, its
// UTF-8 form, the way back from Unicode, and a plain ASCII look-alike for terminals that
// cannot show Unicode.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The character a PC shows for a CP437 byte: 0 is a blank, 1..31 and 127 the PC's glyphs,
// 128..255 the accented letters, box drawing, blocks and symbols of the code page.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The UTF-8 bytes of a code point; values past U+10FFFF and surrogates give U+FFFD.
std::string EncodeUtf8(char32_t code_point);

// The UTF-8 bytes that show one CP437 byte, and a whole CP437 text.
std::string Cp437ToUtf8(std::uint8_t byte);
std::string Cp437TextToUtf8(std::string_view text);

// The CP437 byte 128..255 that shows code_point, or 0 when the code page has none there.
// (Bytes below 128 are ASCII or control codes and are never a match.)
std::uint8_t UnicodeToCp437High(char32_t code_point);

// A printable ASCII character that looks like the byte: box lines as - | + =, blocks as #,
// suits as h d c s, accented letters without their accents.
char Cp437ToAscii(std::uint8_t byte);

}  // namespace platform
