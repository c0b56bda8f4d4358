#pragma once
// The single-line box-drawing characters of code page 437 that the cards and the table use.

namespace game {

inline constexpr char kBoxTopLeft = '\xDA';      // ┌ 218
inline constexpr char kBoxTopRight = '\xBF';     // ┐ 191
inline constexpr char kBoxBottomLeft = '\xC0';   // └ 192
inline constexpr char kBoxBottomRight = '\xD9';  // ┘ 217
inline constexpr char kBoxLine = '\xC4';         // ─ 196
inline constexpr char kBoxSide = '\xB3';         // │ 179

}  // namespace game
