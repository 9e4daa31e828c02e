// kelvtool check: reads every data file and reports each thing that does not hold. Read-only.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "data/users.h"
#include "scoring/catalogue.h"
#include "tools/args.h"
#include "tools/history_walk.h"
#include "tools/kelvtool.h"
#include "values/date.h"
#include "values/number_format.h"
#include "values/terminal_safe.h"

namespace kelv::tools {

namespace {

using data::HistoryRecord;
using data::MasterRecord;
using data::PasswordRecord;

// The promise to write nothing is kept in two places: Checker opens data files with
// Access::read_only, and run_check takes its ReadLock with false, so that a leftover journal is
// still there for journal() to report. A change to either needs this text changed too.
constexpr std::string_view kUsage =
    "usage: kelvtool check [DIR]\n"
    "\n"
    "Reads kelvpw.dat, kelvmast.dat, kelvmast.sum (when present) and every hist###.dat in DIR\n"
    "(default: the current folder) and prints one line for each thing that does not hold,\n"
    "naming the file and the record number (counted from 0): damaged records, a live user\n"
    "without a history file, data files that are links, pipes or devices or have modes no data\n"
    "file needs, what an unfinished change left (the journal kelv.jnl and whether it can be\n"
    "rolled back, a backup/STAMP.partial of year end) and temp###.dat files, which no change\n"
    "makes now. Never writes, so it rolls back no leftover journal either: any other command\n"
    "or the next start of kelv does that. Exit code 0 when all holds, 1 otherwise.\n";

const ArgSpec kSpec{"check", kUsage, {}, {}, 1};

// A stored text as check prints it: a damaged file cannot send control sequences to the
// terminal.
std::string shown(std::string_view bytes) {
  return values::ascii_shown(bytes);
}

std::string real_text(values::Real6 v) {
  return values::stored_real_text(v);
}

// Collects findings instead of stopping at the first one: each check prints through report and
// goes on where the rest can still be read, and run_check asks problems() at the end to choose the
// exit code. It keeps no data file open between calls, since open hands each RecordFile to the
// check that asked for it.
class Checker {
 public:
  Checker(std::string dir, ToolIo& io) : dir_(std::move(dir)), io_(io) {}

  int problems() const { return problems_; }
  int files() const { return files_; }

  // The one place that raises problems_, so a finding printed any other way would leave the exit
  // code at 0. The record is optional because 0 is a real record number: 0 prints "record 0", and
  // no value marks a finding about the whole file.
  void report(const std::string& file, std::optional<long> record, const std::string& what) {
    io_.out << file;
    if (record) io_.out << " record " << *record;
    io_.out << ": " << what << '\n';
    ++problems_;
  }

  // Opens a file read-only and checks that it is made of whole records.
  std::optional<data::RecordFile> open(const std::string& name, std::size_t size, bool required) {
    const std::string path = data::path_in(dir_, name);
    struct stat st;
    // The look comes before the opening because opening a pipe can block until a writer appears,
    // and it uses lstat because stat would follow a link and describe its target. When lstat
    // fails, the name falls through to try_open, where absence matters only for a required file.
    if (::lstat(path.c_str(), &st) == 0 && !plain_file(name, st)) return std::nullopt;
    auto f = data::RecordFile::try_open(path, size, data::Access::read_only);
    if (!f) {
      if (required) report(name, std::nullopt, "missing or cannot be opened");
      return std::nullopt;
    }
    ++files_;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    // A remainder means that the last record is cut short: 250 bytes at 100 per record would leave
    // 50. The file is still returned, so its records are checked as well. When the size cannot be
    // read, this test is passed over.
    if (!ec && bytes % size != 0) {
      report(name, std::nullopt,
             std::to_string(bytes) + " bytes is not a whole number of " + std::to_string(size) +
                 "-byte records");
    }
    return f;
  }

