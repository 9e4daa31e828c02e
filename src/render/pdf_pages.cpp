// The printer stream as the sheets a printer gives, and those sheets as PDF pages.
#include "render/pdf_pages.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "values/cp437.h"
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
        put(b == 0 ? U' ' : values::cp437_to_unicode(b));
    }
  }

  std::vector<PrintedPage> finish() {
    if (!empty()) end_line();
    if (!sheet_.empty()) pages_.push_back(std::move(sheet_));
    return std::move(pages_);
  }

 private:
  bool empty() const {
    for (int i = 0; i < used_; ++i) {
      if (cells_[i] != 0) return false;
    }
    return true;
  }

  void put(char32_t glyph) {
    if (column_ == kMaxLineColumns) {
      end_line();
      clear_line();
    }
    // Overprinting a blank leaves what is there.
    if (glyph != U' ' || cells_[column_] == 0) cells_[column_] = glyph;
    ++column_;
    used_ = std::max(used_, column_);
  }

  void end_line() {
    std::string text;
    for (int i = 0; i < used_; ++i) values::append_utf8(text, cells_[i] == 0 ? U' ' : cells_[i]);
    text.erase(text.find_last_not_of(' ') + 1);
    if (static_cast<int>(sheet_.size()) == kPageLines) {
      pages_.push_back(std::move(sheet_));
      sheet_.clear();
    }
    sheet_.push_back(std::move(text));
  }

  void clear_line() {
    std::fill(cells_.begin(), cells_.begin() + used_, 0);
    used_ = 0;
    column_ = 0;
  }

  std::array<char32_t, kMaxLineColumns> cells_{};
  int column_ = 0;
  int used_ = 0;  // cells written since the line was cleared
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

