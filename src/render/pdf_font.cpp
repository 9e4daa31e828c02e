/*
 * Reads the monospace font through FreeType for the PDF writer, first its metrics and then a
 * reduced font program. load_cp437_font fills a Cp437Font, which must happen before
 * cp437_font_program, because that one reopens the file by the path and face index stored there
 * and relies on the stored glyph indexes. The second step copies the tables it needs, empties the
 * glyphs that are not kept, rebuilds loca and cmap, and assembles the file with fresh checksums.
 * The byte helpers work big-endian, as TrueType tables are stored.
 */
#include "render/pdf_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "render/drawing.h"
#include "values/cp437.h"

namespace kelv::render {

namespace {

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// The order of the members matters: they are destroyed last to first, so the face is released
// while its library still exists.
struct OpenFace {
  Library library;
  Face face;
};

std::optional<OpenFace> open_face(const std::string& path, int index, std::string& error) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error = "freetype cannot start";
    return std::nullopt;
  }
  // The library has its owner before the face is opened, so the failure return below releases it
  // too.
  OpenFace open{Library(library), nullptr};
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
    error = "freetype cannot read the font " + path;
    return std::nullopt;
  }
  open.face.reset(face);
  return open;
}

// Asks FreeType twice: with a length of 0 it only reports the table's size, then it fills a string
// of that size. Gives nullopt when the face has no such table.
std::optional<std::string> table(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::string bytes(length, '\0');
  if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) {
    return std::nullopt;
  }
  return bytes;
}

// A read past the end gives 0, so a cut-off table yields zeros instead of an overrun.
std::uint32_t get16(const std::string& b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return (static_cast<std::uint8_t>(b[at]) << 8) | static_cast<std::uint8_t>(b[at + 1]);
}

std::uint32_t get32(const std::string& b, std::size_t at) {
  return (get16(b, at) << 16) | get16(b, at + 2);
}

void put16(std::string& b, std::uint32_t v) {
  b += static_cast<char>((v >> 8) & 0xFF);
  b += static_cast<char>(v & 0xFF);
}

void put32(std::string& b, std::uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}

// Overwrites four bytes in place without a bounds check; the caller makes sure that at + 4 is
// within the string.
void set32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Sums 32-bit words modulo 2^32, with a short last word filled up by zeros: 01 02 03 04 05 gives
// 0x01020304 + 0x05000000 = 0x06020304. Padding a table with zeros to four bytes therefore leaves
// its sum unchanged.
std::uint32_t checksum(const std::string& b) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < b.size(); at += 4) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      word = (word << 8) | (at + i < b.size() ? static_cast<std::uint8_t>(b[at + i]) : 0);
    }
    sum += word;
  }
  return sum;
}

// The glyphs a composite glyph is built from.
std::vector<std::uint32_t> components(const std::string& glyph) {
  std::vector<std::uint32_t> found;
  // A glyph starts with a 10-byte header whose first field, the contour count, is negative for a
  // composite. Simple and empty glyphs have no components.
  if (glyph.size() < 10 || static_cast<std::int16_t>(get16(glyph, 0)) >= 0) return found;
  constexpr std::uint32_t kWords = 0x0001, kScale = 0x0008, kMore = 0x0020, kXYScale = 0x0040,
                          kTwoByTwo = 0x0080;
  std::size_t at = 10;
  std::uint32_t flags = 0;
  do {
    if (at + 4 > glyph.size()) break;
    flags = get16(glyph, at);
    found.push_back(get16(glyph, at + 2));
    // Steps over the record's arguments and its optional scale to the next one. With flags 0x0021
    // (kWords and kMore) at 10, the next record is at 18.
    at += 4 + ((flags & kWords) ? 4 : 2);
    if (flags & kScale)
      at += 2;
    else if (flags & kXYScale)
      at += 4;
    else if (flags & kTwoByTwo)
      at += 8;
  } while (flags & kMore);
  return found;
}

}  // namespace