  // False, after a line saying what it is, for anything the programs refuse as a data file;
  // a mode with bits no data file needs is reported too.
  bool plain_file(const std::string& name, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
      report(name, std::nullopt, "is a symbolic link; the programs refuse it as a data file");
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      report(name, std::nullopt,
             "is not a plain file (a pipe, a device or a folder); the programs refuse it");
      return false;
    }
    if (st.st_nlink != 1) {
      report(name, std::nullopt,
             "has " + std::to_string(st.st_nlink) +
                 " hard links; the programs refuse it as a data file");
      return false;
    }
    // The mask takes setuid, setgid, sticky and the three execute bits: 0755 leaves 0111 and is
    // reported, 0644 leaves 0 and is not. Unlike the tests above, this one still lets the function
    // return true, so the contents are read as well.
    if ((st.st_mode & 07111) != 0) {
      char mode[16];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      report(name, std::nullopt,
             std::string("has the mode ") + mode +
                 ": setuid, setgid, sticky or execute bits, which no data file needs");
    }
    return true;
  }

  // Looks at the raw record, where a text's length byte stands at its offset: a capacity of 20
  // lets 0 to 20 through and reports 21. The buffer must hold the whole record, as the offsets are
  // used without a bound.
  void texts(const std::string& file, long k, const std::uint8_t* bytes,
             std::span<const data::TextField> fields) {
    for (const data::TextField& t : fields) {
      if (bytes[t.offset] > t.capacity) {
        report(file, k,
               std::string(t.name) + " length byte " + std::to_string(bytes[t.offset]) +
                   " is above its field of " + std::to_string(t.capacity));
      }
    }
  }

  void points(const std::string& file, long k, const char* field,
              const data::Monthly<values::Real6>& values) {
    for (int m = 0; m < data::kMonths; ++m) {
      if (values[m].value() < 0) {
        report(file, k,
               std::string(field) + " of month " + std::to_string(m + 1) + " is negative (" +
                   real_text(values[m]) + ")");
      }
    }
  }

  // Whole numbers of a master record that lie outside their fields.
  void ranges(const std::string& file, long k, const MasterRecord& r) {
    // Both ends are allowed, so 0 and 6 pass as a fitness level while 7 or -1 is reported.
    const auto within = [&](const std::string& field, int v, int lowest, int highest) {
      if (v < lowest || v > highest) {
        report(file, k,
               field + " is " + std::to_string(v) + ", outside " + std::to_string(lowest) + ".." +
                   std::to_string(highest));
      }
    };
    within("weight", r.weight, 0, data::kHighestWeight);
    within("age", r.age, 0, data::kHighestAge);
    for (int m = 0; m < data::kMonths; ++m) {
      const std::string month = " of month " + std::to_string(m + 1);
      within("fitness_level" + month, r.fitness_level[m], 0, 6);
      within("prev_fitness_level" + month, r.prev_fitness_level[m], 0, 6);
    }
    within("test_fit_level", r.test_fit_level, 0, 6);
  }

  void password_file() {
    const std::string name(data::kPasswordFile);
    auto f = open(name, PasswordRecord::kSize, true);
    if (!f) return;
    // Record 1 is read below, so a file with fewer than two records has to be turned away here.
    if (f->count() < 2) {
      report(name, std::nullopt, "holds " + std::to_string(f->count()) + " records; it needs two");
      return;
    }
    std::uint8_t b[PasswordRecord::kSize];
    f->read(1, b);
    texts(name, 1, b, data::kPasswordTexts);
  }

