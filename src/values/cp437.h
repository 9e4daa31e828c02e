// Code page 437: the 8-bit characters of every stored text, as Unicode. 1..31 and 127 map to
// their graphic glyphs (15 is U+263C), since that is what the screen shows for them; 0 stays
// U+0000.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::values {

extern const std::array<char32_t, 256> kCp437;

inline char32_t cp437_to_unicode(std::uint8_t c) {
  return kCp437[c];
}

// The byte that shows `c`, if code page 437 has it.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

void append_utf8(std::string& out, char32_t c);
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace kelv::values
