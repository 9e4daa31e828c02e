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
#include "tools/command_folder.h"
#include "tools/history_walk.h"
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
    "\n";

using Format = ExportFormat;

std::string real(values::Real6 r) {
  return values::stored_real_text(r);
}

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

template <class T, class Text>
void csv_months(std::vector<std::string>& fields, const data::Monthly<T>& values, Text text) {
  for (const T& v : values) fields.push_back(text(v));
}

std::vector<std::string> user_csv_row(const MasterRecord& r) {
  std::vector<std::string> f = {std::to_string(r.user_id),
                                data::is_deleted_form(r) ? "true" : "false"};
  for (const formats::PersonalValue& p : formats::personal_values(r)) {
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
    if (data::stored_amount(code) == data::StoredAmount::real) csv_months(f, t.real_amount, real);
    if (data::stored_amount(code) == data::StoredAmount::whole) {
      csv_months(f, t.whole_amount, int_text);
    }
  }
  f.push_back(std::to_string(r.test_fit_level));
  return f;
}

std::string user_json(const MasterRecord& r) {
  std::string o = "{\"user_id\":" + std::to_string(r.user_id);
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
    o += (code > 1 ? ",\"" : "\"") + std::to_string(code) + "\":{\"minutes\":";
    o += json_array(t.minutes, int_text);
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

const std::vector<std::string> kEntryColumns = {"user_id", "record",    "date",   "code",    "time",
                                                "amount",  "elevation", "points", "calories"};

// Collects the rows of one export and writes them in the chosen format.
class Output {
 public:
  Output(Format format, std::ostream& out, std::vector<std::string> header)
      : format_(format), out_(out) {
    if (format_ == Format::csv) out_ << csv_line(header);
  }
  void csv(const std::vector<std::string>& fields) { out_ << csv_line(fields); }
  void json(const std::string& object) {
    out_ << (first_ ? "[\n" : ",\n") << object;
    first_ = false;
  }
  // Entries as format_entries writes them.
  void entries(std::string_view text) {
    if (text.empty()) return;
    if (format_ == Format::json && first_) {
      out_ << "[\n";
      text.remove_prefix(2);
      first_ = false;
    }
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  void finish() {
    if (format_ == Format::json) out_ << (first_ ? "[]\n" : "\n]\n");
  }
  Format format() const { return format_; }

 private:
  Format format_;
  std::ostream& out_;
  bool first_ = true;
};

// What users and entries share: the command line read and the folder opened.
struct ExportStart {
  Format format = Format::csv;
  std::optional<int> only_user;
  int first = 0;
  int last = 0;
  CommandFolder folder;
};

// Nothing when the command ends there, with its exit code in `exit`.
bool start_export(Args args, ToolIo& io, ExportStart& start, int& exit) {
  const ArgSpec& kSpec = kExportSpec;
  const auto parsed = parse_args(args, kSpec, io);
  exit = parsed ? kExitOk : kExitUsage;
  if (!parsed || parsed->help) return false;
  exit = kExitUsage;
  if (const auto f = parsed->option("--format")) {
    if (*f == "json") {
      start.format = Format::json;
    } else if (*f != "csv") {
      usage_error(kSpec, io, "--format takes csv or json");
      return false;
    }
  }
  if (const auto u = parsed->option("--user")) {
    start.only_user = user_id(*u);
    if (!start.only_user) {
      user_id_error(kSpec, io);
      return false;
    }
  }
  exit = kExitData;
  // A leftover change is rolled back first.
  if (!start.folder.open("export", folder_argument(*parsed, 1), Hold::read,
                         data::Access::read_only, io)) {
    return false;
  }
  if (start.only_user && !start.folder.has_user("export", *start.only_user, io)) return false;
  start.first = start.only_user.value_or(1);
  start.last = start.only_user.value_or(static_cast<int>(start.folder.master->count()));
  exit = kExitOk;
  return true;
}

const std::string kUsageText = std::string(kUsage) + subcommand_lines("export");

}  // namespace

const ArgSpec kExportSpec{"export", kUsageText, {"--user", "--format"}, {}, 2};

int run_export(Args args, ToolIo& io) {
  const ArgSpec& kSpec = kExportSpec;
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  if (parsed->positional.empty()) return usage_error(kSpec, io, "say users or entries");
  return usage_error(kSpec, io, "unknown export '" + parsed->positional[0] + "'");
}

int run_export_users(Args args, ToolIo& io) {
  ExportStart start;
  int exit = kExitOk;
  if (!start_export(args, io, start, exit)) return exit;
  const Format format = start.format;
  Progress progress(io, "kelvtool export", true);
  Output out(format, io.out, user_columns());
  for (int u = start.first; u <= start.last; ++u) {
    progress.items(u - start.first, start.last - start.first + 1, "user " + std::to_string(u));
    const MasterRecord r = data::read_master(*start.folder.master, u);
    if (format == Format::csv) {
      out.csv(user_csv_row(r));
    } else {
      out.json(user_json(r));
    }
  }
  out.finish();
  return kExitOk;
}

int run_export_entries(Args args, ToolIo& io) {
  ExportStart start;
  int exit = kExitOk;
  if (!start_export(args, io, start, exit)) return exit;
  const Format format = start.format;
  const std::optional<int> only_user = start.only_user;
  const int first = start.first;
  const int last = start.last;
  const std::string& dir = start.folder.dir;
  const std::string& master_path = start.folder.master_path;
  const long users = start.folder.master->count();

  Progress progress(io, "kelvtool export", true);

  // This thread reads the files; the formatter writes the text, on a thread of its own once
  // there is much of it, so nothing else writes to io until formatter.finish().
  Output out(format, io.out, kEntryColumns);
  if (last > data::kHighestUser) {
    // hist001.dat is user 1's: a record beyond 999 has no history file name of its own.
    io.err << "kelvtool export: " << master_path << " holds " << users
           << " records; entries of users above " << data::kHighestUser << " are left out\n";
  }
  EntryFormatter formatter(format, [&](const EntryBlock& block) {
    io.err << block.note;
    out.entries(block.text.view());
  });
  const int through = std::min(last, data::kHighestUser);
  for (int u = first; u <= through; ++u) {
    progress.items(u - first, through - first + 1, "user " + std::to_string(u));
    const std::string path = data::path_in(dir, data::history_file_name(u));
    int history_error = 0;
    auto history = open_history(dir, u, &history_error);
    if (!history) {
      // Deleted users have no history file; only a user asked for by name is an error.
      if (!only_user) continue;
      formatter.finish();
      out.finish();
      io.err << "kelvtool export: cannot open " << path << ": " << values::error_text(history_error)
             << '\n';
      return kExitData;
    }
    const long n = history->count();
    std::string note;
    if (n > 0 && !data::is_history_header(data::read_history(*history, 0))) {
      note = "kelvtool export: " + path +
             " record 0 is not a header record; entries are read from record 1 on, as the "
             "program reads them\n";
    }
    std::unique_ptr<EntryBlock> block;
    const auto next_block = [&](long at, long count) {
      block = formatter.spare();
      block->user = u;
      block->first = at;
      block->note = std::move(note);
      note.clear();
      block->records.resize(static_cast<std::size_t>(count) * HistoryRecord::kSize);
    };
    bool pushed = false;
    read_entry_runs(
        *history, kExportBlockEntries,
        [&](long count) {
          next_block(0, count);
          return block->records.data();  // straight in
        },
        [&](long at, long) {
          block->first = at;
          formatter.push(std::move(block));
          pushed = true;
        });
    if (!pushed) {  // the user and the note all the same
      next_block(1, 0);
      formatter.push(std::move(block));
    }
  }
  formatter.finish();
  out.finish();
  return kExitOk;
}

}  // namespace kelv::tools