  // The master file, and the summary file whose user IDs are not read.
  int master_file(const std::string& name, bool required, bool check_ids) {
    auto f = open(name, MasterRecord::kSize, required);
    if (!f) return 0;
    const long n = f->count();
    std::uint8_t b[MasterRecord::kSize];
    for (long k = 0; k < n; ++k) {
      f->read(k, b);
      const MasterRecord r = data::decode_master(b);
      // Records count from 0 and users from 1: record 0 belongs to user 1, record 6 to user 7.
      if (check_ids && r.user_id != k + 1) {
        report(name, k,
               "user_id is " + std::to_string(r.user_id) + ", expected " + std::to_string(k + 1));
      }
      texts(name, k, b, data::kMasterTexts);
      points(name, k, "points", r.points);
      points(name, k, "prev_points", r.prev_points);
      points(name, k, "calories", r.calories);
      ranges(name, k, r);
      const int user = static_cast<int>(k + 1);
      // Users past kHighestUser are left out here because no history file name can be theirs; they
      // share one line after the loop instead of getting one each. A record in the deleted form
      // needs no history file.
      if (check_ids && user <= data::kHighestUser && !data::is_deleted_form(r) &&
          !present(data::history_file_name(user))) {
        report(name, k,
               "user " + std::to_string(user) + " has no history file " +
                   data::history_file_name(user));
      }
    }
    if (check_ids && n > data::kHighestUser) {
      report(name, std::nullopt,
             "holds " + std::to_string(n) +
                 " records; history file names hold three digits, "
                 "so users above " +
                 std::to_string(data::kHighestUser) + " cannot have one");
    }
    return static_cast<int>(n);
  }

  // The name comes from the folder listing, so the file is required: failing to open it now is
  // itself a finding. Record 0 is the header and the entries follow, so a file of no records has
  // nothing more to check. A bad header is reported and the entries are still read.
  void history_file(const std::string& name) {
    auto f = open(name, HistoryRecord::kSize, true);
    if (!f) return;
    const long n = f->count();
    if (n == 0) {
      report(name, std::nullopt, "has no header record");
      return;
    }
    std::uint8_t b[HistoryRecord::kSize];
    f->read(0, b);
    if (!data::is_history_header(data::decode_history(b))) {
      report(name, 0, "is not a header record (reserved 1, empty date, code 0, reals 0)");
    }
    std::optional<std::string> previous;
    for_each_entry(*f, [&](long k, const std::uint8_t* bytes) {
      const HistoryRecord e = data::decode_history(bytes);
      texts(name, k, bytes, data::kHistoryTexts);
      const std::string date = e.date.str();
      if (!values::parse_yymmdd(date)) {
        report(name, k, "date '" + shown(date) + "' is not a calendar date");
      }
      if (previous && date < *previous) {
        report(name, k, "date " + shown(date) + " is out of order after " + shown(*previous));
      }
      // Kept even when the date was just reported, so each entry is compared with the one directly
      // before it and not with the last good one.
      previous = date;
      if (e.code < scoring::kFirstCode || e.code > scoring::kLastCode) {
        report(name, k,
               "code " + std::to_string(e.code) + " is outside " + scoring::code_range_text(".."));
      }
      if (e.points.value() < 0) {
        report(name, k, "points are negative (" + real_text(e.points) + ")");
      }
      if (e.time.value() < 0) report(name, k, "time is negative (" + real_text(e.time) + ")");
      if (e.calories.value() < 0) {
        report(name, k, "calories are negative (" + real_text(e.calories) + ")");
      }
    });
  }

  // Lists the folder once: every hist###.dat in name order, and what an unfinished change
  // left behind.
  std::vector<std::string> list_folder() {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir_, ec);
    // The error_code forms report failure without throwing: a failed step sets ec and ends the
    // loop, the names found so far are kept, and the failure is reported below.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // The length is tested first so that positions 4 to 6 exist: hist007.dat is 4 + 3 + 4 = 11
      // characters. A name such as hist7.dat is passed over.
      const bool digits =
          name.size() == 11 && std::all_of(name.begin() + 4, name.begin() + 7,
                                           [](char c) { return c >= '0' && c <= '9'; });
      if (digits && name.starts_with("hist") && name.ends_with(".dat")) names.push_back(name);
      if (digits && name.starts_with("temp") && name.ends_with(".dat")) {
        report(name, std::nullopt,
               "a temporary file that no change makes now; no program reads it, so it can go "
               "once looked at");
      }
      if (name == data::kJournalFile) journal();
      if (name == data::kSetAsideJournalFile) {
        report(name, std::nullopt,
               "a journal set aside by kelvtool journal: the files may be as the unfinished "
               "change left them; remove it once they are checked or copied back");
      }
      if (name == "backup") backups();
      if (name == "kelv.lck") {
        struct stat st;
        if (::lstat(data::path_in(dir_, name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
          report(name, std::nullopt,
                 "is not a plain file; no lock file is used any more, so it can be removed");
        }
      }
    }
    if (ec) report(dir_, std::nullopt, "the folder cannot be listed: " + ec.message());
    std::sort(names.begin(), names.end());
    return names;
  }

