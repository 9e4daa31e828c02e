// kelvtool import: history entries from a CSV file, each checked as the logging screen checks
// its fields and applied as a confirmed entry of that screen.
//
// Nothing is written unless every row is good, and the whole import is one change (one
// transaction, transaction.h): a failure or a kill at any point leaves the folder as before.
// The rows are checked and applied by entry_rows.h.
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/records.h"
#include "data/transaction.h"
#include "tools/args.h"
#include "tools/entry_rows.h"
#include "tools/import_lock.h"
#include "tools/kelvtool.h"
#include "tools/logged_rows.h"
#include "tools/progress.h"
#include "tools/table_input.h"
#include "values/fatal.h"

namespace kelv::tools {

using formats::InputProblem;

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool import FILE.csv [--dry-run] [--skip-logged | --again] [DIR]\n"
    "\n"
    "Logs the history entries of FILE.csv into the data files in DIR (default: the current\n"
    "folder), each one as a confirmed entry of the logging screen: points and calories with the\n"
    "user's stored weight, the month's totals and fitness level in the master record, and the\n"
    "entry in the user's history file in date order.\n"
    "\n"
    "FILE.csv (a pipe or FIFO too; - for standard input) is CSV (RFC 4180) with the header\n"
    "  user_id,date,code,time,amount,elevation\n"
    "date as YYYY-MM-DD (years 1978 to 2077); for golf (code 13) time holds the holes; amount\n"
    "and elevation may be empty for 0. Every row is checked first; when any row is bad, each bad\n"
    "row is reported as \"FILE.csv: line L, column C: reason\" on standard error, nothing is\n"
    "written and the exit code is 1. The import is one change: stopped half way by a failure\n"
    "or a kill, it leaves the folder as it was (after a kill, the next command rolls the\n"
    "change back).\n"
    "\n"
    "A row equal to an entry already logged (the same user, date, code, time, amount and\n"
    "elevation as stored) is most likely the same workout imported again: such rows are\n"
    "listed by line and nothing is written. Equal rows within the file are not refused; each\n"
    "needs an equal entry of its own to count as logged.\n"
    "\n"
    "--dry-run      check and score the rows, write nothing, and print them as CSV:\n"
    "               line,user_id,date,code,time,amount,elevation,points,calories\n"
    "--skip-logged  leave the rows already logged out and log the others\n"
    "--again        log the rows already logged once more\n"
    "\n"
    "An entry dated neither this year nor last year is logged with a note on standard error:\n"
    "it adds to the month of the current year's totals.\n"
    "\n"
    "kelvtool import users FILE ...   adds, changes and deletes users (see its --help)\n"
    "kelvtool import activities --user N PATH...   logs GPX, TCX and FIT files (see its --help)\n"
    "kelvtool import FILE --as-stored ...   appends the entries of an export as they are\n";

const ArgSpec kSpec{"import", kUsage, {}, {"--dry-run", "--skip-logged", "--again"}, 2};

// The rows dated neither this year nor last, once the import has done its work: one line for
// them all, so that a folder of old entries is not named row by row.
void note_other_years(const std::vector<std::pair<long, std::string>>& year_notes,
                      const std::function<bool(long)>& left_out, const std::string& name,
                      ToolIo& io) {
  long other_years = 0;
  for (const auto& [note_line, note] : year_notes) {
    if (left_out(note_line)) continue;
    if (other_years++ == 0) {
      notes(io) << "kelvtool import: " << name << ": line " << note_line << ": " << note;
    }
  }
  if (other_years > 1) notes(io) << " (and " << other_years - 1 << " more rows of other years)";
  if (other_years > 0) notes(io) << '\n';
}

// Each user's history file stays open for the whole change: up to 999 of them beside the
// master file, the journal and the lock.
void allow_open_files() {
  struct rlimit r;
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
  const rlim_t want = std::min<rlim_t>(r.rlim_max, 4096);
  if (r.rlim_cur < want) {
    r.rlim_cur = want;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace

int run_import(Args args, ToolIo& io) {
  if (!args.empty() && args[0] == "users") return run_import_users(args.subspan(1), io);
  if (!args.empty() && args[0] == "activities") return run_import_activities(args.subspan(1), io);
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--as-stored") return run_import_entries_as_stored(args, io);
  }
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  if (parsed->positional.empty()) return usage_error(kSpec, io, "say which CSV file to import");
  const std::string& csv_path = parsed->positional[0];
  const bool dry_run = parsed->flag("--dry-run");
  const bool skip_logged = parsed->flag("--skip-logged");
  const bool again = parsed->flag("--again");
  if (skip_logged && again) {
    return usage_error(kSpec, io, "--skip-logged and --again do not go together");
  }
  const std::string dir = folder_argument(*parsed, 1);
  if (!require_folder("import", dir, io)) return kExitData;

  // Read as a stream, in blocks: a pipe works too, and the text is never held whole.
  const bool standard_input = csv_path == "-";
  const std::string csv_name = input_name(csv_path);
  std::error_code ec;
  std::ifstream file;
  if (!standard_input) {
    if (std::filesystem::is_directory(csv_path, ec)) {
      io.err << "kelvtool import: cannot read " << csv_name << ": " << std::strerror(EISDIR)
             << '\n';
      return kExitData;
    }
    file.open(csv_path, std::ios::binary);
    if (!file) {
      io.err << "kelvtool import: cannot read " << csv_name << ": " << std::strerror(errno) << '\n';
      return kExitData;
    }
  }
  std::istream& in = standard_input ? io.in : file;
  // A pipe (standard input included) is first copied to an unnamed temporary file, so that the
  // folder is never locked while the other end takes its time; a plain file is read inside the
  // lock as it is. The dry run's lines wait in another until every row has proved good, so that
  // memory does not grow with the input.
  const bool pipe = standard_input || !std::filesystem::is_regular_file(csv_path, ec);
  std::fstream spool;
  std::fstream dry_lines;
  if ((pipe && !open_scratch(spool)) || (dry_run && !open_scratch(dry_lines))) {
    io.err << "kelvtool import: cannot make a temporary file (in TMPDIR, else /tmp)\n";
    return kExitData;
  }
  std::istream* source = &in;
  if (pipe) {
    if (const std::optional<std::string> failed = spool_input(in, csv_name, spool)) {
      io.err << "kelvtool import: " << *failed << '\n';
      return kExitData;
    }
    source = &spool;
  }
  allow_open_files();

  // The whole import is one change: everything it reads, it reads inside the folder's lock, so
  // two imports at once each see the other's entries; a dry run only reads.
  ImportLock lock(dir, dry_run);
  std::optional<data::Transaction>& change = lock.change;

  const std::string master_path = data::path_in(dir, data::kMasterFile);
  int open_error = 0;
  auto master = data::RecordFile::try_open(master_path, data::MasterRecord::kSize,
                                           data::Access::read_write, &open_error);
  if (!master) {
    io.err << "kelvtool import: cannot open " << master_path << ": "
           << values::error_text(open_error) << '\n';
    return kExitData;
  }

  EntryRows entry_rows(*master, dir);
  std::vector<InputProblem> problems;
  const int today_year = clock_year();
  std::vector<std::pair<long, std::string>> year_notes;  // by line
  Progress progress(io, "kelvtool import");
  std::uint64_t size = 0;  // of what is read: the file, or the copy of the pipe
  if (pipe) {
    spool.seekg(0, std::ios::end);
    size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, spool.tellg()));
    spool.seekg(0);
  } else {
    size = std::filesystem::file_size(csv_path, ec);
    if (ec) size = 0;
  }
  long good_rows = 0;
  const bool read = read_entry_rows(*source, csv_name, "import", entry_rows, problems, io,
                                    [&](const EntryRow& row) {
                                      // Asking the stream where it is costs a call to the system.
                                      if (++good_rows % 4096 == 1) {
                                        const std::streamoff at = source->tellg();
                                        progress.bytes(at > 0 ? static_cast<std::uint64_t>(at) : 0,
                                                       size, csv_name,
                                                       std::to_string(good_rows) + " rows");
                                      }
                                      if (dry_run) {
                                        dry_lines << entry_csv_line(row.line, row.user, row.entry);
                                      }
                                      entry_rows.keep(row);
                                      std::string note = other_year_note(row.entry, today_year);
                                      if (!note.empty()) year_notes.push_back({row.line, note});
                                    });
  progress.done();
  if (!read) return kExitData;
  if (!problems.empty()) return refuse_input("import", csv_name, std::move(problems), io.err);

