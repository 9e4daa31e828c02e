// kelvtool import --as-stored: history entries from `kelvtool export entries`, written back as
// they were stored. Points and calories come from the file, not from scoring the row again, and
// the entries are appended in the file's order; the master records, whose totals an export of
// the users restores, are not touched.
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "formats/text_out.h"
#include "scoring/catalogue.h"
#include "tools/args.h"
#include "tools/command_folder.h"
#include "tools/kelvtool.h"
#include "tools/logged_rows.h"
#include "tools/table_input.h"
#include "values/date.h"
#include "values/fatal.h"
#include "values/number_format.h"

namespace kelv::tools {

using formats::Cell;
using formats::InputFormat;
using formats::InputProblem;
using formats::read_table;
using formats::TableRow;
using formats::trimmed;

using formats::csv_line;

namespace {

using data::HistoryRecord;

constexpr std::string_view kUsage =
    "usage: kelvtool import FILE --as-stored [--format csv|json] [--dry-run]\n"
    "                        [--skip-logged | --again] [DIR]\n"
    "\n"
    "Appends the history entries of FILE (- for standard input), in the form `kelvtool export\n"
    "entries` writes (CSV or JSON: --format, else .json in the name, else CSV), to the users'\n"
    "history files in DIR (default: the current folder), in the file's order and as they are:\n"
    "points and calories are taken from the file and the master records are left alone. The\n"
    "columns are user_id, date (YYYY-MM-DD), code, time, amount, elevation, points, calories;\n"
    "record may be given and is not used. Each user must exist and have a history file:\n"
    "restore the users first (kelvtool import users FILE --as-stored). When any row is bad,\n"
    "each fault is reported as \"FILE: line L, column C: reason\", nothing is written and the\n"
    "exit code is 1.\n"
    "\n"
    "A row equal to an entry already in the user's history (the same date, code, time, amount\n"
    "and elevation as stored) means the entries are being restored a second time: such rows\n"
    "are listed by line and nothing is written. Equal rows within the file are not refused.\n"
    "\n"
    "--dry-run      check the rows, write nothing, and print them as CSV.\n"
    "--skip-logged  leave the rows already there out and append the others\n"
    "--again        append them all the same\n";

const ArgSpec kSpec{
    "import", kUsage, {"--format"}, {"--as-stored", "--dry-run", "--skip-logged", "--again"}, 2};
constexpr std::string_view kCommand = "import";

constexpr std::string_view kColumns[] = {"user_id", "date",      "code",   "time",
                                         "amount",  "elevation", "points", "calories"};
constexpr std::string_view kUnused = "record";
enum Column : std::size_t { kUser, kDate, kCode, kTime, kAmount, kElevation, kPoints, kCalories };
constexpr std::size_t kNotAColumn = std::size(kColumns);

using Row = EntryRow;

class EntryRows {
 public:
  EntryRows(data::RecordFile& master, std::string dir, bool csv)
      : users_(master.count()), dir_(std::move(dir)), csv_(csv) {}

  std::vector<InputProblem>& problems() { return problems_; }

  // The row as an entry; nothing after its problems.
  std::optional<Row> check(const TableRow& row) {
    row_ = &row;
    const std::size_t before = problems_.size();
    // One walk over the cells finds each column. The rows of a file name the same cells in
    // the same order, so the column of the row before at that place is tried first.
    cells_.fill(nullptr);
    std::size_t at = 0;
    for (const auto& [name, cell] : row.cells) {
      if (at == seen_.size()) seen_.push_back(kNotAColumn);
      std::size_t& known = seen_[at++];
      if (known == kNotAColumn || name != kColumns[known]) {
        known = static_cast<std::size_t>(std::find(std::begin(kColumns), std::end(kColumns), name) -
                                         std::begin(kColumns));
      }
      if (known != kNotAColumn) {
        cells_[known] = &cell;
      } else if (name != kUnused) {
        problem(&cell, "unknown field " + name);
      }
    }
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (!cells_[i]) problem(nullptr, std::string(kColumns[i]) + " is missing");
    }
    if (problems_.size() > before) return std::nullopt;

