/*
 * Turns cells into text, as code page 437 bytes for one row or as UTF-8 for a row or the whole
 * screen; colours, blinking and the cursor are left out.
 */
#include "ui/screen.h"

#include "ui/glyphs.h"

namespace kelv::ui {

std::string Screen::row_text(int row) const {
  std::string text(kColumns, ' ');
  for (int c = 1; c <= kColumns; ++c) text[c - 1] = static_cast<char>(at(c, row).ch);
  return text;
}

std::string Screen::row_utf8(int row) const {
  std::string text;
  for (int c = 1; c <= kColumns; ++c) append_utf8(text, cp437_glyph(at(c, row).ch));
  return text;
}

std::string Screen::to_utf8() const {
  std::string text;
  for (int r = 1; r <= kRows; ++r) {
    text += row_utf8(r);
    text += '\n';
  }
  return text;
}

}  // namespace kelv::ui
