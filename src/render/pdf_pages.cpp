// The printer stream as the sheets a printer gives, and those sheets as PDF pages.
#include "render/pdf_pages.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "render/pdf_font.h"
#include "values/cp437.h"
#include "version.h"

namespace kelv::render {

namespace {

// What a printer does with the bytes of the stream; each full sheet goes to `sheet_done` as its
// lines in code page 437, trailing blanks cut. The lines' storage is kept from sheet to sheet.
class SheetBuilder {
 public:
  using SheetDone = std::function<void(std::span<const std::string> lines)>;
  explicit SheetBuilder(SheetDone sheet_done) : sheet_done_(std::move(sheet_done)) {}

  void feed(std::string_view bytes) {
    for (char c : bytes) byte(static_cast<std::uint8_t>(c));
  }

  void finish() {
    if (!empty()) end_line();
    if (count_ > 0) end_sheet();
  }

 private:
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
        end_sheet();
        after_form_feed_ = true;
        return;
      case '\t':
        do put(' ');
        while (column_ % 8 != 0);
        return;
      default:
        put(b == 0 ? ' ' : b);
    }
  }

  bool empty() const {
    for (int i = 0; i < used_; ++i) {
      if (cells_[i] != 0) return false;
    }
    return true;
  }

  // 0 in a cell: nothing printed there; NUL prints as a blank.
  void put(std::uint8_t glyph) {
    if (column_ == kMaxLineColumns) {
      end_line();
      clear_line();
    }
    // Overprinting a blank leaves what is there.
    if (glyph != ' ' || cells_[column_] == 0) cells_[column_] = glyph;
    ++column_;
    used_ = std::max(used_, column_);
  }

  void end_line() {
    if (count_ == kPageLines) end_sheet();
    int length = used_;
    while (length > 0 && (cells_[length - 1] == 0 || cells_[length - 1] == ' ')) --length;
    if (lines_.size() == count_) lines_.emplace_back();
    std::string& text = lines_[count_++];
    text.assign(reinterpret_cast<const char*>(cells_.data()), static_cast<std::size_t>(length));
    std::replace(text.begin(), text.end(), '\0', ' ');
  }

  void end_sheet() {
    sheet_done_(std::span<const std::string>(lines_.data(), count_));
    count_ = 0;
  }

  void clear_line() {
    std::fill(cells_.begin(), cells_.begin() + used_, 0);
    used_ = 0;
    column_ = 0;
  }

  SheetDone sheet_done_;
  std::array<std::uint8_t, kMaxLineColumns> cells_{};
  int column_ = 0;
  int used_ = 0;  // cells written since the line was cleared
  bool after_form_feed_ = false;
  std::vector<std::string> lines_;
  std::size_t count_ = 0;  // lines of the sheet being filled
};

std::u32string decoded_cp437(std::string_view line) {
  std::u32string out(line.size(), U' ');
  for (std::size_t i = 0; i < line.size(); ++i) {
    out[i] = values::cp437_to_unicode(static_cast<std::uint8_t>(line[i]));
  }
  return out;
}

}  // namespace