    Row r{row.line, 0, {}};
    const Cell* user_cell = cells_[kUser];
    const std::optional<long> user = whole(user_cell, "user_id");
    if (user && (*user < 1 || *user > users_)) {
      problem(user_cell, "no user " + std::to_string(*user) +
                             (users_ == 0 ? ": the master file holds no users"
                                          : ": users are 1 to " + std::to_string(users_)));
    } else if (user) {
      r.user = static_cast<int>(*user);
      if (!usable(r.user)) {
        problem(user_cell,
                "the history file " + data::history_file_name(r.user) + " cannot be opened");
      }
    }
    date(cells_[kDate], r.entry);
    const Cell* code_cell = cells_[kCode];
    const std::optional<long> code = whole(code_cell, "code");
    if (code && (*code < scoring::kFirstCode || *code > scoring::kLastCode)) {
      problem(code_cell, "code must be " + scoring::code_range_text());
    } else if (code) {
      r.entry.code = static_cast<std::int16_t>(*code);
    }
    real(kTime, r.entry.time, true);
    real(kAmount, r.entry.amount, false);
    real(kElevation, r.entry.elevation, false);
    real(kPoints, r.entry.points, true);
    real(kCalories, r.entry.calories, true);
    if (problems_.size() == before && r.user > 0) in_date_order(r);
    if (problems_.size() > before) return std::nullopt;
    return r;
  }

 private:
  void problem(const Cell* cell, std::string reason) {
    problems_.push_back(
        {cell ? cell->line : row_->line, cell ? cell->column : 0, std::move(reason)});
  }

  // A user's entries stay in date order: each row's date is not before the last one of that
  // user, on file or in the rows before it.
  void in_date_order(const Row& r) {
    User& u = user(r.user);
    if (!u.dated) {
      u.dated = true;
      if (auto history =
              data::RecordFile::try_open(data::path_in(dir_, data::history_file_name(r.user)),
                                         HistoryRecord::kSize, data::Access::read_only)) {
        const long n = history->count();
        if (n > 1) u.last_date = data::read_history(*history, n - 1).date.str();
      }
    }
    const std::string_view date = r.entry.date.view();
    if (date < u.last_date) {
      problem(cells_[kDate], "the entries of user " + std::to_string(r.user) +
                                 " must be in date order: this one is dated before " +
                                 "an earlier one");
      return;
    }
    u.last_date.assign(date);
  }

  bool usable(int user_id) {
    User& u = user(user_id);
    if (u.usable < 0) u.usable = data::try_open_history(user_id, dir_).has_value();
    return u.usable > 0;
  }

  struct User {
    int usable = -1;  // whether the history file opens; -1 not yet asked
    bool dated = false;
    std::string last_date;  // YYMMDD of the user's last entry so far
  };
  // Users are 1 to users_; the table grows to the highest one the rows name.
  User& user(int id) {
    const auto i = static_cast<std::size_t>(id);
    if (i >= users_seen_.size()) users_seen_.resize(i + 1);
    return users_seen_[i];
  }

  bool is_kind(const Cell* c, Cell::Kind kind) const { return csv_ || c->kind == kind; }

  std::optional<long> whole(const Cell* c, std::string_view name) {
    const std::optional<long> v =
        is_kind(c, Cell::Kind::number) ? values::parse_whole(trimmed(c->text)) : std::nullopt;
    if (!v) problem(c, std::string(name) + " must be a whole number");
    return v;
  }

  void date(const Cell* c, HistoryRecord& e) {
    const std::string_view t = trimmed(c->text);
    values::IsoFault fault = values::IsoFault::form;
    const std::optional<values::Date> d =
        is_kind(c, Cell::Kind::text) ? values::parse_iso(t, fault) : std::nullopt;
    if (!d) {
      problem(c, date_fault_text(fault, t));
      return;
    }
    e.date = values::LStr<6>::from(values::to_yymmdd(*d));
  }

  void real(Column column, values::Real6& out, bool never_negative) {
    const std::string_view name = kColumns[column];
    const Cell* c = cells_[column];
    const std::string_view t = trimmed(c->text);
    double v = 0;
    std::optional<values::Real6> r;
    if (is_kind(c, Cell::Kind::number)) {
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      if (!t.empty() && ec == std::errc{} && end == t.data() + t.size() && std::isfinite(v)) {
        try {
          r = values::Real6::from_double(v);
        } catch (const std::range_error&) {
        }
      }
    }
    if (!r) {
      problem(c, std::string(name) + " must be a number the data files can hold");
    } else if (never_negative && r->value() < 0) {
      problem(c, std::string(name) + " must not be negative");
    } else {
      out = *r;
    }
  }

  long users_;
  std::string dir_;
  bool csv_;
  const TableRow* row_ = nullptr;
  std::array<const Cell*, std::size(kColumns)> cells_{};  // of the row at hand, by Column
  std::vector<std::size_t> seen_;  // the column of each cell of the row before, in its order
  std::vector<User> users_seen_;
  std::vector<InputProblem> problems_;
};

}  // namespace