  std::vector<EntryRow> logged;
  if (!again) logged = entry_rows.logged();
  if (!logged.empty() && !skip_logged) {
    return refuse_logged("import", csv_name, std::move(logged), io.err);
  }
  std::vector<long> left_out;
  for (const EntryRow& r : logged) left_out.push_back(r.line);
  const auto is_left_out = [&](long at) {
    return std::binary_search(left_out.begin(), left_out.end(), at);
  };
  entry_rows.leave_out(logged);
  const long rows = entry_rows.kept();

  if (dry_run) {
    dry_lines.seekg(0);
    if (!dry_lines) {
      io.err << "kelvtool import: cannot write a temporary file\n";
      return kExitData;
    }
    note_other_years(year_notes, is_left_out, csv_name, io);
    io.out << entry_csv_header();
    if (left_out.empty()) {
      if (rows > 0) io.out << dry_lines.rdbuf();
    } else {
      // Each line starts with the row's line number.
      for (std::string text; std::getline(dry_lines, text);) {
        if (!is_left_out(std::stol(text))) io.out << text << '\n';
      }
    }
    return kExitOk;
  }

  const std::size_t touched = entry_rows.write(*change, &progress);
  change->commit();
  progress.done();
  note_other_years(year_notes, is_left_out, csv_name, io);
  notes(io) << "kelvtool import: imported " << rows << (rows == 1 ? " entry" : " entries")
            << " for " << touched << (touched == 1 ? " user" : " users");
  if (!left_out.empty()) {
    notes(io) << "; " << left_out.size() << (left_out.size() == 1 ? " row" : " rows")
              << " logged already left out";
  }
  notes(io) << '\n';
  return kExitOk;
}

}  // namespace kelv::tools