std::vector<PrintedPage> printed_pages(std::string_view stream) {
  std::vector<PrintedPage> pages;
  SheetBuilder builder([&](std::span<const std::string> lines) {
    PrintedPage& page = pages.emplace_back();
    for (const std::string& line : lines) page.push_back(values::cp437_to_utf8(line));
  });
  builder.feed(stream);
  builder.finish();
  return pages;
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

// A sheet's lines as the outline reads them: UTF-8 (printed_pages) or code page 437 (the
// stream being drawn), decoded only where a line is looked at.
struct PageLines {
  std::span<const std::string> lines;
  std::u32string (*decode)(std::string_view);
  std::size_t size() const { return lines.size(); }
  std::u32string operator[](std::size_t i) const { return decode(lines[i]); }
};

std::optional<Header> header_of(const PageLines& page) {
  if (page.size() < 2) return std::nullopt;
  const std::u32string first = page[0];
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
  h.title = trimmed(page[1]);
  if (page.size() > 2) {
    const std::u32string third = page[2];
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

constexpr std::string_view kTotalsText = " TOTALS FOR user ";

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
int level_of(const PageLines& page) {
  if (page.size() < 4) return 0;
  const std::u32string word = trimmed(columns(page[3], 57, 12));
  for (int level = 1; level <= 6; ++level) {
    if (word == kLevelWords[level - 1]) return level;
  }
  return 0;
}

// The fitness levels report numbers each level from 1 and the award report each user; a page 1
// goes on with the run of the page before only there, and only when the level rises.
bool continues_run(const Header& before, int before_level, const Header& now, int now_level) {
  if (now.title != before.title || now.date != before.date || now.month != before.month) {
    return false;
  }
  if (now.page_number > before.page_number) return true;
  if (now.page_number != 1) return false;
  if (now.title == kAwardTitle) return true;
  if (now.title == kFitnessTitle) return now_level > before_level;
  return false;
}

// The outline as the sheets come: a run begins at a page with a header and takes every page up
// to the next header that does not go on with it. What each page of a run says about who or
// what it lists opens an entry under the run where it changes.
class OutlineBuilder {
 public:
  void add(const PageLines& page) {
    const int p = next_page_++;
    const std::optional<Header> h = header_of(page);
    if (h) {
      const int level = level_of(page);
      if (!run_ || !continues_run(last_, last_level_, *h, level)) start_run(*h, p);
      last_ = *h;
      last_level_ = level;
    }
    if (run_) section(page, h, p);
  }

  Outline finish() {
    end_run();
    for (const std::u32string& title : titles_) {
      outline_.title += (outline_.title.empty() ? "" : ", ") + encoded(title);
    }
    return std::move(outline_);
  }

 private:
  void start_run(const Header& head, int p) {
    end_run();
    run_ = true;
    head_ = head;
    if (std::find(titles_.begin(), titles_.end(), head.title) == titles_.end()) {
      titles_.push_back(head.title);
    }
    entry_ = OutlineEntry{};
    entry_.text = encoded(head.title);
    if (!head.month.empty()) entry_.text += ", " + encoded(head.month);
    entry_.text += ", " + encoded(head.date);
    entry_.page = p;
    current_.clear();
    waiting_ = -1;
  }

  void end_run() {
    if (run_) outline_.runs.push_back(std::move(entry_));
    run_ = false;
  }

  void listed(const std::u32string& section, int p) {
    if (section.empty() || section == current_) return;
    current_ = section;
    entry_.children.push_back({encoded(current_), p, {}});
  }

  void section(const PageLines& page, const std::optional<Header>& h, int p) {
    const std::u32string_view title = head_.title;
    if (title == kDetailTitle) {
      // A page takes the user of the first block on it or after it in the run; a page with the
      // header alone is a user without entries to list: it names nobody.
      const std::string rule(kPageColumns, '=');
      std::u32string user;
      for (std::size_t i = 1; i < page.size() && user.empty(); ++i) {
        if (page.lines[i - 1] == rule) user = user_in_block(page[i]);
      }
      if (page.size() > 4 && waiting_ < 0) waiting_ = p;
      if (!user.empty()) {
        if (waiting_ >= 0) listed(user, waiting_);
        waiting_ = -1;
      }
    } else if (title == kSummaryTitle) {
      std::u32string user;
      for (std::size_t i = 0; i < page.size(); ++i) {
        if (page.lines[i].find(kTotalsText) == std::string::npos) continue;
        std::u32string found = user_in_totals(page[i]);
        if (!found.empty()) user = std::move(found);
      }
      listed(user, p);
    } else if (title == kAwardTitle) {
      // Each user's pages are numbered from 1; the name heads line 3.
      if (h && h->page_number == 1 && page.size() > 2) {
        listed(trimmed(columns(page[2], 1, 20)), p);
      }
    } else if (title == kFitnessTitle) {
      const int level = level_of(page);
      if (level > 0) listed(std::u32string(kLevelWords[level - 1]), p);
    }
  }

  Outline outline_;
  std::vector<std::u32string> titles_;
  int next_page_ = 0;
  bool run_ = false;
  Header head_;
  Header last_;
  int last_level_ = 0;
  OutlineEntry entry_;
  std::u32string current_;
  int waiting_ = -1;  // the first page of the run still waiting for a detail block, or -1
};

}  // namespace

Outline report_outline(const std::vector<PrintedPage>& pages) {
  OutlineBuilder builder;
  for (const PrintedPage& page : pages) builder.add({page, &decoded});
  return builder.finish();
}

namespace {

constexpr double kSideMargin = 36.0;  // half an inch
constexpr double kTopMargin = 24.0;
constexpr int kPagesObject = 2;
constexpr int kFontObject = 3;

void append_number(std::string& out, double v) {
  char buffer[32];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.find('.') != std::string_view::npos) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  if (text == "-0") text = "0";
  out += text;
}

void append_literal(std::string& out, std::string_view bytes) {
  out += '(';
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  out += ')';
}

// A PDF text string: UTF-16 with its byte order mark, from UTF-8.
std::string text_string(std::string_view utf8) {
  std::string out = "<FEFF";
  char hex[8];
  for (char32_t c : decoded(utf8)) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      c -= 0x10000;
      std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(0xD800 + (c >> 10)));
      out += hex;
      c = 0xDC00 + (c & 0x3FF);
    }
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    out += hex;
  }
  return out + ">";
}

}  // namespace