// Every failure returns before `font` is touched.
bool load_cp437_font(Cp437Font& font, std::string& error) {
  FontFile file;
  if (!find_font_file("monospace", true, file, error)) return false;
  std::optional<OpenFace> open = open_face(file.path, file.index, error);
  if (!open) return false;
  FT_Face face = open->face.get();
  // The tables are loaded here only to see that they exist; the subset is cut from glyf and loca.
  // The em size is a divisor when the metrics are scaled, so 0 is refused.
  if (!FT_IS_SFNT(face) || !table(face, TTAG_glyf) || !table(face, TTAG_loca) ||
      face->units_per_EM == 0) {
    error = "the monospace font " + file.path + " is no TrueType font";
    return false;
  }
  const char* name = FT_Get_Postscript_Name(face);
  font.postscript_name = name != nullptr ? name : "Monospace";
  // A PDF name holds no blanks or delimiters.
  std::erase_if(font.postscript_name, [](char c) {
    return c <= ' ' || c > '~' || std::string_view("()<>[]{}/%#").find(c) != std::string::npos;
  });
  font.units_per_em = face->units_per_EM;
  font.ascent = face->ascender;
  font.descent = face->descender;
  font.bbox = {static_cast<int>(face->bbox.xMin), static_cast<int>(face->bbox.yMin),
               static_cast<int>(face->bbox.xMax), static_cast<int>(face->bbox.yMax)};
  for (int code = 0; code < 256; ++code) {
    // A character the font lacks gets index 0, the .notdef glyph, and so that glyph's advance.
    const FT_UInt glyph =
        FT_Get_Char_Index(face, values::cp437_to_unicode(static_cast<std::uint8_t>(code)));
    font.glyph[code] = static_cast<std::uint16_t>(glyph);
    // Without scaling the advance comes in font units, matching units_per_em, and no size has to
    // be set on the face.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0) {
      font.advance[code] = static_cast<int>(face->glyph->metrics.horiAdvance);
    }
  }
  font.tables_source = file.path;
  font.face_index = file.index;
  return true;
}

