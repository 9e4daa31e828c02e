#include "formats/table_in.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "values/cp437.h"

namespace kelv::formats {

namespace {
constexpr std::size_t kCsvBlock = 64 * 1024;
}  // namespace

CsvReader::CsvReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

CsvReader::CsvReader(std::istream& in) : in_(&in) {}

// Keeps the unread bytes and reads on until `want` of them are there or the stream ends.
bool CsvReader::refill(std::size_t want) {
  if (!in_) return false;
  while (static_cast<std::size_t>(end_ - p_) < want && !done_) {
    const std::size_t keep = static_cast<std::size_t>(end_ - p_);
    std::string next(std::max(kCsvBlock, keep + want), '\0');
    if (keep > 0) std::memcpy(next.data(), p_, keep);
    in_->read(next.data() + keep, static_cast<std::streamsize>(next.size() - keep));
    const auto got = static_cast<std::size_t>(in_->gcount());
    if (in_->bad()) failed_ = true;
    if (got == 0) done_ = true;
    block_ = std::move(next);
    p_ = block_.data();
    end_ = p_ + keep + got;
  }
  return static_cast<std::size_t>(end_ - p_) >= want;
}

CsvReader::Next CsvReader::next(std::vector<std::string_view>& fields, long& line,
                                InputProblem& problem) {
  fields.clear();
  if (!started_) {
    started_ = true;
    if (peek() == 0xEF && peek(1) == 0xBB && peek(2) == 0xBF) p_ += 3;
  }
  for (;;) {
    if (peek() < 0) return Next::end;
    if (!at_line_end()) break;
    skip_line_end();
  }
  line = line_;
  if (std::optional<InputProblem> p = read_record()) {
    problem = *std::move(p);
    // (A quote never closed has read everything: nothing follows.)
    while (peek() >= 0 && !at_line_end()) ++p_;
    return Next::problem;
  }
  std::size_t from = 0;
  for (const std::size_t to : ends_) {
    fields.emplace_back(text_.data() + from, to - from);
    from = to;
  }
  return Next::record;
}

std::optional<InputProblem> CsvReader::read_record() {
  text_.clear();
  ends_.clear();
  for (;;) {
    const int column = static_cast<int>(ends_.size()) + 1;
    if (peek() == '"') {
      const long start = line_;
      ++p_;
      for (;;) {
        const int c = peek();
        if (c < 0) return InputProblem{start, column, "the quoted field is never closed"};
        ++p_;
        if (c == '"') {
          if (peek() == '"') {
            text_ += '"';
            ++p_;
            continue;
          }
          break;
        }
        if (c == '\n') ++line_;
        text_ += static_cast<char>(c);
      }
      if (peek() >= 0 && peek() != ',' && !at_line_end()) {
        return InputProblem{line_, column, "text after the closing quote"};
      }
    } else {
      // Whole runs of plain bytes at a time, through as many blocks as the field spans.
      while (peek() >= 0) {
        const char* s = p_;
        while (s < end_ && *s != ',' && *s != '\n' && *s != '\r' && *s != '"') ++s;
        text_.append(p_, s);
        p_ = s;
        if (p_ == end_) continue;
        if (*p_ == '"') return InputProblem{line_, column, "a quote inside an unquoted field"};
        if (*p_ == '\r' && !at_line_end()) {
          text_ += '\r';
          ++p_;
          continue;
        }
        break;
      }
    }
    ends_.push_back(text_.size());
    if (peek() == ',') {
      ++p_;
      continue;
    }
    if (peek() >= 0) skip_line_end();
    return std::nullopt;
  }
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// ---- CSV -------------------------------------------------------------------------------------

// The rows of `reader` one at a time: its first good record names the columns. The row handed
// on is the same object each time, its cells' texts replaced: a million rows cost no more
// than one.
void csv_rows(CsvReader& reader, std::vector<std::string>& header, const TableRowSink& on_row,
              std::vector<InputProblem>& problems) {
  std::vector<std::string_view> fields;
  long line = 0;
  InputProblem problem;
  bool have_header = false;
  TableRow row;
  std::vector<Cell*> slots;  // the cell of each column; none for a repeated name
  for (;;) {
    const CsvReader::Next got = reader.next(fields, line, problem);
    if (got == CsvReader::Next::end) break;
    if (got == CsvReader::Next::problem) {
      problems.push_back(std::move(problem));
      continue;
    }
    if (!have_header) {
      have_header = true;
      header.assign(fields.begin(), fields.end());
      for (std::size_t i = 0; i < header.size(); ++i) {
        if (std::count(header.begin(), header.begin() + static_cast<long>(i), header[i]) > 0) {
          problems.push_back(
              {line, static_cast<int>(i) + 1, "the column " + header[i] + " is named twice"});
        }
        const auto [it, fresh] = row.cells.try_emplace(
            header[i], Cell{Cell::Kind::text, "", 0, static_cast<int>(i) + 1});
        slots.push_back(fresh ? &it->second : nullptr);
      }
      continue;
    }
    if (fields.size() != header.size()) {
      problems.push_back({line, 0,
                          std::to_string(fields.size()) + " columns where the header has " +
                              std::to_string(header.size())});
      continue;
    }
    row.line = line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (slots[i] == nullptr) continue;
      slots[i]->text.assign(fields[i]);
      slots[i]->line = line;
    }
    on_row(row);
  }
  if (!have_header && problems.empty()) problems.push_back({1, 0, "the file holds no header line"});
}

void read_csv(std::string_view text, std::vector<std::string>& header, std::vector<TableRow>& rows,
              std::vector<InputProblem>& problems) {
  CsvReader reader(text);
  csv_rows(
      reader, header, [&](const TableRow& row) { rows.push_back(row); }, problems);
}

// ---- JSON ------------------------------------------------------------------------------------

struct JsonError {
  long line;
  int column;
  std::string reason;
};

// RFC 8259, strictly: no comments, no trailing commas, no bare words but true, false, null.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}
  // Read in blocks, keeping from the object at hand on: a file of any size costs a block and
  // the object being read.
  explicit JsonReader(std::istream& in) : in_(&in) {}