struct PdfStream::State {
  State(const Sheet& paper, StreamTarget& to)
      : sheet(paper),
        target(to),
        builder([this](std::span<const std::string> lines) { page(lines); }) {}

  Sheet sheet;
  StreamTarget& target;
  SheetBuilder builder;
  OutlineBuilder outline;
  Cp437Font font;
  double zero_advance = 0.6;  // of the em
  double baseline = 0;        // below the top of a line
  double pitch = 0;
  std::bitset<256> used;
  std::vector<std::uint64_t> offsets{0, 0, 0, 0};  // of each object by number; 1..3 come last
  std::vector<int> page_objects;
  std::uint64_t written = 0;
  std::string out;      // waiting to be written
  std::string content;  // of the page being drawn
  std::string packed;
  z_stream zip{};
  bool zip_ready = false;

  ~State() {
    if (zip_ready) deflateEnd(&zip);
  }

  void flush() {
    if (out.empty()) return;
    write_to_stream(&target, reinterpret_cast<const unsigned char*>(out.data()),
                    static_cast<unsigned>(out.size()));
    written += out.size();
    out.clear();
  }

  void put(std::string_view bytes) {
    out += bytes;
    if (out.size() >= 256 * 1024) flush();
  }

  std::uint64_t position() const { return written + out.size(); }

  int new_object() {
    offsets.push_back(0);
    return static_cast<int>(offsets.size() - 1);
  }

  void begin_object(int number) {
    offsets[static_cast<std::size_t>(number)] = position();
    put(std::to_string(number) + " 0 obj\n");
  }

  // A stream object, deflated.
  void stream_object(int number, std::string_view bytes, std::string_view more_keys = {}) {
    deflateReset(&zip);
    packed.resize(deflateBound(&zip, bytes.size()));
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zip.avail_in = static_cast<uInt>(bytes.size());
    zip.next_out = reinterpret_cast<Bytef*>(packed.data());
    zip.avail_out = static_cast<uInt>(packed.size());
    deflate(&zip, Z_FINISH);
    packed.resize(packed.size() - zip.avail_out);
    begin_object(number);
    put("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode");
    put(more_keys);
    put(" >>\nstream\n");
    put(packed);
    put("\nendstream\nendobj\n");
  }

  bool start(std::string& error) {
    if (!load_cp437_font(font, error)) return false;
    if (deflateInit(&zip, Z_BEST_SPEED) != Z_OK) {
      error = "zlib cannot start";
      return false;
    }
    zip_ready = true;
    zero_advance = font.advance['0'] / font.units_per_em;
    if (zero_advance <= 0) zero_advance = 0.6;
    pitch = (sheet.height - 2 * kTopMargin) / kPageLines;
    const double span = font.ascent - font.descent;
    baseline = span > 0 ? pitch * font.ascent / span : pitch * 0.8;
    put("%PDF-1.5\n%\xB5\xED\xAE\xFB\n");
    return true;
  }

