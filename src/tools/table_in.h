// Reading the files the exports write back in: CSV with a header line, or JSON as an array of
// objects. Both come out as rows of named cells, so one check serves both formats.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::tools {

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

// The format from --format when given, else from the file name (.json), else CSV; nothing
// after a usage message when --format is not csv or json.
std::optional<InputFormat> input_format(const std::optional<std::string>& option,
                                        std::string_view path);

// Reads the whole file; nothing after "kelvtool CMD: cannot read PATH" on `err`.
std::optional<std::string> read_input_file(std::string_view command, const std::string& path,
                                           std::ostream& err);

// The rows in file order. CSV: RFC 4180, LF beside CR LF, blank lines skipped, a UTF-8 byte
// order mark ignored; a record whose field count differs from the header's is a problem.
// `header` gets the CSV header's names (empty for JSON). A malformed JSON text is one problem
// and no rows.
void read_table(std::string_view text, InputFormat format, std::vector<std::string>& header,
                std::vector<TableRow>& rows, std::vector<InputProblem>& problems);

// UTF-8 into code page 437 bytes; on failure `reason` says which character does not fit,
// counted from 1, and with `show` its code point.
std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string& reason,
                                         bool show = true);

// Every problem in line order, then "kelvtool CMD: N bad lines, nothing written"; returns
// the exit code of a data error.
int refuse_input(std::string_view command, std::vector<InputProblem> problems, std::ostream& err);

}  // namespace kelv::tools
