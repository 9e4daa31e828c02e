// Code page 437 as Unicode, for showing the screen model on a terminal and in test output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelv::ui {

// The glyph of every code, control codes included (1 is a smiling face, 15 the sun, ...).
char32_t cp437_glyph(std::uint8_t code);
// The code whose glyph is `glyph`, if any; used to map typed Unicode characters back.
std::optional<std::uint8_t> cp437_code(char32_t glyph);

void append_utf8(std::string& out, char32_t code_point);

}  // namespace kelv::ui