  void read(const TableRowSink& on_row) {
    if (have(2) && text_.substr(0, 3) == kByteOrderMark) pos_ = line_start_ = 3;
    space();
    expect('[', "the file must hold one JSON array of objects");
    space();
    if (peek() == ']') {
      ++pos_;
    } else {
      for (;;) {
        space();
        if (peek() != '{') fail("each element of the array must be an object");
        row_.line = line_;
        if (!same_shape_as_before()) {
          count_ = 0;
          matching_ = true;
          nested_ = false;
          members("", 1);
          if (matching_ && count_ < names_.size()) unmatch();
          flat_ = !nested_ && !names_.empty() &&
                  std::all_of(plain_.begin(), plain_.end(), [](bool b) { return b; });
        }
        on_row(row_);
        forget_read();
        space();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        expect(']', "expected , or ] after an object");
        break;
      }
    }
    space();
    if (have(pos_)) fail("text after the end of the array");
  }

  bool failed() const { return failed_; }

 private:
  // Whether the byte at position i (counted from the start of the text) is there, reading on
  // from the stream as needed.
  bool have(std::size_t i) {
    while (i - base_ >= text_.size()) {
      if (!in_ || done_) return false;
      const std::size_t keep = buffer_.size();
      buffer_.resize(keep + kJsonBlock);
      in_->read(buffer_.data() + keep, static_cast<std::streamsize>(kJsonBlock));
      const auto got = static_cast<std::size_t>(in_->gcount());
      if (in_->bad()) failed_ = true;
      if (got == 0) done_ = true;
      buffer_.resize(keep + got);
      text_ = buffer_;
    }
    return true;
  }
  char at(std::size_t i) const { return text_[i - base_]; }
  // Drops what lies before pos_, once the column count has passed it.
  void forget_read() {
    if (!in_ || pos_ - base_ < kJsonBlock) return;
    column();
    buffer_.erase(0, pos_ - base_);
    base_ = pos_;
    text_ = buffer_;
  }

  static constexpr int kDeepest = 16;

  [[noreturn]] void fail(std::string reason) const { throw JsonError{line_, column(), reason}; }