int line_columns(std::string_view utf8) {
  int columns = 0;
  for (char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

namespace {

std::u32string decoded(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string encoded(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) values::append_utf8(out, c);
  return out;
}

std::u32string trimmed(std::u32string_view text) {
  const std::size_t first = text.find_first_not_of(U' ');
  if (first == std::u32string_view::npos) return {};
  return std::u32string(text.substr(first, text.find_last_not_of(U' ') - first + 1));
}

// Columns from..from+count of a line (1-based), shorter where the line is.
std::u32string columns(const std::u32string& line, std::size_t from, std::size_t count) {
  if (from - 1 >= line.size()) return {};
  return line.substr(from - 1, count);
}

bool blank(std::u32string_view text) {
  return text.find_first_not_of(U' ') == std::u32string_view::npos;
}

bool digits(std::u32string_view text) {
  if (text.empty()) return false;
  for (char32_t c : text) {
    if (c < U'0' || c > U'9') return false;
  }
  return true;
}

// What a page header says: line 1 is the report date in 8 columns, 24 blanks, the system's
// name, 20 blanks, "PAGE " and the number; line 2 the report title.
struct Header {
  std::u32string date;
  int page_number = 0;
  std::u32string title;
  std::u32string month;  // "[MARCH    ]" on line 3 of rankings and fitness levels
};

std::optional<Header> header_of(const PrintedPage& page) {
  if (page.size() < 2) return std::nullopt;
  const std::u32string first = decoded(page[0]);
  if (first.size() < 78 || !blank(columns(first, 9, 24)) ||
      columns(first, 33, 20) != U"KELVORAN PELTRANOVIX" || !blank(columns(first, 53, 20)) ||
      columns(first, 73, 5) != U"PAGE ") {
    return std::nullopt;
  }
  const std::u32string number = trimmed(first.substr(77));
  if (!digits(number) || number.size() > 6) return std::nullopt;
  Header h;
  h.date = trimmed(columns(first, 1, 8));
  h.page_number = std::stoi(encoded(number));
  h.title = trimmed(decoded(page[1]));
  if (page.size() > 2) {
    const std::u32string third = decoded(page[2]);
    if (third.size() == 46 && blank(columns(third, 1, 35)) && third[35] == U'[' &&
        third[45] == U']') {
      h.month = trimmed(columns(third, 37, 9));
    }
  }
  return h;
}

// The user a page prints, for the reports printed per user; empty when the page does not say.
// Detail: the month block ("January       user  17        ALICE ANDERSON ..."), taken from
// the first block on or after the page, since a user's first pages may hold entries only.
// Summary: the totals line ("MARCH     TOTALS FOR user  17 ALICE ANDERSON").
std::u32string user_in_block(const std::u32string& line) {
  if (columns(line, 15, 6) != U"user  ") return {};
  const std::u32string id = trimmed(columns(line, 21, 3));
  if (!digits(id) || columns(line, 24, 1) != U" ") return {};
  return trimmed(U"USER ID " + id + U" " + trimmed(columns(line, 25, 20)));
}

std::u32string user_in_totals(const std::u32string& line) {
  constexpr std::u32string_view kTotals = U" TOTALS FOR user ";
  if (line.size() < 23 + kTotals.size() || !blank(columns(line, 1, 14)) ||
      columns(line, 24, kTotals.size()) != kTotals) {
    return {};
  }
  const std::size_t at = 23 + kTotals.size() + 1;  // 1-based column of the ID
  const std::u32string id = trimmed(columns(line, at, 3));
  if (!digits(id)) return {};
  return trimmed(U"USER ID " + id + U" " + trimmed(columns(line, at + 4, 20)));
}

constexpr std::u32string_view kDetailTitle = U"AEROBIC HISTORY DETAIL";
constexpr std::u32string_view kSummaryTitle = U"AEROBIC HISTORY SUMMARY";
constexpr std::u32string_view kFitnessTitle = U"AEROBIC FITNESS LEVELS";
constexpr std::u32string_view kAwardTitle = U"PRESIDENTIAL SPORTS AWARDS";

constexpr std::u32string_view kLevelWords[] = {U"VERY POOR", U"POOR",      U"FAIR",
                                               U"GOOD",      U"EXCELLENT", U"SUPERIOR"};

// 1..6 from the end of the fitness levels column heading, 0 for none.
int level_of(const PrintedPage& page) {
  if (page.size() < 4) return 0;
  const std::u32string word = trimmed(columns(decoded(page[3]), 57, 12));
  for (int level = 1; level <= 6; ++level) {
    if (word == kLevelWords[level - 1]) return level;
  }
  return 0;
}

// What each page of a run says about who or what it lists; empty: the page of before goes on.
std::vector<std::u32string> sections_of(const std::vector<PrintedPage>& pages, std::size_t first,
                                        std::size_t end, std::u32string_view title) {
  std::vector<std::u32string> section(end - first);
  if (title == kDetailTitle) {
    std::u32string next_user;
    for (std::size_t p = end; p-- > first;) {
      const PrintedPage& page = pages[p];
      for (std::size_t i = page.size(); i-- > 1;) {
        if (page[i - 1] == std::string(kPageColumns, '=')) {
          const std::u32string user = user_in_block(decoded(page[i]));
          if (!user.empty()) next_user = user;
        }
      }
      // A page with the header alone is a user without entries to list: it names nobody.
      if (page.size() > 4) section[p - first] = next_user;
    }
  } else if (title == kSummaryTitle) {
    for (std::size_t p = first; p < end; ++p) {
      for (const std::string& line : pages[p]) {
        const std::u32string user = user_in_totals(decoded(line));
        if (!user.empty()) section[p - first] = user;
      }
    }
  } else if (title == kAwardTitle) {
    // Each user's pages are numbered from 1; the name heads line 3.
    for (std::size_t p = first; p < end; ++p) {
      const std::optional<Header> h = header_of(pages[p]);
      if (h && h->page_number == 1 && pages[p].size() > 2) {
        section[p - first] = trimmed(columns(decoded(pages[p][2]), 1, 20));
      }
    }
  } else if (title == kFitnessTitle) {
    for (std::size_t p = first; p < end; ++p) {
      const int level = level_of(pages[p]);
      if (level > 0) section[p - first] = std::u32string(kLevelWords[level - 1]);
    }
  }
  return section;
}

// The fitness levels report numbers each level from 1 and the award report each user; a page 1
// goes on with the run of the page before only there, and only when the level rises.
bool continues_run(const Header& before, const PrintedPage& before_page, const Header& now,
                   const PrintedPage& now_page) {
  if (now.title != before.title || now.date != before.date || now.month != before.month) {
    return false;
  }
  if (now.page_number > before.page_number) return true;
  if (now.page_number != 1) return false;
  if (now.title == kAwardTitle) return true;
  if (now.title == kFitnessTitle) return level_of(now_page) > level_of(before_page);
  return false;
}

}  // namespace

Outline report_outline(const std::vector<PrintedPage>& pages) {
  Outline outline;
  std::vector<std::u32string> titles;
  std::size_t p = 0;
  while (p < pages.size()) {
    const std::optional<Header> head = header_of(pages[p]);
    if (!head) {
      ++p;  // a page without a header belongs to the run before it, if any
      continue;
    }
    std::size_t end = p + 1;
    std::optional<Header> last = head;
    std::size_t last_page = p;
    for (; end < pages.size(); ++end) {
      const std::optional<Header> h = header_of(pages[end]);
      if (!h) continue;
      if (!continues_run(*last, pages[last_page], *h, pages[end])) break;
      last = h;
      last_page = end;
    }
    if (std::find(titles.begin(), titles.end(), head->title) == titles.end()) {
      titles.push_back(head->title);
    }
    OutlineEntry run;
    run.text = encoded(head->title);
    if (!head->month.empty()) run.text += ", " + encoded(head->month);
    run.text += ", " + encoded(head->date);
    run.page = static_cast<int>(p);
    std::u32string current;
    const std::vector<std::u32string> sections = sections_of(pages, p, end, head->title);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      if (sections[i].empty() || sections[i] == current) continue;
      current = sections[i];
      run.children.push_back({encoded(current), static_cast<int>(p + i), {}});
    }
    outline.runs.push_back(std::move(run));
    p = end;
  }
  for (const std::u32string& title : titles) {
    outline.title += (outline.title.empty() ? "" : ", ") + encoded(title);
  }
  return outline;
}

namespace {

void add_outline_entries(cairo_surface_t* surface, int parent,
                         const std::vector<OutlineEntry>& entries) {
  for (const OutlineEntry& entry : entries) {
    const std::string link = "dest='page" + std::to_string(entry.page + 1) + "'";
    const int id = cairo_pdf_surface_add_outline(surface, parent, entry.text.c_str(), link.c_str(),
                                                 CAIRO_PDF_OUTLINE_FLAG_OPEN);
    add_outline_entries(surface, id, entry.children);
  }
}

}  // namespace

bool render_pdf(const std::vector<PrintedPage>& pages, const Sheet& sheet,
                const std::string& fallback_title, StreamTarget& target, std::string& error) {
  const FontFace face = find_font("monospace", true, error);
  if (!face) return false;
  const Outline outline = report_outline(pages);
  Surface surface(
      cairo_pdf_surface_create_for_stream(&write_to_stream, &target, sheet.width, sheet.height));
  const std::string& title = outline.title.empty() ? fallback_title : outline.title;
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

  cairo_set_font_size(cr.get(), 1.0);
  cairo_text_extents_t one{};
  cairo_text_extents(cr.get(), "0", &one);
  cairo_font_extents_t unit{};
  cairo_font_extents(cr.get(), &unit);
  const double pitch = (sheet.height - 2 * kTopMargin) / kPageLines;
  const double baseline = pitch * unit.ascent / (unit.ascent + unit.descent);

  for (std::size_t p = 0; p < pages.size(); ++p) {
    const PrintedPage& page = pages[p];
    // The size at which the page's longest line, and at least 80 columns, fill the width
    // between the margins.
    int widest = kPageColumns;
    for (const std::string& line : page) widest = std::max(widest, line_columns(line));
    cairo_set_font_size(cr.get(), (sheet.width - 2 * kSideMargin) / (widest * one.x_advance));
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // Where the outline jumps: the top of the page.
    const std::string dest = "name='page" + std::to_string(p + 1) + "' x=0 y=0";
    cairo_tag_begin(cr.get(), CAIRO_TAG_DEST, dest.c_str());
    cairo_tag_end(cr.get(), CAIRO_TAG_DEST);
    for (std::size_t i = 0; i < page.size(); ++i) {
      if (page[i].empty()) continue;
      cairo_move_to(cr.get(), kSideMargin, kTopMargin + static_cast<double>(i) * pitch + baseline);
      cairo_show_text(cr.get(), page[i].c_str());
    }
    cairo_show_page(cr.get());
  }
  add_outline_entries(surface.get(), CAIRO_PDF_OUTLINE_ROOT, outline.runs);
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
