// Reading the files the exports write back in: CSV with a header line, or JSON as an array of
// objects. Both come out as rows of named cells, so one check serves both formats.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::formats {

enum class InputFormat { csv, json };

struct Cell {
  enum class Kind { text, number, boolean, null };
  Kind kind = Kind::text;  // CSV cells are all text
  std::string text;        // UTF-8; a number as written, "true", "false" or "null"
  long line = 0;
  int column = 0;  // CSV: the field, from 1; JSON: the character on the line, from 1
};

// A JSON object's members are flattened into the names of the CSV header: "points":[...]
// gives points_1 .. points_12, "exercise_totals":{"1":{"minutes":[...]}} gives
// exercise_totals_1_minutes_1 and so on.
struct TableRow {
  long line = 0;
  std::map<std::string, Cell, std::less<>> cells;

  const Cell* find(std::string_view name) const {
    const auto it = cells.find(name);
    return it == cells.end() ? nullptr : &it->second;
  }
};

// One bad spot; column 0 when the fault is not in one column.
struct InputProblem {
  long line;
  int column;
  std::string reason;
};

// CSV records one at a time: RFC 4180, LF beside CR LF, blank lines skipped, a UTF-8 byte order
// mark ignored. The text comes from memory or from a stream read in blocks (a pipe too), so a
// file of any size costs a block and the record at hand.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text);
  explicit CsvReader(std::istream& in);

  enum class Next { record, problem, end };
  // The next record: its fields (views valid until the next call) and the line it starts on,
  // or a malformed one as `problem`; reading goes on at the line after it, but after a quote
  // that is never closed there is nothing more.
  Next next(std::vector<std::string_view>& fields, long& line, InputProblem& problem);
  // The stream could not be read to its end.
  bool failed() const { return failed_; }

 private:
  bool refill(std::size_t want);
  int peek(std::size_t ahead = 0) {
    if (static_cast<std::size_t>(end_ - p_) <= ahead && !refill(ahead + 1)) return -1;
    return static_cast<unsigned char>(p_[ahead]);
  }
  bool at_line_end() {
    const int c = peek();
    return c == '\n' || (c == '\r' && peek(1) == '\n');
  }
  void skip_line_end() {
    p_ += *p_ == '\r' ? 2 : 1;
    ++line_;
  }
  std::optional<InputProblem> read_record();

  std::istream* in_ = nullptr;
  std::string block_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool started_ = false;
  bool done_ = false;
  bool failed_ = false;
  long line_ = 1;
  std::string text_;               // the fields of the record at hand, one after another
  std::vector<std::size_t> ends_;  // where each field ends in text_
};

// The format from --format when given, else from the file name (.json), else CSV; nothing
// after a usage message when --format is not csv or json.
std::optional<InputFormat> input_format(const std::optional<std::string>& option,
                                        std::string_view path);

// `s` without the blanks and tabs around it, as every import reads a cell.
std::string_view trimmed(std::string_view s);

// The rows in file order. CSV: RFC 4180, LF beside CR LF, blank lines skipped, a UTF-8 byte
// order mark ignored; a record whose field count differs from the header's is a problem.
// `header` gets the CSV header's names (empty for JSON). A malformed JSON text is one problem
// and no rows.
void read_table(std::string_view text, InputFormat format, std::vector<std::string>& header,
                std::vector<TableRow>& rows, std::vector<InputProblem>& problems);
// The same read from `in` as a stream: each row is handed to `on_row` (valid for that call)
// before the next is read, so memory does not grow with the file. A malformed JSON text is one
// problem and ends the rows. False when the stream could not be read to its end.
using TableRowSink = std::function<void(const TableRow&)>;
bool read_table(std::istream& in, InputFormat format, std::vector<std::string>& header,
                const TableRowSink& on_row, std::vector<InputProblem>& problems);

// UTF-8 into code page 437 bytes; on failure `reason` says which character does not fit,
// counted from 1, and with `show` its code point.
std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string& reason,
                                         bool show = true);

}  // namespace kelv::formats
