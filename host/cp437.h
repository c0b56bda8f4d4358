#pragma once
// Code page 437 as a PC screen shows it: the Unicode character of each of the 256 bytes, its
// UTF-8 form, the way back from Unicode, which low bytes the door sends as controls, and a
// plain ASCII look-alike for terminals that cannot show Unicode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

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

// True for the bytes the door sends as controls rather than as text: BEL 7, BS 8, LF 10,
// CR 13, XON 17, XOFF 19 and ESC 27. Every other byte of 0..31 and 127 is text and shows as
// its PC glyph, as on the local screen (the suits 3..6, a NUL as a blank, a TAB as a ring).
bool Cp437IsControl(std::uint8_t byte);

// The CP437 byte a caller's key of code_point stands for: ASCII 0..127 as itself (control
// keys included), the code page's characters of 128..255 as their byte. Anything else,
// the PC glyphs of the low bytes among them (a heart is not a control key), is none.
std::optional<std::uint8_t> UnicodeToCp437Key(char32_t code_point);

// A printable ASCII character that looks like the byte: box lines as - | + =, blocks as #,
// suits as h d c s, accented letters without their accents.
char Cp437ToAscii(std::uint8_t byte);

}  // namespace host