  // Characters, not bytes; counted on from the last call, since an export's line is long.
  int column() const {
    if (counted_line_ != line_start_ || counted_to_ > pos_) {
      counted_line_ = line_start_;
      counted_to_ = line_start_;
      counted_ = 1;
    }
    const std::size_t to = std::min(pos_, base_ + text_.size());
    if (counted_to_ < to) {
      // Every byte but a UTF-8 continuation byte starts a character.
      const char* b = text_.data() + (counted_to_ - base_);
      const char* e = text_.data() + (to - base_);
      int n = 0;
      for (; b < e; ++b) n += (static_cast<unsigned char>(*b) & 0xC0) != 0x80;
      counted_ += n;
      counted_to_ = to;
    }
    return counted_;
  }
  char peek() { return have(pos_) ? at(pos_) : '\0'; }
  void expect(char c, const char* reason) {
    if (peek() != c || !have(pos_)) fail(reason);
    ++pos_;
  }
  void space() {
    while (have(pos_)) {
      for (const std::size_t end = base_ + text_.size(); pos_ < end; ++pos_) {
        const char c = at(pos_);
        if (c == '\n') {
          ++line_;
          line_start_ = pos_ + 1;
        } else if (c != ' ' && c != '\t' && c != '\r') {
          return;
        }
      }
    }
  }

  std::string joined(const std::string& prefix, const std::string& name) const {
    return prefix.empty() ? name : prefix + "_" + name;
  }

