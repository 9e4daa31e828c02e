/*
 * Turns an import's command line into a TableInput: the arguments are parsed, the folder is
 * checked, and the file is either read whole into `text` or left open behind stream(). In stream
 * mode, input that is not a regular file goes through open_scratch and spool_input first. `exit`
 * is set on each way out, with or without a result. The other helpers open the master file and
 * word the refusals; the table itself is not parsed here.
 */
#include "tools/table_input.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/records.h"
#include "tools/args.h"
#include "values/fatal.h"

namespace kelv::tools {

using formats::InputFormat;
using formats::InputProblem;

std::string input_name(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

std::optional<std::string> read_input_file(std::string_view command, const std::string& path,
                                           ToolIo& io) {
  std::ostringstream buffer;
  const auto refuse = [&](int error) {
    io.err << "kelvtool " << command << ": cannot read " << input_name(path) << ": "
           << std::strerror(error) << '\n';
    return std::nullopt;
  };
  if (path == "-") {
    errno = 0;
    buffer << io.in.rdbuf();
    if (io.in.bad()) return refuse(errno != 0 ? errno : EIO);
    return std::move(buffer).str();
  }
  std::error_code ec;
  // A directory can be opened for reading on Linux and fails only at the read, so it is refused
  // beforehand. A missing path is no directory and falls through to the open, whose errno gives
  // the reason.
  if (std::filesystem::is_directory(path, ec)) return refuse(EISDIR);
  std::ifstream in(path, std::ios::binary);
  if (!in) return refuse(errno);
  errno = 0;
  buffer << in.rdbuf();
  if (in.bad()) return refuse(errno != 0 ? errno : EIO);
  return std::move(buffer).str();
}

std::optional<TableInput> read_table_input(Args args, const ArgSpec& command_line, ToolIo& io,
                                           int& exit, bool as_stream) {
  const auto parsed = parse_args(args, command_line, io);
  // Help leaves kExitOk here, so an empty result does not by itself mean failure; `exit` tells the
  // two apart.
  exit = !parsed ? kExitUsage : kExitOk;
  if (!parsed || parsed->help) return std::nullopt;
  if (parsed->positional.empty()) {
    exit = usage_error(command_line, io, "say which file to import");
    return std::nullopt;
  }
  TableInput input;
  input.path = parsed->positional[0];
  input.name = input_name(input.path);
  const std::optional<InputFormat> format =
      formats::input_format(parsed->option("--format"), input.path);
  if (!format) {
    exit = usage_error(command_line, io, "--format takes csv or json");
    return std::nullopt;
  }
  input.format = *format;
  input.dry_run = parsed->flag("--dry-run");
  input.as_stored = parsed->flag("--as-stored");
  input.flags = parsed->flags;
  input.dir = folder_argument(*parsed, 1);
  // Set ahead of the steps below so that each early return carries the data error; the two
  // successful ends put kExitOk back.
  exit = kExitData;
  if (!require_folder(command_line.command, input.dir, io)) return std::nullopt;
  if (as_stream) {
    const std::string_view command = command_line.command;
    const bool standard_input = input.path == "-";
    std::error_code ec;
    if (!standard_input) {
      if (std::filesystem::is_directory(input.path, ec)) {
        io.err << "kelvtool " << command << ": cannot read " << input.name << ": "
               << std::strerror(EISDIR) << '\n';
        return std::nullopt;
      }
      input.file.open(input.path, std::ios::binary);
      if (!input.file) {
        io.err << "kelvtool " << command << ": cannot read " << input.name << ": "
               << std::strerror(errno) << '\n';
        return std::nullopt;
      }
    }
    // A pipe (standard input included) is first copied to an unnamed temporary file, so that
    // the folder is never locked while the other end takes its time.
    if (standard_input || !std::filesystem::is_regular_file(input.path, ec)) {
      if (!open_scratch(input.spool)) {
        io.err << "kelvtool " << command
               << ": cannot make a temporary file (in TMPDIR, else /tmp)\n";
        return std::nullopt;
      }
      // Once the spool is open, stream() prefers it to `file`, so the copy is what gets read; for
      // a regular file the spool stays closed and stream() gives `file`.
      std::istream& source = standard_input ? io.in : input.file;
      if (const std::optional<std::string> failed = spool_input(source, input.name, input.spool)) {
        io.err << "kelvtool " << command << ": " << *failed << '\n';
        return std::nullopt;
      }
    }
    exit = kExitOk;
    return input;
  }
  std::optional<std::string> text = read_input_file(command_line.command, input.path, io);
  if (!text) return std::nullopt;
  input.text = std::move(*text);
  exit = kExitOk;
  return input;
}

std::optional<data::RecordFile> open_master(std::string_view command, const std::string& dir,
                                            data::Access access, ToolIo& io) {
  const std::string path = data::path_in(dir, data::kMasterFile);
  int open_error = 0;
  auto master = data::RecordFile::try_open(path, data::MasterRecord::kSize, access, &open_error);
  if (!master) {
    io.err << "kelvtool " << command << ": cannot open " << path << ": "
           << values::error_text(open_error) << '\n';
  }
  return master;
}

bool open_scratch(std::fstream& f) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) return false;
  std::string path = (folder / "kelv-import-XXXXXX").string();
  // mkstemp writes the new file's name over the X's in `path`. The file is opened again by that
  // name because a standard fstream cannot take over a descriptor. Unlinking removes the name
  // alone: the data lasts until `f` is closed, so nothing has to be deleted later.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return false;
  f.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  ::close(fd);
  ::unlink(path.c_str());
  return f.is_open();
}

std::optional<std::string> spool_input(std::istream& in, const std::string& name,
                                       std::fstream& spool) {
  std::vector<char> block(64 * 1024);
  // The last read comes up short and sets the fail bit, yet gcount still counts its bytes and they
  // are written before the loop ends: 100000 bytes go as 65536 and then 34464.
  while (spool && in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    spool.write(block.data(), in.gcount());
  }
  // Tests bad() and not fail(), since a normal end of input sets the fail bit too.
  if (in.bad()) return "cannot read " + name + ": " + std::strerror(errno != 0 ? errno : EIO);
  // A file stream needs a seek between writing and reading. It also pushes out buffered bytes, so
  // a write that fails this late is caught by the next test.
  if (spool) spool.seekg(0);
  if (!spool) return std::string("cannot write a temporary file (in TMPDIR, else /tmp)");
  return std::nullopt;
}

int refuse_input(std::string_view command, std::string_view name,
                 std::vector<InputProblem> problems, std::ostream& err) {
  // Stable, so that problems on the same line keep the order they came in.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const InputProblem& a, const InputProblem& b) { return a.line < b.line; });
  for (const InputProblem& p : problems) {
    err << "kelvtool " << command << ": " << name << ": line " << p.line;
    if (p.column > 0) err << ", column " << p.column;
    err << ": " << p.reason << '\n';
  }
  std::size_t lines = 0;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i == 0 || problems[i].line != problems[i - 1].line) ++lines;
  }
  err << "kelvtool " << command << ": " << lines << (lines == 1 ? " bad line" : " bad lines")
      << ", nothing written\n";
  return kExitData;
}

std::string date_fault_text(values::IsoFault fault, std::string_view text) {
  switch (fault) {
    case values::IsoFault::form:
      return "date must be YYYY-MM-DD";
    case values::IsoFault::year:
      return "the year must be " + std::to_string(values::kFirstDate.year) + " to " +
             std::to_string(values::kLastDate.year);
    case values::IsoFault::calendar:
      break;
  }
  return std::string(text) + " is not a calendar date";
}

}  // namespace kelv::tools