  void journal() {
    // A problem outweighs committed: with both set, the last branch is taken, because the next
    // command then neither finishes the change nor rolls it back.
    const data::JournalReport j = data::inspect_journal(dir_);
    if (j.problem.empty() && j.committed) {
      report(std::string(data::kJournalFile), std::nullopt,
             "the journal of a change that was made but not yet written whole: the folder may "
             "be half changed until the next start of kelv or any other kelvtool command "
             "finishes it");
    } else if (j.problem.empty()) {
      report(std::string(data::kJournalFile), std::nullopt,
             "the journal of a change that did not finish: the folder may be half changed "
             "until the next start of kelv or any other kelvtool command rolls it back");
    } else {
      report(std::string(data::kJournalFile), std::nullopt,
             "the journal of a change that did not finish, and it is not rolled back: " +
                 j.problem + "; every command stops until kelvtool journal --set-aside " + dir_ +
                 " sets it aside");
    }
  }

  // Year-end snapshots: one that did not finish is no whole copy.
  void backups() {
    const std::string path = data::path_in(dir_, "backup");
    struct stat st;
    // Uses lstat so that a link to a folder is seen as a link and not as the folder. A name that
    // has gone since the listing is no finding.
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
      report("backup", std::nullopt,
             "is not a folder (a link?); year end refuses to write its backup there");
      return;
    }
    std::error_code ec;
    std::vector<std::string> partial;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.ends_with(".partial")) partial.push_back(name);
    }
    std::sort(partial.begin(), partial.end());
    for (const std::string& name : partial) {
      report("backup/" + name, std::nullopt,
             "a year-end backup that did not finish: it is not a whole copy of the folder");
    }
  }

  // Asks only whether the name exists, so even a dangling link counts as present. list_folder
  // picks up such a name and open then reports what it is, which avoids a second line saying that
  // the user has no history file.
  bool present(const std::string& name) const {
    struct stat st;
    return ::lstat(data::path_in(dir_, name).c_str(), &st) == 0;
  }

 private:
  std::string dir_;
  ToolIo& io_;
  int problems_ = 0;
  int files_ = 0;
};

}  // namespace

int run_check(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  const std::string dir = folder_argument(*parsed, 0);
  if (!require_folder("check", dir, io)) return kExitData;

  // Shared: no change runs while the files are read. Without rolling back or creating anything.
  const data::ReadLock lock(dir, false);
  Checker c(dir, io);
  // The listing comes first: it yields the history names for the loop below and reports what was
  // left behind before the files themselves are checked.
  const std::vector<std::string> histories = c.list_folder();
  c.password_file();
  c.master_file(std::string(data::kMasterFile), true, true);
  c.master_file(std::string(data::kSummaryFile), false, false);
  for (const std::string& name : histories) c.history_file(name);

  if (c.problems() > 0) {
    io.err << "kelvtool check: " << c.problems() << " problem(s) in " << dir << '\n';
    return kExitData;
  }
  notes(io) << "kelvtool check: " << c.files() << " file(s) in " << dir << ", all holds\n";
  return kExitOk;
}

}  // namespace kelv::tools
