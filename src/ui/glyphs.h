// Code page 437 as Unicode, for showing the screen model on a terminal and in test output.
// The table itself lives with the stored texts in data/cp437.h.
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

}  // namespace kelv::ui