std::string cp437_font_program(const Cp437Font& font, const std::bitset<256>& used,
                               std::string& error) {
  std::optional<OpenFace> open = open_face(font.tables_source, font.face_index, error);
  if (!open) return {};
  FT_Face face = open->face.get();
  std::map<FT_ULong, std::string> tables;
  for (FT_ULong tag : {TTAG_head, TTAG_hhea, TTAG_maxp, TTAG_hmtx, TTAG_loca, TTAG_glyf, TTAG_cvt,
                       TTAG_fpgm, TTAG_prep}) {
    // A table the font does not have is left out.
    if (std::optional<std::string> bytes = table(face, tag)) tables[tag] = std::move(*bytes);
  }
  // Indexing the map adds an empty entry for an absent table, which the size check below catches
  // for head and maxp.
  std::string& head = tables[TTAG_head];
  const std::string& loca = tables[TTAG_loca];
  const std::string& glyf = tables[TTAG_glyf];
  if (head.size() < 54 || tables[TTAG_maxp].size() < 6) {
    error = "the font " + font.tables_source + " lacks its head or maxp table";
    return {};
  }
  const std::uint32_t glyph_count = get16(tables[TTAG_maxp], 4);
  const bool long_offsets = get16(head, 50) != 0;
  auto offset = [&](std::uint32_t glyph) -> std::size_t {
    // Short loca entries hold half the offset: a stored 100 means byte 200.
    return long_offsets ? get32(loca, glyph * 4) : get16(loca, glyph * 2) * 2;
  };
  auto glyph_bytes = [&](std::uint32_t glyph) -> std::string {
    if (glyph >= glyph_count) return {};
    // A glyph ends where the next one starts, so equal offsets mean an empty glyph. Offsets that
    // run backwards or past glyf are treated the same way.
    const std::size_t from = offset(glyph), to = offset(glyph + 1);
    if (to <= from || to > glyf.size()) return {};
    return glyf.substr(from, to - from);
  };

  // The glyphs kept: .notdef, those of the codes used, and what composites are made of.
  std::set<std::uint32_t> kept{0};
  std::vector<std::uint32_t> todo;
  for (int code = 0; code < 256; ++code) {
    if (used[code]) todo.push_back(font.glyph[code]);
  }
  while (!todo.empty()) {
    const std::uint32_t glyph = todo.back();
    todo.pop_back();
    // A glyph already kept is not expanded again, so shared parts are read once and composites
    // that refer to each other cannot loop forever.
    if (glyph >= glyph_count || !kept.insert(glyph).second) continue;
    for (std::uint32_t part : components(glyph_bytes(glyph))) todo.push_back(part);
  }
  kept.insert(0);
  for (std::uint32_t part : components(glyph_bytes(0))) kept.insert(part);

  // Glyph indexes stay as they are; the glyphs not kept are empty.
  std::string new_glyf;
  std::string new_loca;
  for (std::uint32_t glyph = 0; glyph < glyph_count; ++glyph) {
    // The offset is noted before the glyph is added, so a dropped glyph shares it with its
    // successor and has length 0. If glyph 0 has 50 bytes and glyph 1 is dropped, the entries for
    // 0, 1 and 2 are 0, 52 and 52.
    put32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
    if (!kept.contains(glyph)) continue;
    new_glyf += glyph_bytes(glyph);
    new_glyf.resize((new_glyf.size() + 3) & ~std::size_t{3}, '\0');
  }
  // One entry more than there are glyphs, to give the last one its end.
  put32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
  // Replaced only now, because glyph_bytes reads the old tables through references into the map.
  tables[TTAG_glyf] = std::move(new_glyf);
  tables[TTAG_loca] = std::move(new_loca);
  head[50] = 0;
  head[51] = 1;       // long loca offsets
  // Must be 0 while head's own checksum and that of the whole file are taken.
  set32(head, 8, 0);  // checkSumAdjustment, set below

  // Byte code to glyph: platform 1 (the one a symbolic PDF font is read through), format 6.
  std::string cmap;
  put16(cmap, 0);
  put16(cmap, 1);
  put16(cmap, 1);
  put16(cmap, 0);
  // The subtable follows the 4-byte header and the single 8-byte record.
  put32(cmap, 12);
  put16(cmap, 6);
  put16(cmap, 10 + 2 * 256);
  put16(cmap, 0);
  put16(cmap, 0);
  put16(cmap, 256);
  for (int code = 0; code < 256; ++code) put16(cmap, used[code] ? font.glyph[code] : 0);
  tables[TTAG_cmap] = std::move(cmap);

  std::string out;
  const auto count = static_cast<std::uint32_t>(tables.size());
  // The directory's search fields come from the largest power of two within the count: 10 tables
  // give power 8 and log 3, so 128, 3 and 32 are written.
  std::uint32_t power = 1, log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  put32(out, 0x00010000);
  put16(out, count);
  put16(out, power * 16);
  put16(out, log);
  put16(out, count * 16 - power * 16);
  std::size_t at = 12 + 16 * tables.size();
  std::size_t head_at = 0;
  for (const auto& [tag, bytes] : tables) {  // in tag order, as the directory must be
    put32(out, static_cast<std::uint32_t>(tag));
    put32(out, checksum(bytes));
    put32(out, static_cast<std::uint32_t>(at));
    // The directory gives the unpadded length, while the offset moves on by the padded one.
    put32(out, static_cast<std::uint32_t>(bytes.size()));
    if (tag == TTAG_head) head_at = at;
    at += (bytes.size() + 3) & ~std::size_t{3};
  }
  // Same order and padding as in the loop above, or the offsets written there would not match.
  for (const auto& [tag, bytes] : tables) {
    out += bytes;
    out.resize((out.size() + 3) & ~std::size_t{3}, '\0');
  }
  // Makes the finished file sum to 0xB1B0AFBA, as TrueType expects; it has to be the last change
  // to the bytes.
  set32(out, head_at + 8, 0xB1B0AFBAu - checksum(out));
  return out;
}

}  // namespace kelv::render