  // An export's objects are flat and alike, each on a line: `{"a":1,"b":"x",...}`. When the
  // object at pos_ is written exactly so, with the last object's names in the same order and
  // no space, escape or line break, its values go straight into their cells and pos_ past it.
  // Anything else is left to members(), from the same place, so the cells and the faults are
  // those of the full reading.
  bool same_shape_as_before() {
    if (!flat_) return false;
    have(pos_ + kFlatObjectLook);
    const char* const from = text_.data() + (pos_ - base_);
    const char* const end = text_.data() + text_.size();
    const char* p = from + 1;  // past the {
    const auto digits = [&] {
      const char* d = p;
      while (p < end && *p >= '0' && *p <= '9') ++p;
      return p > d;
    };
    found_.clear();
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (i > 0) {
        if (p == end || *p != ',') return false;
        ++p;
      }
      const std::string& name = names_[i];
      if (static_cast<std::size_t>(end - p) < name.size() + 4 || p[0] != '"' ||
          std::memcmp(p + 1, name.data(), name.size()) != 0 || p[name.size() + 1] != '"' ||
          p[name.size() + 2] != ':') {
        return false;
      }
      p += name.size() + 3;
      const char* const start = p;
      if (*p == '"') {
        ++p;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
        if (p == end || *p != '"') return false;
        ++p;
        found_.push_back({start, p, Cell::Kind::text});
        continue;
      }
      if (*p == '-') ++p;
      if (p < end && *p == '0') {
        ++p;
      } else if (!digits()) {
        return false;
      }
      if (p < end && *p == '.') {
        ++p;
        if (!digits()) return false;
      }
      if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (!digits()) return false;
      }
      found_.push_back({start, p, Cell::Kind::number});
    }
    if (p == end || *p != '}') return false;
    for (std::size_t i = 0; i < found_.size(); ++i) {
      const Found& f = found_[i];
      Cell& cell = *slots_[i];
      cell.kind = f.kind;
      if (f.kind == Cell::Kind::text) {
        cell.text.assign(f.start + 1, f.end - 1);
      } else {
        cell.text.assign(f.start, f.end);
      }
      cell.line = line_;
      pos_ = base_ + static_cast<std::size_t>(f.start - text_.data());
      cell.column = column();
    }
    pos_ = base_ + static_cast<std::size_t>(p + 1 - text_.data());
    return true;
  }

  // The objects of an export all have the same members in the same order: while this one's
  // names follow the last one's, its cells go into the map's nodes of the same names, and no
  // node is made or searched for.
  void add(const std::string& name, Cell& cell, int depth) {
    if (depth > 1) nested_ = true;
    if (matching_) {
      if (count_ < names_.size() && names_[count_] == name) {
        std::swap(*slots_[count_++], cell);
        return;
      }
      unmatch();
    }
    const auto [it, fresh] = row_.cells.try_emplace(name);
    if (!fresh) throw JsonError{cell.line, cell.column, name + " is given twice"};
    std::swap(it->second, cell);
    names_.push_back(name);
    plain_.push_back(std::none_of(name.begin(), name.end(), [](char c) {
      return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    }));
    slots_.push_back(&it->second);
    ++count_;
  }

  // This object's names part from the last one's: the cells it has so far, whose names were
  // distinct there, start a map of their own.
  void unmatch() {
    matching_ = false;
    std::vector<Cell> kept;
    for (std::size_t i = 0; i < count_; ++i) kept.push_back(std::move(*slots_[i]));
    names_.resize(count_);
    plain_.resize(count_);
    row_.cells.clear();
    slots_.clear();
    for (std::size_t i = 0; i < count_; ++i) {
      slots_.push_back(&row_.cells.try_emplace(names_[i], std::move(kept[i])).first->second);
    }
  }

  // Whether the member name in quotes at pos_ is, as written, the next name of the object
  // before; then `name` is it and pos_ is past it. A name without escapes, quotes or control
  // characters reads as its bytes, so the string need not be decoded.
  bool next_name_as_before(const std::string& prefix, std::string& name) {
    if (!matching_ || !prefix.empty() || count_ >= names_.size() || !plain_[count_]) return false;
    const std::string& known = names_[count_];
    if (!have(pos_ + known.size() + 1) || at(pos_ + known.size() + 1) != '"' ||
        text_.substr(pos_ + 1 - base_, known.size()) != known) {
      return false;
    }
    pos_ += known.size() + 2;
    name = known;
    return true;
  }

  // The object at pos_, its members named under `prefix`.
  void members(const std::string& prefix, int depth) {
    expect('{', "expected an object");
    space();
    if (peek() == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      space();
      if (peek() != '"') fail("expected a member name in quotes");
      std::string name;
      if (!next_name_as_before(prefix, name)) name = joined(prefix, string());
      space();
      expect(':', "expected : after the member name");
      value(name, depth);
      space();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      expect('}', "expected , or } in an object");
      return;
    }
  }

  void value(const std::string& name, int depth) {
    space();
    if (depth > kDeepest) fail("the objects are nested too deeply");
    // Only a leaf uses the cell; its text keeps the room of a cell it replaced.
    Cell& cell = scratch_;
    cell.line = line_;
    cell.column = column();
    const char c = peek();
    if (c == '{') {
      members(name, depth + 1);
    } else if (c == '[') {
      ++pos_;
      space();
      if (peek() == ']') {
        ++pos_;
        return;
      }
      for (int i = 1;; ++i) {
        value(name + "_" + std::to_string(i), depth + 1);
        space();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        expect(']', "expected , or ] in an array");
        return;
      }
    } else if (c == '"') {
      cell.kind = Cell::Kind::text;
      string(cell.text);
      add(name, cell, depth);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      cell.kind = Cell::Kind::number;
      number(cell.text);
      add(name, cell, depth);
    } else {
      for (const auto& [word, kind] : {std::pair{std::string_view("true"), Cell::Kind::boolean},
                                       std::pair{std::string_view("false"), Cell::Kind::boolean},
                                       std::pair{std::string_view("null"), Cell::Kind::null}}) {
        have(pos_ + word.size() - 1);
        if (text_.substr(pos_ - base_, word.size()) == word) {
          pos_ += word.size();
          cell.kind = kind;
          cell.text.assign(word);
          add(name, cell, depth);
          return;
        }
      }
      fail("expected a value");
    }
  }

  void number(std::string& out) {
    const std::size_t start = pos_;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (have(pos_)) {
        const std::size_t end = base_ + text_.size();
        while (pos_ < end && at(pos_) >= '0' && at(pos_) <= '9') ++pos_;
        if (pos_ < end) break;
      }
      return pos_ > from;
    };
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      fail("a number needs digits");
    }
    if (peek() == '.') {
      ++pos_;
      if (!digits()) fail("a number needs digits after its decimal point");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digits()) fail("a number needs digits in its exponent");
    }
    out.assign(text_.substr(start - base_, pos_ - start));
  }

  unsigned hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0 || !have(pos_)) fail("\\u needs four hex digits");
      v = v * 16 + static_cast<unsigned>(d);
      ++pos_;
    }
    return v;
  }

  std::string string() {
    std::string out;
    string(out);
    return out;
  }

  void string(std::string& out) {
    ++pos_;  // the opening quote
    out.clear();
    for (;;) {
      if (!have(pos_)) fail("the string is never closed");
      // Plain characters a run at a time, up to the end of what is read.
      const char* run = text_.data() + (pos_ - base_);
      const char* end = text_.data() + text_.size();
      const char* stop = run;
      while (stop < end && *stop != '"' && *stop != '\\' &&
             static_cast<unsigned char>(*stop) >= 0x20) {
        ++stop;
      }
      out.append(run, stop);
      pos_ += static_cast<std::size_t>(stop - run);
      if (stop == end) continue;
      const char c = at(pos_);
      if (c == '"') {
        ++pos_;
        return;
      }
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character inside a string");
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      ++pos_;
      const char e = peek();
      ++pos_;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t u = hex4();
          if (u >= 0xD800 && u <= 0xDBFF) {
            if (!have(pos_ + 1) || text_.substr(pos_ - base_, 2) != "\\u") {
              fail("a lone UTF-16 surrogate");
            }
            pos_ += 2;
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a lone UTF-16 surrogate");
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
          } else if (u >= 0xDC00 && u <= 0xDFFF) {
            fail("a lone UTF-16 surrogate");
          }
          values::append_utf8(out, u);
          break;
        }
        default:
          --pos_;
          fail("an unknown escape in a string");
      }
    }
  }

  static constexpr std::size_t kJsonBlock = 64 * 1024;

  std::string_view text_;  // from base_ on
  std::istream* in_ = nullptr;
  std::string buffer_;
  std::size_t base_ = 0;
  bool done_ = false;
  bool failed_ = false;
  std::size_t pos_ = 0;
  long line_ = 1;
  std::size_t line_start_ = 0;
  mutable std::size_t counted_line_ = 0;
  mutable std::size_t counted_to_ = 0;
  mutable int counted_ = 1;

  TableRow row_;                    // the object at hand
  std::vector<std::string> names_;  // its members' names so far, in the order read
  std::vector<Cell*> slots_;        // their cells in row_
  std::vector<bool> plain_;         // which names read as they are written
  std::size_t count_ = 0;           // members of the object at hand so far
  bool matching_ = false;           // they are the first of the last object's
  bool nested_ = false;             // the object at hand holds an array or an object
  bool flat_ = false;               // the last object was flat, its names plain
  Cell scratch_;
  struct Found {
    const char* start;
    const char* end;
    Cell::Kind kind;
  };
  std::vector<Found> found_;  // the values same_shape_as_before() has read so far
  static constexpr std::size_t kFlatObjectLook = 4096;
};

