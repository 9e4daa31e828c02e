// Code page 437 as Unicode, for showing the screen model on a terminal and in test output.
// The table itself lives with the stored texts in values/cp437.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "values/cp437.h"

namespace kelv::ui {

// The glyph of every code, control codes included (1 is a smiling face, 15 the sun, ...);
// a 0 byte is a blank cell.
inline char32_t cp437_glyph(std::uint8_t code) {
  return code == 0 ? U' ' : values::cp437_to_unicode(code);
}

// The code whose glyph is `glyph`, if any; used to map typed Unicode characters back.
inline std::optional<std::uint8_t> cp437_code(char32_t glyph) {
  return values::unicode_to_cp437(glyph);
}

using values::append_utf8;

// The code page 437 codes the toolkit draws with, named after their glyphs.
inline constexpr std::uint8_t kSun = 15;           // ☼
inline constexpr std::uint8_t kUpArrow = 24;       // ↑
inline constexpr std::uint8_t kDownArrow = 25;     // ↓
inline constexpr std::uint8_t kLightShade = 176;   // ░
inline constexpr std::uint8_t kMediumShade = 177;  // ▒
inline constexpr std::uint8_t kDarkShade = 178;    // ▓
// The box-drawing codes run from kBoxLightVertical to kBoxLightDownRight.
inline constexpr std::uint8_t kBoxLightVertical = 179;             // │
inline constexpr std::uint8_t kBoxDoubleVerticalLightLeft = 182;   // ╢
inline constexpr std::uint8_t kBoxDoubleVertical = 186;            // ║
inline constexpr std::uint8_t kBoxDoubleDownLeft = 187;            // ╗
inline constexpr std::uint8_t kBoxDoubleUpLeft = 188;              // ╝
inline constexpr std::uint8_t kBoxLightDownLeft = 191;             // ┐
inline constexpr std::uint8_t kBoxLightUpRight = 192;              // └
inline constexpr std::uint8_t kBoxLightHorizontal = 196;           // ─
inline constexpr std::uint8_t kBoxDoubleVerticalLightRight = 199;  // ╟
inline constexpr std::uint8_t kBoxDoubleUpRight = 200;             // ╚
inline constexpr std::uint8_t kBoxDoubleDownRight = 201;           // ╔
inline constexpr std::uint8_t kBoxDoubleHorizontal = 205;          // ═
inline constexpr std::uint8_t kBoxLightUpLeft = 217;               // ┘
inline constexpr std::uint8_t kBoxLightDownRight = 218;            // ┌

}  // namespace kelv::ui
