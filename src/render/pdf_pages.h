// The printer stream as the pages a printer would give, and those pages as a PDF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "render/drawing.h"

namespace kelv::render {

constexpr int kPageColumns = 80;
constexpr int kPageLines = 66;

// One sheet: its lines from the top, as UTF-8 without trailing blanks.
using PrintedPage = std::vector<std::string>;

// Splits a printer stream into sheets as a printer would: LF ends a line (a CR before it, or a
// CR anywhere, returns to column 1, so later text overprints), a form feed ends the sheet (the
// line that holds only the form feed takes no line of the next sheet), a sheet is full after
// 66 lines, a line wraps after 80 columns and a tab goes to the next multiple of 8. Every other
// byte is its code page 437 glyph. A sheet after the last form feed counts only when something
// is on it.
std::vector<PrintedPage> printed_pages(std::string_view stream);

// A sheet's size in points.
struct Sheet {
  double width;  // points
  double height;
};
constexpr Sheet kLetter{612.0, 792.0};
constexpr Sheet kA4{595.2756, 841.8898};

// The pages as a PDF into `target`, 80 columns and 66 lines to a page in a monospace font that
// fills the width of the sheet; false with `error` set when no font fits or cairo fails.
bool render_pdf(const std::vector<PrintedPage>& pages, const Sheet& sheet, const std::string& title,
                StreamTarget& target, std::string& error);

}  // namespace kelv::render
