#include "host/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace host {
namespace {

// The character and its UTF-8 bytes are written out separately, so an error in the table and one
// in the encoder show up as different failures.
struct GlyphCase {
  std::uint8_t byte;
  std::uint32_t code_point;
  const char* utf8;
};

TEST(Cp437, KeyBytesShowAsTheirPcGlyphs) {
  const GlyphCase cases[] = {
      {0, U' ', " "},
      {3, U'♥', "\xE2\x99\xA5"},
      {6, U'♠', "\xE2\x99\xA0"},
      {'A', U'A', "A"},
      {127, U'⌂', "\xE2\x8C\x82"},
      {130, U'é', "\xC3\xA9"},
      {179, U'│', "\xE2\x94\x82"},
      {196, U'─', "\xE2\x94\x80"},
      {201, U'╔', "\xE2\x95\x94"},
      {219, U'█', "\xE2\x96\x88"},
      {248, U'°', "\xC2\xB0"},
      {250, U'·', "\xC2\xB7"},
      {255, U'\u00A0', "\xC2\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(c.byte)), c.code_point);
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8);
  }
  EXPECT_EQ(Cp437TextToUtf8("\xDA\xC4\xBF"), "┌─┐");
}

// A slip in the table (a repeated or misplaced entry) breaks the way back.
TEST(Cp437, EveryByteHasItsOwnCharacterAndTheHighHalfMapsBack) {
  std::set<char32_t> seen;  // byte 0 shows as a blank, like byte 32, so it is left out
  for (int b = 1; b < 256; ++b) seen.insert(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
  // Byte 255 is a no-break space, distinct from the blank of byte 32, so all 255 remaining
  // characters must differ.
  EXPECT_EQ(seen.size(), 255u);
  for (int b = 128; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437High(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
  // Zero means no match. It cannot be confused with a result, because the high half starts at 128;
  // ASCII characters give it too.
  EXPECT_EQ(UnicodeToCp437High(U'A'), 0);
  EXPECT_EQ(UnicodeToCp437High(U'€'), 0);
}

// Each pair straddles a change of length: 0x7F is the last one-byte character and 0x80 the first
// of two. Invalid values become U+FFFD, the bytes EF BF BD.
TEST(Cp437, Utf8EncodingAtTheLengthBoundaries) {
  const std::pair<char32_t, const char*> cases[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},    // a surrogate is no character
      {0x110000, "\xEF\xBF\xBD"},  // past the last code point
  };
  for (const auto& [cp, bytes] : cases) {
    EXPECT_EQ(EncodeUtf8(cp), bytes) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

TEST(Cp437, AsciiLookAlikesArePrintable) {
  for (int b = 0; b < 256; ++b) {
    char c = Cp437ToAscii(static_cast<std::uint8_t>(b));
    // Control bytes, 127 and the high half must also land between 0x20 and 0x7E.
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
  }
  EXPECT_EQ(Cp437ToAscii(196), '-');
  EXPECT_EQ(Cp437ToAscii(179), '|');
  EXPECT_EQ(Cp437ToAscii(218), '+');
  EXPECT_EQ(Cp437ToAscii(3), 'h');
  EXPECT_EQ(Cp437ToAscii('Q'), 'Q');
}

}  // namespace
}  // namespace host
