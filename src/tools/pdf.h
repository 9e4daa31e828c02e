// kelvtool pdf: the printer stream as the pages a printer would give.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelv::tools {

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

}  // namespace kelv::tools