  void page(std::span<const std::string> lines) {
    outline.add({lines, &decoded_cp437});
    // The size at which the page's longest line, and at least 80 columns, fill the width
    // between the margins.
    std::size_t widest = kPageColumns;
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    const double size =
        (sheet.width - 2 * kSideMargin) / (static_cast<double>(widest) * zero_advance);
    content.clear();
    content += "BT\n/F1 ";
    append_number(content, size);
    content += " Tf\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.empty()) continue;
      for (char c : line) used.set(static_cast<std::uint8_t>(c));
      content += "1 0 0 1 ";
      append_number(content, kSideMargin);
      content += ' ';
      append_number(content,
                    sheet.height - (kTopMargin + static_cast<double>(i) * pitch + baseline));
      content += " Tm ";
      append_literal(content, line);
      content += " Tj\n";
    }
    content += "ET\n";
    const int contents = new_object();
    stream_object(contents, content);
    const int page_object = new_object();
    begin_object(page_object);
    std::string dictionary = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    append_number(dictionary, sheet.width);
    dictionary += ' ';
    append_number(dictionary, sheet.height);
    dictionary += "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(contents) +
                  " 0 R >>\nendobj\n";
    put(dictionary);
    page_objects.push_back(page_object);
  }

  // Where an entry jumps: the top of its page.
  std::string destination(int page) const {
    std::string d =
        "[" + std::to_string(page_objects[static_cast<std::size_t>(page)]) + " 0 R /XYZ 0 ";
    append_number(d, sheet.height);
    return d + " 0]";
  }

  // The entries under `parent` as outline items (all open); the number of items written.
  int outline_items(int parent, const std::vector<OutlineEntry>& entries, int& first, int& last) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < entries.size(); ++i) numbers.push_back(new_object());
    int count = static_cast<int>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      int child_first = 0, child_last = 0;
      const int below = outline_items(numbers[i], entries[i].children, child_first, child_last);
      count += below;
      begin_object(numbers[i]);
      std::string item = "<< /Title " + text_string(entries[i].text) + " /Parent " +
                         std::to_string(parent) + " 0 R";
      if (i > 0) item += " /Prev " + std::to_string(numbers[i - 1]) + " 0 R";
      if (i + 1 < entries.size()) item += " /Next " + std::to_string(numbers[i + 1]) + " 0 R";
      if (below > 0) {
        item += " /First " + std::to_string(child_first) + " 0 R /Last " +
                std::to_string(child_last) + " 0 R /Count " + std::to_string(below);
      }
      item += " /Dest " + destination(entries[i].page) + " >>\nendobj\n";
      put(item);
    }
    if (!numbers.empty()) {
      first = numbers.front();
      last = numbers.back();
    }
    return count;
  }

  std::string font_objects(std::string& error) {
    const std::string program = cp437_font_program(font, used, error);
    if (program.empty()) return {};
    auto scaled = [&](double v) {
      return std::to_string(static_cast<int>(v * 1000 / font.units_per_em));
    };
    // The subset's tag: six capitals from the codes it holds.
    std::uint64_t hash = 1469598103934665603ull;
    for (int code = 0; code < 256; ++code)
      hash = (hash ^ (used[code] ? code + 1 : 0)) * 1099511628211ull;
    std::string tag;
    for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
    const std::string name = tag + "+" + font.postscript_name;

    const int descriptor = new_object();
    const int file = new_object();
    const int unicode = new_object();
    begin_object(kFontObject);
    std::string dictionary = "<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
                             " /FirstChar 0 /LastChar 255 /Widths [";
    for (int code = 0; code < 256; ++code) {
      dictionary += (code % 16 == 0 ? "\n" : " ") + scaled(font.advance[code]);
    }
    dictionary += "]\n/FontDescriptor " + std::to_string(descriptor) + " 0 R /ToUnicode " +
                  std::to_string(unicode) + " 0 R >>\nendobj\n";
    put(dictionary);
    begin_object(descriptor);
    // Fixed pitch and symbolic: the codes go through the font's own cmap.
    put("<< /Type /FontDescriptor /FontName /" + name + " /Flags 5 /FontBBox [" +
        scaled(font.bbox[0]) + " " + scaled(font.bbox[1]) + " " + scaled(font.bbox[2]) + " " +
        scaled(font.bbox[3]) + "] /ItalicAngle 0 /Ascent " + scaled(font.ascent) + " /Descent " +
        scaled(font.descent) + " /CapHeight " + scaled(font.bbox[3]) + " /StemV 80 /FontFile2 " +
        std::to_string(file) + " 0 R >>\nendobj\n");
    stream_object(file, program, " /Length1 " + std::to_string(program.size()));

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <ff>\nendcodespacerange\n";
    std::vector<int> codes;
    for (int code = 0; code < 256; ++code) {
      if (used[code]) codes.push_back(code);
    }
    char entry[40];
    for (std::size_t i = 0; i < codes.size(); i += 100) {
      const std::size_t n = std::min<std::size_t>(100, codes.size() - i);
      cmap += std::to_string(n) + " beginbfchar\n";
      for (std::size_t k = i; k < i + n; ++k) {
        const char32_t c = values::cp437_to_unicode(static_cast<std::uint8_t>(codes[k]));
        std::snprintf(entry, sizeof entry, "<%02x> <%04x>\n", codes[k], static_cast<unsigned>(c));
        cmap += entry;
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    stream_object(unicode, cmap);
    return name;
  }

  bool finish(const std::string& fallback_title, std::string& error) {
    builder.finish();
    if (page_objects.empty()) {
      error = "nothing was printed";
      return false;
    }
    if (font_objects(error).empty()) return false;
    const Outline found = outline.finish();

    begin_object(kPagesObject);
    std::string pages =
        "<< /Type /Pages /Count " + std::to_string(page_objects.size()) + " /Kids [";
    for (std::size_t p = 0; p < page_objects.size(); ++p) {
      pages += (p % 10 == 0 ? "\n" : " ") + std::to_string(page_objects[p]) + " 0 R";
      if (pages.size() > 64 * 1024) {
        put(pages);
        pages.clear();
      }
    }
    put(pages + "] >>\nendobj\n");

    const int outlines = new_object();
    int first = 0, last = 0;
    const int count = outline_items(outlines, found.runs, first, last);
    begin_object(outlines);
    std::string root = "<< /Type /Outlines";
    if (count > 0) {
      root += " /First " + std::to_string(first) + " 0 R /Last " + std::to_string(last) +
              " 0 R /Count " + std::to_string(count);
    }
    put(root + " >>\nendobj\n");

    begin_object(1);
    put("<< /Type /Catalog /Pages 2 0 R /Outlines " + std::to_string(outlines) + " 0 R" +
        (count > 0 ? " /PageMode /UseOutlines" : "") + " >>\nendobj\n");

    const int info = new_object();
    begin_object(info);
    const std::string& title = found.title.empty() ? fallback_title : found.title;
    put("<< /Title " + text_string(title) +
        " /Creator (kelvtool " KELV_VERSION ") /Producer (kelvtool " KELV_VERSION ") >>\nendobj\n");

    const std::uint64_t xref = position();
    put("xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n");
    char line[32];
    for (std::size_t n = 1; n < offsets.size(); ++n) {
      std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                    static_cast<unsigned long long>(offsets[n]));
      put(line);
    }
    put("trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R /Info " +
        std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    flush();
    return true;
  }
};

PdfStream::PdfStream(const Sheet& sheet, StreamTarget& target)
    : state_(std::make_unique<State>(sheet, target)) {}

PdfStream::~PdfStream() = default;

bool PdfStream::start(std::string& error) {
  return state_->start(error);
}

void PdfStream::feed(std::string_view bytes) {
  state_->builder.feed(bytes);
}

bool PdfStream::finish(const std::string& fallback_title, std::string& error) {
  return state_->finish(fallback_title, error);
}

int PdfStream::pages() const {
  return static_cast<int>(state_->page_objects.size());
}

}  // namespace kelv::render
