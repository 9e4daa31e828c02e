// kelvtool export: the master file's users or the history entries as CSV or JSON.
#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "formats/entry_text.h"
#include "formats/text_out.h"
#include "formats/user_columns.h"
#include "tools/args.h"
#include "tools/kelvtool.h"
#include "tools/progress.h"
#include "values/date.h"
#include "values/fatal.h"
#include "values/number_format.h"

namespace kelv::tools {

using formats::csv_line;
using formats::EntryBlock;
using formats::EntryFormatter;
using formats::ExportFormat;
using formats::json_string;
using formats::kExportBlockEntries;
using formats::user_columns;

namespace {

using data::HistoryRecord;
using data::MasterRecord;

// Turns the data folder into text on standard output, either one row or object per master record
// or one per history entry. run_export checks the arguments, takes the read lock, opens the master
// file and settles the range of users; both branches then work through that range in order. User
// rows are built whole as field lists or JSON strings, while entries travel as raw blocks of
// records through a formatter whose callback prints them. Both end in Output, which alone knows
// whether the JSON array has been opened, so its finish() has to come after the last row.
constexpr std::string_view kUsage =
    "usage: kelvtool export users|entries [--user N] [--format csv|json] [DIR]\n"
    "\n"
    "Writes to standard output, from the data files in DIR (default: the current folder):\n"
    "  users    every field of each master record except the personal password; `deleted` is\n"
    "           true for a record in the deleted blank form\n"
    "  entries  the history entries: user_id, record, date (YYYY-MM-DD), code, time, amount,\n"
    "           elevation, points, calories\n"
    "--user N   only user N; --format csv (default, RFC 4180 with a header line) or json (one\n"
    "array of objects). Texts are decoded from code page 437 into UTF-8; reals are written as\n"
    "typed: the shortest decimal that reads back to the same stored value (36.9, not\n"
    "36.90000000002328).\n"
    "\n"
    "kelvtool export sqlite OUT.db [--force] [DIR]   the whole folder as a SQLite database\n";

const ArgSpec kSpec{"export", kUsage, {"--user", "--format"}, {}, 2};

using Format = ExportFormat;

// A plain function, like int_text, so that json_array and csv_months can take either one as their
// `text` argument.
std::string real(values::Real6 r) {
  return values::stored_real_text(r);
}

// Puts what `text` returns into the array bare, without quotes, so `text` has to give a valid JSON
// number. Three months of 1, 0 and 2 would read [1,0,2].
template <class T, class Text>
std::string json_array(const data::Monthly<T>& values, Text text) {
  std::string out = "[";
  for (int m = 0; m < data::kMonths; ++m) {
    if (m > 0) out += ',';
    out += text(values[m]);
  }
  return out + "]";
}

std::string int_text(std::int16_t v) {
  return std::to_string(v);
}

// Appends one field per month to `fields`, so each call in user_csv_row has to stand where the
// header names that group of months.
template <class T, class Text>
void csv_months(std::vector<std::string>& fields, const data::Monthly<T>& values, Text text) {
  for (const T& v : values) fields.push_back(text(v));
}

// The header line comes from user_columns() and the fields from here, with nothing in between to
// match them up: a field added, dropped or moved here needs the same change there, or values land
// under the wrong names.
std::vector<std::string> user_csv_row(const MasterRecord& r) {
  std::vector<std::string> f = {std::to_string(r.user_id),
                                data::is_deleted_form(r) ? "true" : "false"};
  for (const formats::PersonalValue& p : formats::personal_values(r)) {
    // A personal value is either text or a 64-bit integer. get_if gives null for the integer, and
    // std::get would throw if the variant held anything else.
    const auto* text = std::get_if<std::string>(&p.value);
    f.push_back(text ? *text : std::to_string(std::get<std::int64_t>(p.value)));
  }
  csv_months(f, r.fitness_level, int_text);
  csv_months(f, r.points, real);
  csv_months(f, r.calories, real);
  csv_months(f, r.prev_fitness_level, int_text);
  csv_months(f, r.prev_points, real);
  for (int code = 1; code <= data::kCodes; ++code) {
    const data::CodeTotals& t = r.totals(code);
    csv_months(f, t.minutes, int_text);
    // A code stores its amounts as reals, as whole numbers or not at all. In the last case only
    // its minutes are added, so codes differ in how many columns they take.
    if (data::stored_amount(code) == data::StoredAmount::real) csv_months(f, t.real_amount, real);
    if (data::stored_amount(code) == data::StoredAmount::whole) {
      csv_months(f, t.whole_amount, int_text);
    }
  }
  f.push_back(std::to_string(r.test_fit_level));
  return f;
}

// Carries the same values as user_csv_row, but with each group of months as an array and the codes
// nested under exercise_totals. Commas are written in front of each member after the first, so a
// new member has to bring its own.
std::string user_json(const MasterRecord& r) {
  std::string o = "{\"user_id\":" + std::to_string(r.user_id);
  // The std::string is needed: both operands of + would otherwise be character pointers, which
  // cannot be added.
  o += std::string(",\"deleted\":") + (data::is_deleted_form(r) ? "true" : "false");
  for (const formats::PersonalValue& p : formats::personal_values(r)) {
    const auto* text = std::get_if<std::string>(&p.value);
    o += ",\"" + std::string(p.name) +
         "\":" + (text ? json_string(*text) : std::to_string(std::get<std::int64_t>(p.value)));
  }
  o += ",\"fitness_level\":" + json_array(r.fitness_level, int_text);
  o += ",\"points\":" + json_array(r.points, real);
  o += ",\"calories\":" + json_array(r.calories, real);
  o += ",\"prev_fitness_level\":" + json_array(r.prev_fitness_level, int_text);
  o += ",\"prev_points\":" + json_array(r.prev_points, real);
  o += ",\"exercise_totals\":{";
  for (int code = 1; code <= data::kCodes; ++code) {
    const data::CodeTotals& t = r.totals(code);
    // JSON keys are strings, so the code is quoted; code 2 begins with ,"2":{"minutes": and code 1
    // has no comma.
    o += (code > 1 ? ",\"" : "\"") + std::to_string(code) + "\":{\"minutes\":";
    o += json_array(t.minutes, int_text);
    // Real and whole amounts share the key "amount"; a code that stores neither has no such key,
    // rather than an empty array.
    if (data::stored_amount(code) == data::StoredAmount::real) {
      o += ",\"amount\":" + json_array(t.real_amount, real);
    } else if (data::stored_amount(code) == data::StoredAmount::whole) {
      o += ",\"amount\":" + json_array(t.whole_amount, int_text);
    }
    o += "}";
  }
  o += "},\"test_fit_level\":" + std::to_string(r.test_fit_level) + "}";
  return o;
}

// Only the CSV form prints these names. The rows come ready made from the formatter, so the order
// here has to be the order in which it writes the values.
const std::vector<std::string> kEntryColumns = {"user_id", "record",    "date",   "code",    "time",
                                                "amount",  "elevation", "points", "calories"};

// Collects the rows of one export and writes them in the chosen format.
class Output {
 public:
  // The CSV header goes out on construction, so an export without rows still has one. JSON writes
  // nothing yet, because the opening bracket waits for the first object. The stream is held by
  // reference and has to outlive this object.
  Output(Format format, std::ostream& out, std::vector<std::string> header)
      : format_(format), out_(out) {
    if (format_ == Format::csv) out_ << csv_line(header);
  }
  void csv(const std::vector<std::string>& fields) { out_ << csv_line(fields); }
  void json(const std::string& object) {
    // The separator goes before an object, not after it, so no comma is left hanging when the
    // array ends.
    out_ << (first_ ? "[\n" : ",\n") << object;
    first_ = false;
  }
  // Entries as format_entries writes them.
  void entries(std::string_view text) {
    // A block without entries must not open the array: first_ has to stay true so that finish()
    // can write [], and there would be no two characters to remove below.
    if (text.empty()) return;
    // Each JSON object in the text follows a ",\n". Ahead of the very first object those two
    // characters are cut off and the bracket takes their place; later blocks go out unchanged.
    if (format_ == Format::json && first_) {
      out_ << "[\n";
      text.remove_prefix(2);
      first_ = false;
    }
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  // With no object written the result is an empty array, still valid JSON. CSV needs no ending.
  void finish() {
    if (format_ == Format::json) out_ << (first_ ? "[]\n" : "\n]\n");
  }
  Format format() const { return format_; }

 private:
  Format format_;
  std::ostream& out_;
  bool first_ = true;
};

}  // namespace

int run_export(Args args, ToolIo& io) {
  // Handled before parse_args, since the SQLite export has its own options and positional
  // arguments; subspan(1) drops the word "sqlite".
  if (!args.empty() && args[0] == "sqlite") return run_export_sqlite(args.subspan(1), io);
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  if (parsed->positional.empty()) return usage_error(kSpec, io, "say users or entries");
  const std::string& what = parsed->positional[0];
  if (what != "users" && what != "entries") {
    return usage_error(kSpec, io, "unknown export '" + what + "'");
  }
  Format format = Format::csv;
  if (const auto f = parsed->option("--format")) {
    if (*f == "json") {
      format = Format::json;
    } else if (*f != "csv") {
      return usage_error(kSpec, io, "--format takes csv or json");
    }
  }
  std::optional<int> only_user;
  if (const auto u = parsed->option("--user")) {
    only_user = user_id(*u);
    if (!only_user) return user_id_error(kSpec, io);
  }
  const std::string dir = folder_argument(*parsed, 1);
  if (!require_folder("export", dir, io)) return kExitData;
  const data::ReadLock lock(dir);  // a leftover change is rolled back first

  const std::string master_path = data::path_in(dir, data::kMasterFile);
  int open_error = 0;
  auto master = data::RecordFile::try_open(master_path, MasterRecord::kSize,
                                           data::Access::read_only, &open_error);
  if (!master) {
    io.err << "kelvtool export: cannot open " << master_path << ": "
           << values::error_text(open_error) << '\n';
    return kExitData;
  }
  const int users = static_cast<int>(master->count());
  if (only_user && *only_user > users) {
    io.err << "kelvtool export: " << master_path << " has no user " << *only_user << " (it holds "
           << users << ")\n";
    return kExitData;
  }
  // With --user 7 both ends are 7; without it the range is 1 to the record count. An empty master
  // file gives 1 to 0, so no loop runs and only the header or [] is written.
  const int first = only_user.value_or(1);
  const int last = only_user.value_or(users);

  Progress progress(io, "kelvtool export", true);
  if (what == "users") {
    Output out(format, io.out, user_columns());
    for (int u = first; u <= last; ++u) {
      progress.items(u - first, last - first + 1, "user " + std::to_string(u));
      const MasterRecord r = data::read_master(*master, u);
      if (format == Format::csv) {
        out.csv(user_csv_row(r));
      } else {
        out.json(user_json(r));
      }
    }
    out.finish();
    return kExitOk;
  }

  // This thread reads the files; the formatter writes the text, on a thread of its own once
  // there is much of it, so nothing else writes to io until formatter.finish().
  Output out(format, io.out, kEntryColumns);
  if (last > data::kHighestUser) {
    // hist001.dat is user 1's: a record beyond 999 has no history file name of its own.
    io.err << "kelvtool export: " << master_path << " holds " << users
           << " records; entries of users above " << data::kHighestUser << " are left out\n";
  }
  // The note goes to standard error just ahead of the text it concerns. The lambda holds `out` by
  // reference, which is why `out` is declared before the formatter and so destroyed after it.
  EntryFormatter formatter(format, [&](const EntryBlock& block) {
    io.err << block.note;
    out.entries(block.text.view());
  });
  const int through = std::min(last, data::kHighestUser);
  for (int u = first; u <= through; ++u) {
    progress.items(u - first, through - first + 1, "user " + std::to_string(u));
    const std::string path = data::path_in(dir, data::history_file_name(u));
    int history_error = 0;
    auto history = data::RecordFile::try_open(path, HistoryRecord::kSize, data::Access::read_only,
                                              &history_error);
    if (!history) {
      // Deleted users have no history file; only a user asked for by name is an error.
      if (!only_user) continue;
      // Finishing both first leaves complete CSV or JSON on standard output even though the
      // command fails, and puts the error message after it.
      formatter.finish();
      out.finish();
      io.err << "kelvtool export: cannot open " << path << ": " << values::error_text(history_error)
             << '\n';
      return kExitData;
    }
    const long n = history->count();
    std::string note;
    // The count includes record 0, so an empty file has no header to look at and is not reported.
    if (n > 0 && !data::is_history_header(data::read_history(*history, 0))) {
      note = "kelvtool export: " + path +
             " record 0 is not a header record; entries are read from record 1 on, as the "
             "program reads them\n";
    }
    // Record 0 is the header, so entries start at 1. The loop tests at its end so that a file with
    // nothing beyond its header still pushes one block, which carries the note if there is one.
    long k = 1;
    do {
      std::unique_ptr<EntryBlock> block = formatter.spare();
      block->user = u;
      block->first = k;
      block->note = std::move(note);
      // A moved-from string may hold anything, so it is cleared: only the first block of a history
      // brings the note.
      note.clear();
      // A count of 10000 gives records 1 to 4096, then 4097 to 8192, then 8193 to 9999, the last
      // block holding 1807.
      const long end = std::min(n, k + kExportBlockEntries);
      // For an empty file `end` is 0 while k is 1; without the max the count would be -1 and the
      // resize below would ask for a huge buffer.
      const long count = std::max(0L, end - k);
      block->records.resize(static_cast<std::size_t>(count) * HistoryRecord::kSize);
      if (count > 0) history->read_run(k, block->records.data(), count);  // straight in
      k += count;
      formatter.push(std::move(block));
    } while (k < n);
  }
  // The formatter has to hand over its last blocks before the closing bracket is written.
  formatter.finish();
  out.finish();
  return kExitOk;
}

}  // namespace kelv::tools
