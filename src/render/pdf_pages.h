// The printer stream as the pages a printer would give, and those pages as a PDF.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/drawing.h"

namespace kelv::render {

constexpr int kPageColumns = 80;
constexpr int kPageLines = 66;
// A line runs on past the 80 columns of the carriage (the page is then set narrower) up to
// this many, where even the narrower pitch is beyond reading; only then does it wrap.
constexpr int kMaxLineColumns = 400;

// One sheet: its lines from the top, as UTF-8 without trailing blanks.
using PrintedPage = std::vector<std::string>;

// Splits a printer stream into sheets as a printer would: LF ends a line (a CR before it, or a
// CR anywhere, returns to column 1, so later text overprints), a form feed ends the sheet (the
// line that holds only the form feed takes no line of the next sheet), a sheet is full after
// 66 lines, and a tab goes to the next multiple of 8. A line wider than 80 columns stays one
// line (up to kMaxLineColumns). Every other byte is its code page 437 glyph. A sheet after the
// last form feed counts only when something is on it.
std::vector<PrintedPage> printed_pages(std::string_view stream);

// The columns a line takes: its characters.
int line_columns(std::string_view utf8);

// Where a reader of the PDF jumps: the report runs found in the page headers, and in reports
// printed per user the first page of each user (or, in the fitness levels report, of each
// level).
struct OutlineEntry {
  std::string text;  // UTF-8
  int page = 0;      // 0-based
  std::vector<OutlineEntry> children;
};
struct Outline {
  std::string title;  // the report title lines, once each; empty when no page has a header
  std::vector<OutlineEntry> runs;
};
Outline report_outline(const std::vector<PrintedPage>& pages);

// A sheet's size in points.
struct Sheet {
  double width;  // points
  double height;
};
constexpr Sheet kLetter{612.0, 792.0};
constexpr Sheet kA4{595.2756, 841.8898};

// A printer stream drawn into a PDF as it is read: each sheet is drawn and written to `target`
// as soon as it is complete, then forgotten, so memory does not grow with the stream. 66 lines
// to a page in a monospace font whose 80 columns fill the width of the sheet; a page with a
// longer line is set narrower so that the line fits. The PDF's title and outline are those of
// report_outline, `fallback_title` standing in when no page has a report header.
class PdfStream {
 public:
  PdfStream(const Sheet& sheet, StreamTarget& target);
  ~PdfStream();
  PdfStream(const PdfStream&) = delete;
  PdfStream& operator=(const PdfStream&) = delete;

  // Finds the font; false with `error` set when no monospace TrueType font is there.
  bool start(std::string& error);
  // The next bytes of the stream, in pieces of any size.
  void feed(std::string_view bytes);
  // The last sheet, the font, the outline and the title. False with `error` set when the stream
  // printed no sheet.
  bool finish(const std::string& fallback_title, std::string& error);
  // Sheets written so far.
  int pages() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kelv::render
