#pragma once
// Small helpers for the card tests: hands written as "TH AS 2D", screen texts written with
// the box and suit glyphs they show as, and reading cells of the local screen.

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "game/cards.h"
#include "pc/text_screen.h"

namespace card_text {

// One card from a two-letter code: rank A 2..9 T J Q K, suit H S D C.
inline game::Card ParseCard(std::string_view code) {
  static constexpr std::string_view kRanks = "A23456789TJQK";
  static constexpr std::string_view kSuits = "HSDC";
  if (code.size() != 2 || kRanks.find(code[0]) == std::string_view::npos ||
      kSuits.find(code[1]) == std::string_view::npos) {
    throw std::invalid_argument("bad card code: " + std::string(code));
  }
  return {static_cast<int>(kRanks.find(code[0])) + 1, static_cast<int>(kSuits.find(code[1])) + 1};
}

// Five cards from "TH JH QH KH AH".
inline std::array<game::Card, 5> ParseHand(const std::string& codes) {
  std::array<game::Card, 5> hand{};
  std::istringstream in(codes);
  std::string code;
  int n = 0;
  while (in >> code) {
    if (n == 5) throw std::invalid_argument("more than five cards: " + codes);
    hand[n++] = ParseCard(code);
  }
  if (n != 5) throw std::invalid_argument("fewer than five cards: " + codes);
  return hand;
}

// Puts five cards into hand entries 1 to 5.
inline void SetHand(game::Cards& cards, const std::string& codes) {
  auto hand = ParseHand(codes);
  for (int i = 0; i < 5; ++i) cards.HandCards[i + 1] = hand[i];
}

// A text written with the glyphs it shows as (UTF-8), in code page 437 bytes; "␣" is a blank.
inline std::string Cp437(std::string_view glyphs) {
  std::string out;
  for (std::size_t i = 0; i < glyphs.size();) {
    auto byte = static_cast<unsigned char>(glyphs[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if ((byte & 0xF0) != 0xE0 || i + 2 >= glyphs.size()) {
      throw std::invalid_argument("unexpected glyph in " + std::string(glyphs));
    }
    std::uint32_t code =
        (byte & 0x0Fu) << 12 | (glyphs[i + 1] & 0x3Fu) << 6 | (glyphs[i + 2] & 0x3Fu);
    i += 3;
    static constexpr std::pair<std::uint32_t, char> kGlyphs[] = {
        {0x250C, '\xDA'}, {0x2500, '\xC4'}, {0x2510, '\xBF'}, {0x2514, '\xC0'},  // ┌ ─ ┐ └
        {0x2518, '\xD9'}, {0x2502, '\xB3'}, {0x2665, '\x03'}, {0x2666, '\x04'},  // ┘ │ ♥ ♦
        {0x2663, '\x05'}, {0x2660, '\x06'}, {0x2423, ' '}};                      // ♣ ♠ ␣
    const auto* glyph = std::find_if(std::begin(kGlyphs), std::end(kGlyphs),
                                     [&](const auto& g) { return g.first == code; });
    if (glyph == std::end(kGlyphs)) {
      throw std::invalid_argument("unmapped glyph in " + std::string(glyphs));
    }
    out += glyph->second;
  }
  return out;
}

// The characters of count cells of a screen row from a column (1-based).
inline std::string Cells(const pc::TextScreen& screen, int row, int column, int count) {
  return screen.RowText(row).substr(column - 1, count);
}

// The attributes the table's colour routines give on the local screen.
inline std::uint8_t BlueOnWhite() { return pc::MakeAttribute(1, 7); }
inline std::uint8_t BlackOnWhite() { return pc::MakeAttribute(0, 15); }
inline std::uint8_t WhiteOnWhite() { return pc::MakeAttribute(15, 15); }
inline std::uint8_t RedOnWhite() { return pc::MakeAttribute(4, 15); }
inline std::uint8_t GreyOnWhite() { return pc::MakeAttribute(8, 15); }
inline std::uint8_t Cyan() { return pc::MakeAttribute(11, 0); }

}  // namespace card_text