int run_import_entries_as_stored(Args args, ToolIo& io) {
  int exit = kExitOk;
  std::optional<TableInput> input = read_table_input(args, kSpec, io, exit, true);
  if (!input) return exit;
  const std::string& dir = input->dir;
  const bool dry_run = input->dry_run;
  const bool skip_logged = input->flag("--skip-logged");
  if (skip_logged && input->flag("--again")) {
    return usage_error(kSpec, io, "--skip-logged and --again do not go together");
  }
  // One change: read inside the folder's lock, all rows or none written; a dry run only reads.
  CommandFolder folder;
  if (!folder.open(kCommand, dir, read_or_change(dry_run), data::Access::read_only, io)) {
    return kExitData;
  }
  std::optional<data::RecordFile>& master = folder.master;

  // Rows are checked as they are read; a good row is kept as its record only (for a dry run,
  // with its line), each user's in the file's order.
  std::vector<std::string> header;
  EntryRows checker(*master, dir, input->format == InputFormat::csv);
  std::vector<InputProblem>& problems = checker.problems();
  std::vector<InputProblem> read_problems;
  std::vector<Row> rows;  // a dry run's
  struct Kept {
    std::deque<EntryBytes> entries;
    std::vector<long> lines;
  };
  std::map<int, Kept> by_user;
  long count = 0;
  // Rows come grouped by user: the list of the last row's user is kept at hand.
  int last_user = 0;
  Kept* last_list = nullptr;
  const bool read = read_table(
      input->stream(), input->format, header,
      [&](const TableRow& t) {
        std::optional<Row> r = checker.check(t);
        if (!r || !problems.empty()) return;  // nothing will be written: no need to keep it
        ++count;
        if (dry_run) rows.push_back(*r);
        if (r->user != last_user) {
          last_user = r->user;
          last_list = &by_user[r->user];
        }
        data::encode(r->entry, last_list->entries.emplace_back().data());
        last_list->lines.push_back(r->line);
      },
      read_problems);
  if (!read) {
    io.err << "kelvtool import: cannot read " << input->name << ": " << std::strerror(EIO) << '\n';
    return kExitData;
  }
  // A file that does not read as a table is reported alone, as before its rows are checked.
  if (!read_problems.empty())
    return refuse_input(kCommand, input->name, std::move(read_problems), io.err);
  if (!problems.empty()) return refuse_input(kCommand, input->name, std::move(problems), io.err);

  // Restored twice, every entry would stand twice.
  std::vector<long> left_out;
  if (!input->flag("--again")) {
    std::vector<EntryRow> logged;
    for (auto& [user, kept] : by_user) {
      auto history = data::RecordFile::try_open(data::path_in(dir, data::history_file_name(user)),
                                                HistoryRecord::kSize, data::Access::read_only);
      if (!history) continue;
      std::vector<EntryBytes> entries(kept.entries.begin(), kept.entries.end());
      const std::vector<long> matched = match_logged(*history, entries);
      Kept rest;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (matched[i] == 0) {
          rest.entries.push_back(entries[i]);
          rest.lines.push_back(kept.lines[i]);
        } else {
          logged.push_back({kept.lines[i], user, data::decode_history(entries[i].data())});
          left_out.push_back(kept.lines[i]);
        }
      }
      kept = std::move(rest);
    }
    if (!logged.empty() && !skip_logged) {
      return refuse_logged(kCommand, input->name, std::move(logged), io.err);
    }
    std::sort(left_out.begin(), left_out.end());
    std::erase_if(by_user, [](const auto& u) { return u.second.entries.empty(); });
    count -= static_cast<long>(left_out.size());
  }

  if (dry_run) {
    io.out << entry_csv_header();
    for (const Row& r : rows) {
      if (!std::binary_search(left_out.begin(), left_out.end(), r.line)) {
        io.out << entry_csv_line(r.line, r.user, r.entry);
      }
    }
    return kExitOk;
  }

  for (auto& [user, kept] : by_user) {
    std::deque<EntryBytes>& entries = kept.entries;
    data::RecordFile history = data::RecordFile::open(
        data::path_in(dir, data::history_file_name(user)), HistoryRecord::kSize);
    // A file without its header gets one first, as an insertion would give it.
    std::vector<std::uint8_t> bytes;
    bytes.reserve((entries.size() + 1) * HistoryRecord::kSize);
    if (history.count() == 0) {
      bytes.resize(HistoryRecord::kSize);
      data::encode(data::history_header(), bytes.data());
    }
    for (const auto& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
    entries = {};
    history.write_run(history.count(), bytes.data(),
                      static_cast<long>(bytes.size() / HistoryRecord::kSize));
  }
  folder.change->commit();
  notes(io) << "kelvtool import: appended " << count << (count == 1 ? " entry" : " entries")
            << " for " << by_user.size() << (by_user.size() == 1 ? " user" : " users");
  if (!left_out.empty()) {
    notes(io) << "; " << left_out.size() << (left_out.size() == 1 ? " row" : " rows")
              << " already there left out";
  }
  notes(io) << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
