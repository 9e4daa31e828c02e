// kelvtool pdf: renders the printer stream into a PDF through cairo.
#include "tools/pdf.h"

#include <cairo-pdf.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "data/cp437.h"
#include "tools/args.h"
#include "tools/drawing.h"
#include "tools/kelvtool.h"
#include "version.h"

namespace kelv::tools {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool pdf [--a4|--letter] [PRN] OUT.pdf\n"
    "\n"
    "Writes the printer stream PRN (default: kelvprn.txt in the current folder; - for standard\n"
    "input) as a PDF, one page per printed sheet: 80 columns and 66 lines to a page in a\n"
    "monospace font that fills the width of the sheet, code page 437 shown as its glyphs.\n"
    "--letter (the default) or --a4 chooses the sheet. OUT.pdf appears only when it is whole.\n";

const ArgSpec kSpec{"pdf", kUsage, {}, {"--a4", "--letter"}, 2};

struct Sheet {
  double width;  // points
  double height;
};
constexpr Sheet kLetter{612.0, 792.0};
constexpr Sheet kA4{595.2756, 841.8898};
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

bool render(const std::vector<PrintedPage>& pages, const Sheet& sheet, cairo_font_face_t* face,
            const std::string& title, StreamTarget& target, std::string& error) {
  Surface surface(
      cairo_pdf_surface_create_for_stream(&write_to_stream, &target, sheet.width, sheet.height));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                 "kelvtool " KELV_VERSION);
  Context cr(cairo_create(surface.get()));
  cairo_set_font_face(cr.get(), face);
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

bool read_stream(const std::string& name, std::istream& standard_input, std::string& bytes,
                 std::string& error) {
  if (name == "-") {
    bytes.assign(std::istreambuf_iterator<char>(standard_input), std::istreambuf_iterator<char>());
    if (standard_input.bad()) {
      error = "cannot read standard input";
      return false;
    }
    return true;
  }
  // A stream that leads to a printer or a spooler's pipe would be read from for ever.
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  if (std::filesystem::is_directory(status)) {
    error = "cannot read " + name + ": " + std::strerror(EISDIR);
    return false;
  }
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = name + " is not a plain file (it leads to a device or a pipe)";
    return false;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + name;
    return false;
  }
  bytes = std::move(all).str();
  return true;
}

}  // namespace

std::vector<PrintedPage> printed_pages(std::string_view stream) {
  PageBuilder builder;
  for (char c : stream) builder.byte(static_cast<std::uint8_t>(c));
  return builder.finish();
}

int run_pdf(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  if (parsed->flag("--a4") && parsed->flag("--letter")) {
    return usage_error(kSpec, io, "--a4 and --letter exclude each other");
  }
  if (parsed->positional.empty()) return usage_error(kSpec, io, "say which PDF file to write");
  const std::string stream_name =
      parsed->positional.size() == 2 ? parsed->positional[0] : "kelvprn.txt";
  const std::string out = parsed->positional.back();
  const Sheet sheet = parsed->flag("--a4") ? kA4 : kLetter;
  // "kelvtool pdf kelvprn.txt" names the output only: it must not replace the stream.
  std::error_code same_error;
  if (stream_name != "-" && std::filesystem::equivalent(stream_name, out, same_error)) {
    return usage_error(kSpec, io, out + " is the printer stream itself; name the PDF to write");
  }

  std::string error;
  std::string bytes;
  if (!read_stream(stream_name, io.in, bytes, error)) {
    io.err << "kelvtool pdf: " << error << '\n';
    return kExitData;
  }
  const std::string shown_name = stream_name == "-" ? "standard input" : stream_name;
  const std::vector<PrintedPage> pages = printed_pages(bytes);
  if (pages.empty()) {
    io.err << "kelvtool pdf: " << shown_name << " is empty: nothing was printed\n";
    return kExitData;
  }
  const FontFace face = find_font("monospace", true, error);
  if (!face) {
    io.err << "kelvtool pdf: " << error << '\n';
    return kExitData;
  }
  const bool written = write_file_atomically(
      out,
      [&](StreamTarget& target, std::string& failure) {
        return render(pages, sheet, face.get(), shown_name, target, failure);
      },
      error);
  if (!written) {
    io.err << "kelvtool pdf: " << error << '\n';
    return kExitData;
  }
  io.out << "kelvtool pdf: wrote " << pages.size() << (pages.size() == 1 ? " page" : " pages")
         << " to " << out << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
