// The monospace TrueType font of the PDF pages, as a simple font whose byte codes are code page
// 437: its metrics for setting the lines, and the font program holding only the glyphs used.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace kelv::render {

struct Cp437Font {
  std::string postscript_name;
  double units_per_em = 1000;
  // In font units: what each code advances, the em box's ascent and descent (descent below 0),
  // and the bounding box of all glyphs.
  std::array<int, 256> advance{};
  int ascent = 0;
  int descent = 0;
  std::array<int, 4> bbox{};
  std::array<std::uint16_t, 256> glyph{};  // the font's glyph index of each code
  std::string tables_source;               // the font file
  int face_index = 0;
};

// The font fontconfig matches for "monospace". False with `error` set when there is none, or
// when it is no TrueType font.
bool load_cp437_font(Cp437Font& font, std::string& error);

// A TrueType font program with every glyph the `used` codes show (and what they are built
// from), the others left empty, and a cmap from byte code to glyph. Empty with `error` set when
// the font file cannot be read.
std::string cp437_font_program(const Cp437Font& font, const std::bitset<256>& used,
                               std::string& error);

}  // namespace kelv::render