// The code point at s[i], moving i past it; nothing for a malformed sequence.
std::optional<char32_t> next_utf8(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  int more = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  for (int k = 1; k <= more; ++k) {
    if (i + static_cast<std::size_t>(k) >= s.size() || (b(i + k) & 0xC0) != 0x80) {
      return std::nullopt;
    }
    c = c << 6 | (b(i + k) & 0x3F);
  }
  const char32_t lowest[] = {0, 0x80, 0x800, 0x10000};
  if (c < lowest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += static_cast<std::size_t>(more) + 1;
  return c;
}

}  // namespace

std::optional<InputFormat> input_format(const std::optional<std::string>& option,
                                        std::string_view path) {
  if (option) {
    if (*option == "csv") return InputFormat::csv;
    if (*option == "json") return InputFormat::json;
    return std::nullopt;
  }
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return ext == ".json" ? InputFormat::json : InputFormat::csv;
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == s.npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void read_table(std::string_view text, InputFormat format, std::vector<std::string>& header,
                std::vector<TableRow>& rows, std::vector<InputProblem>& problems) {
  if (format == InputFormat::csv) {
    read_csv(text, header, rows, problems);  // the reader skips a byte order mark itself
    return;
  }
  try {
    JsonReader(text).read([&](const TableRow& row) { rows.push_back(row); });
  } catch (const JsonError& e) {
    rows.clear();
    problems.push_back({e.line, e.column, e.reason});
  }
}

bool read_table(std::istream& in, InputFormat format, std::vector<std::string>& header,
                const TableRowSink& on_row, std::vector<InputProblem>& problems) {
  if (format == InputFormat::csv) {
    CsvReader reader(in);
    csv_rows(reader, header, on_row, problems);
    return !reader.failed();
  }
  JsonReader reader(in);
  try {
    reader.read(on_row);
  } catch (const JsonError& e) {
    problems.push_back({e.line, e.column, e.reason});
  }
  return !reader.failed();
}

std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string& reason, bool show) {
  std::string out;
  std::size_t i = 0;
  for (int n = 1; i < utf8.size(); ++n) {
    const std::optional<char32_t> c = next_utf8(utf8, i);
    if (!c) {
      reason = "character " + std::to_string(n) + " is not valid UTF-8";
      return std::nullopt;
    }
    const std::optional<std::uint8_t> b = values::unicode_to_cp437(*c);
    if (!b) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
      reason = "character " + std::to_string(n) + (show ? std::string(" (") + code + ")" : "") +
               " has no code page 437 form";
      return std::nullopt;
    }
    out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace kelv::formats
