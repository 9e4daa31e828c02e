// What the imports that read a whole table share: the file named on the command line read in,
// and the refusal of a table with bad lines.
#pragma once

#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/record_file.h"
#include "formats/table_in.h"
#include "tools/kelvtool.h"
#include "values/date.h"

namespace kelv::tools {

struct ArgSpec;

// The name of an input file in messages: "standard input" for -.
std::string input_name(const std::string& path);

// Reads the whole file, or standard input for -; nothing after "kelvtool CMD: cannot read
// PATH: reason" on io.err.
std::optional<std::string> read_input_file(std::string_view command, const std::string& path,
                                           ToolIo& io);

// The start that `import users` and `import --as-stored` share: the file, its format, the dry
// run flag and the folder from the command line, the folder checked and the whole file read,
// or with `as_stream` opened for reading as a stream (a pipe, standard input for -, copied to a
// temporary file first).
// Nothing when the command ends there (help, a usage error, no folder, no file), with its exit
// code in `exit`.
struct TableInput {
  std::string path;
  std::string name;  // for messages: input_name(path)
  formats::InputFormat format = formats::InputFormat::csv;
  bool dry_run = false;
  bool as_stored = false;
  std::set<std::string, std::less<>> flags;  // every flag given
  bool flag(std::string_view f) const { return flags.contains(f); }
  std::string dir;
  std::string text;
  std::ifstream file;
  std::fstream spool;  // a pipe's copy
  std::istream& stream() { return spool.is_open() ? static_cast<std::istream&>(spool) : file; }
};
std::optional<TableInput> read_table_input(Args args, const ArgSpec& command_line, ToolIo& io,
                                           int& exit, bool as_stream = false);

// The folder's master file; nothing after "kelvtool CMD: cannot open PATH: reason" on io.err.
std::optional<data::RecordFile> open_master(std::string_view command, const std::string& dir,
                                            data::Access access, ToolIo& io);

// An unnamed temporary file (in TMPDIR, else /tmp), open for writing and reading back.
bool open_scratch(std::fstream& f);
// Copies `in` to the scratch file `spool` and rewinds it; what failed, or nothing.
std::optional<std::string> spool_input(std::istream& in, const std::string& name,
                                       std::fstream& spool);

// The reason a date column (`text` as given) is refused: "date must be YYYY-MM-DD", "the year
// must be 1978 to 2077", "TEXT is not a calendar date".
std::string date_fault_text(values::IsoFault fault, std::string_view text);

// Every problem in line order as "kelvtool CMD: NAME: line L, column C: reason", then
// "kelvtool CMD: N bad lines, nothing written"; returns the exit code of a data error.
int refuse_input(std::string_view command, std::string_view name,
                 std::vector<formats::InputProblem> problems, std::ostream& err);

}  // namespace kelv::tools
