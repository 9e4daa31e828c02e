// The printer stream as the sheets a printer gives, and those sheets as PDF pages.
#include "render/pdf_pages.h"

#include <cairo-pdf.h>

#include <array>
#include <cstdint>

#include "data/cp437.h"
#include "version.h"

namespace kelv::render {

namespace {

constexpr double kSideMargin = 36.0;  // half an inch
constexpr double kTopMargin = 24.0;

class PageBuilder {
 public:
  void byte(std::uint8_t b) {
    switch (b) {
      case '\n':
        if (!(after_form_feed_ && empty())) end_line();
        clear_line();
        after_form_feed_ = false;
        return;
      case '\r':
        column_ = 0;
        return;
      case '\f':
        if (!empty()) end_line();
        clear_line();
        pages_.push_back(std::move(sheet_));
        sheet_.clear();
        after_form_feed_ = true;
        return;
      case '\t':
        do put(U' ');
        while (column_ % 8 != 0);
        return;
      default:
        put(b == 0 ? U' ' : data::cp437_to_unicode(b));
    }
  }

  std::vector<PrintedPage> finish() {
    if (!empty()) end_line();
    if (!sheet_.empty()) pages_.push_back(std::move(sheet_));
    return std::move(pages_);
  }

 private:
  bool empty() const {
    for (char32_t c : cells_) {
      if (c != 0) return false;
    }
    return true;
  }

  void put(char32_t glyph) {
    if (column_ == kPageColumns) {
      end_line();
      clear_line();
    }
    // Overprinting a blank leaves what is there.
    if (glyph != U' ' || cells_[column_] == 0) cells_[column_] = glyph;
    ++column_;
  }

  void end_line() {
    std::string text;
    for (char32_t c : cells_) data::append_utf8(text, c == 0 ? U' ' : c);
    text.erase(text.find_last_not_of(' ') + 1);
    if (static_cast<int>(sheet_.size()) == kPageLines) {
      pages_.push_back(std::move(sheet_));
      sheet_.clear();
    }
    sheet_.push_back(std::move(text));
  }

  void clear_line() {
    cells_.fill(0);
    column_ = 0;
  }

  std::array<char32_t, kPageColumns> cells_{};
  int column_ = 0;
  bool after_form_feed_ = false;
  PrintedPage sheet_;
  std::vector<PrintedPage> pages_;
};

}  // namespace

std::vector<PrintedPage> printed_pages(std::string_view stream) {
  PageBuilder builder;
  for (char c : stream) builder.byte(static_cast<std::uint8_t>(c));
  return builder.finish();
}

bool render_pdf(const std::vector<PrintedPage>& pages, const Sheet& sheet, const std::string& title,
                StreamTarget& target, std::string& error) {
  const FontFace face = find_font("monospace", true, error);
  if (!face) return false;
  Surface surface(
      cairo_pdf_surface_create_for_stream(&write_to_stream, &target, sheet.width, sheet.height));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                 "kelvtool " KELV_VERSION);
  Context cr(cairo_create(surface.get()));
  cairo_set_font_face(cr.get(), face.get());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr.get(), options);
  cairo_font_options_destroy(options);

  // The size at which 80 columns fill the width between the margins.
  cairo_set_font_size(cr.get(), 1.0);
  cairo_text_extents_t one{};
  cairo_text_extents(cr.get(), "0", &one);
  const double size = (sheet.width - 2 * kSideMargin) / (kPageColumns * one.x_advance);
  cairo_set_font_size(cr.get(), size);
  cairo_font_extents_t font{};
  cairo_font_extents(cr.get(), &font);
  const double pitch = (sheet.height - 2 * kTopMargin) / kPageLines;
  const double baseline = pitch * font.ascent / (font.ascent + font.descent);

  for (const PrintedPage& page : pages) {
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    for (std::size_t i = 0; i < page.size(); ++i) {
      if (page[i].empty()) continue;
      cairo_move_to(cr.get(), kSideMargin, kTopMargin + static_cast<double>(i) * pitch + baseline);
      cairo_show_text(cr.get(), page[i].c_str());
    }
    cairo_show_page(cr.get());
  }
  cr.reset();
  cairo_surface_finish(surface.get());
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace kelv::render
