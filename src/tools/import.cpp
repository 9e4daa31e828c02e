// kelvtool import: history entries from a CSV file, each checked as the logging screen checks
// its fields and applied as a confirmed entry of that screen.
//
// Nothing is written unless every row is good, and the whole import is one change (one
// transaction, transaction.h): a failure or a kill at any point leaves the folder as before.
// The work is grouped per user: each master record is read and written once and each history
// file written once from its first changed record, with the same bytes that logging the rows
// one by one in file order would give.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/date.h"
#include "data/history_file.h"
#include "data/number_format.h"
#include "data/real6.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "scoring/bookkeeping.h"
#include "scoring/catalogue.h"
#include "tools/args.h"
#include "tools/kelvtool.h"
#include "tools/text_out.h"

namespace kelv::tools {

namespace {

using data::HistoryRecord;
using data::MasterRecord;
using scoring::Field;
using scoring::FieldSpec;
using scoring::Fills;

constexpr std::string_view kUsage =
    "usage: kelvtool import FILE.csv [--dry-run] [DIR]\n"
    "\n"
    "Logs the history entries of FILE.csv into the data files in DIR (default: the current\n"
    "folder), each one as a confirmed entry of the logging screen: points and calories with the\n"
    "user's stored weight, the month's totals and fitness level in the master record, and the\n"
    "entry in the user's history file in date order.\n"
    "\n"
    "FILE.csv is CSV (RFC 4180) with the header line\n"
    "  user_id,date,code,time,amount,elevation\n"
    "date as YYYY-MM-DD (years 1978 to 2077); for golf (code 13) time holds the holes; amount\n"
    "and elevation may be empty for 0. Every row is checked first; when any row is bad, each bad\n"
    "row is reported as \"line L, column C: reason\" on standard error, nothing is written and\n"
    "the exit code is 1. The import is one change: stopped half way by a failure or a kill, it\n"
    "leaves the folder as it was (after a kill, the next command rolls the change back).\n"
    "\n"
    "--dry-run  check and score the rows, write nothing, and print them as CSV:\n"
    "           line,user_id,date,code,time,amount,elevation,points,calories\n"
    "\n"
    "kelvtool import users FILE ...   adds, changes and deletes users (see its --help)\n"
    "kelvtool import FILE --as-stored ...   appends the entries of an export as they are\n";

const ArgSpec kSpec{"import", kUsage, {}, {"--dry-run"}, 2};

enum Column { kUser, kDate, kCode, kTime, kAmount, kElevation, kColumnCount };
constexpr std::string_view kHeader[kColumnCount] = {"user_id", "date",   "code",
                                                    "time",    "amount", "elevation"};
using data::kHighestUser;  // history file names hold three digits
constexpr int kFirstYear = 1978;
constexpr int kLastYear = 2077;

// One bad line; column 0 when the fault is not in one column.
struct Problem {
  long line;
  int column;
  std::string reason;
};

struct CsvRecord {
  long line;  // where the record starts; a quoted line break makes it span more
  std::vector<std::string> fields;
};

// ---- CSV ---------------------------------------------------------------------------------

// RFC 4180, with LF accepted beside CR LF and blank lines skipped. A malformed record becomes
// a problem and reading goes on at the next line; an unclosed quote ends the reading.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);  // a UTF-8 byte order mark
  }

  void read(std::vector<CsvRecord>& records, std::vector<Problem>& problems) {
    while (pos_ < text_.size()) {
      if (at_line_end()) {
        skip_line_end();
        continue;
      }
      CsvRecord record{line_, {}};
      if (std::optional<Problem> p = read_record(record)) {
        problems.push_back(*std::move(p));
        if (unclosed_) return;
        skip_rest_of_line();
      } else {
        records.push_back(std::move(record));
      }
    }
  }

 private:
  bool at_line_end() const {
    return text_[pos_] == '\n' ||
           (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n');
  }
  void skip_line_end() {
    pos_ += text_[pos_] == '\r' ? 2 : 1;
    ++line_;
  }
  void skip_rest_of_line() {
    while (pos_ < text_.size() && !at_line_end()) ++pos_;
    if (pos_ < text_.size()) skip_line_end();
  }

  std::optional<Problem> read_record(CsvRecord& record) {
    for (;;) {
      const int column = static_cast<int>(record.fields.size()) + 1;
      std::string field;
      if (pos_ < text_.size() && text_[pos_] == '"') {
        const long start = line_;
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size()) {
            unclosed_ = true;
            return Problem{start, column, "the quoted field is never closed"};
          }
          const char c = text_[pos_++];
          if (c == '"') {
            if (pos_ < text_.size() && text_[pos_] == '"') {
              field += '"';
              ++pos_;
              continue;
            }
            break;
          }
          if (c == '\n') ++line_;
          field += c;
        }
        if (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) {
          return Problem{line_, column, "text after the closing quote"};
        }
      } else {
        while (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) {
          if (text_[pos_] == '"') return Problem{line_, column, "a quote inside an unquoted field"};
          field += text_[pos_++];
        }
      }
      record.fields.push_back(std::move(field));
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size()) skip_line_end();
      return std::nullopt;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  long line_ = 1;
  bool unclosed_ = false;
};

// ---- values --------------------------------------------------------------------------------

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == s.npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

using data::parse_decimal;
using data::parse_whole;

std::string limit_text(double v) {
  return data::shortest_real(v);
}

// "DISTANCE" from the field's label line.
std::string_view field_name(const FieldSpec& field_def) {
  return field_def.label.substr(0, field_def.label.find("  "));
}

// ---- users ----------------------------------------------------------------------------------

struct User {
  bool usable = false;  // its history file opens
  MasterRecord master;
};

// Each user's master record and history file, looked at once.
class Users {
 public:
  Users(data::RecordFile& master_file, std::string dir)
      : master_file_(master_file), dir_(std::move(dir)), count_(master_file.count()) {}

  long count() const { return count_; }

  User& get(int user) {
    auto [it, fresh] = users_.try_emplace(user);
    if (fresh) {
      it->second.master = data::read_master(master_file_, user);
      it->second.usable = data::try_open_history(user, dir_).has_value();
    }
    return it->second;
  }

 private:
  data::RecordFile& master_file_;
  std::string dir_;
  long count_;
  std::map<int, User> users_;
};

// ---- rows -----------------------------------------------------------------------------------

struct Row {
  long line;
  int user;
  HistoryRecord entry;
};

// The measurement fields of a code by the value they fill.
struct CodeFields {
  const FieldSpec* time = nullptr;  // TIME, or NO. OF HOLES for golf
  const FieldSpec* amount = nullptr;
  const FieldSpec* elevation = nullptr;
};

CodeFields code_fields(int code) {
  CodeFields f;
  for (Field field : scoring::field_sequence(code)) {
    const FieldSpec& field_def = scoring::field_spec(field);
    (field_def.fills == Fills::time     ? f.time
     : field_def.fills == Fills::amount ? f.amount
                                        : f.elevation) = &field_def;
  }
  return f;
}

std::string code_text(int code) {
  return "code " + std::to_string(code) + " (" + std::string(scoring::catalogue(code).name) + ")";
}

class RowChecker {
 public:
  explicit RowChecker(Users& users) : users_(users) {}

  // The row as an entry, or the first fault in column order.
  std::optional<Problem> check(const CsvRecord& record, Row& row) {
    line_ = record.line;
    const auto& f = record.fields;
    row.line = record.line;

    const std::string_view user_text = trimmed(f[kUser]);
    const std::optional<long> user = parse_whole(user_text);
    if (!user) return problem(kUser, "user_id must be a whole number");
    const long highest = std::min<long>(users_.count(), kHighestUser);
    if (*user < 1 || *user > highest) {
      return problem(kUser, "no user " + std::string(user_text) +
                                (highest == 0 ? ": the master file holds no users"
                                              : ": users are 1 to " + std::to_string(highest)));
    }
    row.user = static_cast<int>(*user);
    const User& u = users_.get(row.user);
    if (!u.usable) {
      return problem(kUser,
                     "the history file " + data::history_file_name(row.user) + " cannot be opened");
    }

    data::Date date{};
    if (std::optional<Problem> p = parse_iso_date(trimmed(f[kDate]), date)) return p;
    row.entry.date = data::LStr<6>::from(data::to_yymmdd(date));

    const std::optional<long> code = parse_whole(trimmed(f[kCode]));
    if (!code) return problem(kCode, "code must be a whole number");
    if (*code < scoring::kFirstCode || *code > scoring::kLastCode) {
      return problem(kCode, "code must be 1 to 49");
    }
    row.entry.code = static_cast<std::int16_t>(*code);
    code_ = row.entry.code;
    const CodeFields fields = code_fields(row.entry.code);

    const bool golf = fields.time->field == Field::holes;
    const std::string time_name = golf ? "time (the holes)" : "time";
    if (trimmed(f[kTime]).empty()) return problem(kTime, time_name + " is missing");
    std::optional<Problem> p = measurement(f[kTime], kTime, time_name, fields.time, row.entry.time);
    if (p) return p;
    if (!golf && !(row.entry.time.value() > 0)) return problem(kTime, "time must be above 0");
    p = measurement(f[kAmount], kAmount, "amount", fields.amount, row.entry.amount);
    if (p) return p;
    p = measurement(f[kElevation], kElevation, "elevation", fields.elevation, row.entry.elevation);
    if (p) return p;

    const scoring::EntryScore score = scoring::score_entry(
        row.entry.code, row.entry.time, row.entry.amount, row.entry.elevation, u.master.weight);
    row.entry.points = score.points;
    row.entry.calories = score.calories;
    return std::nullopt;
  }

 private:
  Problem problem(int column, std::string reason) const {
    return Problem{line_, column + 1, std::move(reason)};
  }

  std::optional<Problem> parse_iso_date(std::string_view t, data::Date& out) const {
    const auto digits = [&](std::size_t at, std::size_t n) {
      return t.substr(at, n).find_first_not_of("0123456789") == t.npos;
    };
    if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
        !digits(8, 2)) {
      return problem(kDate, "date must be YYYY-MM-DD");
    }
    const int year = std::stoi(std::string(t.substr(0, 4)));
    if (year < kFirstYear || year > kLastYear) {
      return problem(kDate, "the year must be 1978 to 2077");
    }
    // The screen's own date test, on the text that would have been typed there.
    const std::string mmddyy =
        std::string(t.substr(5, 2)) + std::string(t.substr(8, 2)) + std::string(t.substr(2, 2));
    const std::optional<data::Date> d = data::parse_mmddyy(mmddyy);
    if (!d) return problem(kDate, std::string(t) + " is not a calendar date");
    out = *d;
    return std::nullopt;
  }

  // A measurement as its field takes it: in the field's limits, then stored as the field
  // stores it. A code that does not ask the field takes only 0 (or nothing) there.
  std::optional<Problem> measurement(std::string_view text, int column, const std::string& name,
                                     const FieldSpec* field_def, data::Real6& out) {
    text = trimmed(text);
    double v = 0;
    if (!text.empty()) {
      const std::optional<double> parsed = parse_decimal(text);
      if (!parsed) return problem(column, name + " must be a number");
      v = *parsed;
    }
    if (!field_def) {
      if (v == 0) return std::nullopt;
      return problem(column, code_text(code_) + " takes no " + name);
    }
    if (v < field_def->lowest || v > field_def->highest) {
      return problem(column, name + " (" + std::string(field_name(*field_def)) +
                                 ") must be in the range " + limit_text(field_def->lowest) +
                                 " to " + limit_text(field_def->highest));
    }
    out = data::Real6::from_double(v);
    return std::nullopt;
  }

 private:
  Users& users_;
  long line_ = 0;
  int code_ = 0;
};

// ---- applying -------------------------------------------------------------------------------

// A record of a history file. The insertion re-encodes only the records that it shifts, so
// one it never moves keeps its stored bytes, those that no reader looks at included.
struct Slot {
  HistoryRecord record;
  std::array<std::uint8_t, HistoryRecord::kSize> stored{};
  bool moved = false;  // written from `record`
};

Slot new_slot(const HistoryRecord& r) {
  Slot s;
  s.record = r;
  s.moved = true;
  return s;
}

// The history after inserting `added` one by one in this order, each after every entry of
// the same or an earlier date at the end of the file.
std::vector<Slot> with_entries(std::vector<Slot> slots,
                               const std::vector<const HistoryRecord*>& added) {
  if (slots.empty()) slots.push_back(new_slot(data::history_header()));  // as insert_entry does
  const auto before = [](const HistoryRecord& a, const HistoryRecord& b) {
    return a.date.view() < b.date.view();
  };
  const auto slot_before = [&](const Slot& a, const Slot& b) { return before(a.record, b.record); };
  if (std::is_sorted(slots.begin() + 1, slots.end(), slot_before)) {
    // In a file in date order each insertion keeps that order and goes after its equals, so
    // the whole is a stable merge with the added entries stably sorted; an entry on file is
    // shifted when an added one comes before it.
    std::vector<Slot> sorted;
    sorted.reserve(added.size());
    for (const HistoryRecord* e : added) sorted.push_back(new_slot(*e));
    std::stable_sort(sorted.begin(), sorted.end(), slot_before);
    std::vector<Slot> merged;
    merged.reserve(slots.size() + sorted.size());
    merged.push_back(slots[0]);
    std::size_t i = 1;
    std::size_t j = 0;
    bool added_before = false;
    while (i < slots.size() || j < sorted.size()) {
      if (j == sorted.size() || (i < slots.size() && !slot_before(sorted[j], slots[i]))) {
        merged.push_back(slots[i++]);
        merged.back().moved = merged.back().moved || added_before;
      } else {
        merged.push_back(sorted[j++]);
        added_before = true;
      }
    }
    return merged;
  }
  // A file out of date order (not written by the system): the insertion itself, step by step.
  for (const HistoryRecord* e : added) {
    auto at = slots.end();
    while (at - slots.begin() > 1 && before(*e, (at - 1)->record)) {
      --at;
      at->moved = true;
    }
    slots.insert(at, new_slot(*e));
  }
  return slots;
}

// A user's history as the import leaves it: the whole file, and the first record that differs
// from the file as it is (the rest stays as stored).
struct NewHistory {
  int user = 0;
  std::vector<std::uint8_t> bytes;
  long first_changed = 0;
  long old_count = 0;
};

// Carries the user's rows into `u.master` and works out the user's history as it will be.
NewHistory new_history(int user, User& u, const std::vector<const Row*>& rows,
                       const std::string& dir) {
  std::vector<Slot> slots;
  {
    data::RecordFile history = data::RecordFile::open(
        data::path_in(dir, data::history_file_name(user)), HistoryRecord::kSize);
    const long n = history.count();
    slots.resize(static_cast<std::size_t>(n));
    for (long k = 0; k < n; ++k) {
      Slot& s = slots[static_cast<std::size_t>(k)];
      history.read(k, s.stored.data());
      s.record = data::decode_history(s.stored.data());
    }
  }
  NewHistory h;
  h.user = user;
  h.old_count = static_cast<long>(slots.size());
  std::vector<std::array<std::uint8_t, HistoryRecord::kSize>> old_bytes;
  old_bytes.reserve(slots.size());
  for (const Slot& s : slots) old_bytes.push_back(s.stored);
  std::vector<const HistoryRecord*> added;
  added.reserve(rows.size());
  for (const Row* r : rows) {
    added.push_back(&r->entry);
    scoring::add_entry(u.master, r->entry);
  }
  const std::vector<Slot> after = with_entries(std::move(slots), added);
  h.bytes.resize(after.size() * HistoryRecord::kSize);
  h.first_changed = static_cast<long>(after.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    std::uint8_t* at = h.bytes.data() + k * HistoryRecord::kSize;
    if (after[k].moved) {
      data::encode(after[k].record, at);
    } else {
      std::copy(after[k].stored.begin(), after[k].stored.end(), at);
    }
    const bool same =
        k < old_bytes.size() && std::equal(at, at + HistoryRecord::kSize, old_bytes[k].begin());
    if (!same) h.first_changed = std::min(h.first_changed, static_cast<long>(k));
  }
  return h;
}

std::string iso_date(const HistoryRecord& e) {
  const data::Date d = *data::parse_yymmdd(e.date.view());
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

void write_dry_run(const std::vector<Row>& rows, std::ostream& out) {
  out << csv_line(
      {"line", "user_id", "date", "code", "time", "amount", "elevation", "points", "calories"});
  for (const Row& r : rows) {
    const HistoryRecord& e = r.entry;
    out << csv_line(
        {std::to_string(r.line), std::to_string(r.user), iso_date(e), std::to_string(e.code),
         data::shortest_real(e.time.value()), data::shortest_real(e.amount.value()),
         data::shortest_real(e.elevation.value()), data::shortest_real(e.points.value()),
         data::shortest_real(e.calories.value())});
  }
}

// Every bad line in line order, then what it means; the exit code of a data error.
int refuse(std::vector<Problem> problems, std::ostream& err) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
  for (const Problem& p : problems) {
    err << "line " << p.line;
    if (p.column > 0) err << ", column " << p.column;
    err << ": " << p.reason << '\n';
  }
  err << "kelvtool import: " << problems.size()
      << (problems.size() == 1 ? " bad line" : " bad lines") << ", nothing written\n";
  return kExitData;
}

}  // namespace

int run_import(Args args, ToolIo& io) {
  if (!args.empty() && args[0] == "users") return run_import_users(args.subspan(1), io);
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
  const std::string dir = folder_argument(*parsed, 1);
  if (!require_folder("import", dir, io)) return kExitData;

  std::error_code ec;
  std::ifstream in;
  if (!std::filesystem::is_directory(csv_path, ec)) in.open(csv_path, std::ios::binary);
  std::ostringstream buffer;
  if (in) buffer << in.rdbuf();
  if (!in || in.bad()) {
    io.err << "kelvtool import: cannot read " << csv_path << '\n';
    return kExitData;
  }
  const std::string text = std::move(buffer).str();

  // The whole import is one change: everything it reads, it reads inside the folder's lock, so
  // two imports at once each see the other's entries; a dry run only reads.
  std::optional<data::ReadLock> read_lock;
  std::optional<data::Transaction> change;
  if (dry_run) {
    read_lock.emplace(dir);
  } else {
    change.emplace(dir);
  }

  const std::string master_path = data::path_in(dir, data::kMasterFile);
  auto master = data::RecordFile::try_open(master_path, MasterRecord::kSize);
  if (!master) {
    io.err << "kelvtool import: cannot open " << master_path << '\n';
    return kExitData;
  }

  std::vector<CsvRecord> records;
  std::vector<Problem> problems;
  CsvReader(text).read(records, problems);
  const std::vector<std::string> header(std::begin(kHeader), std::end(kHeader));
  if (records.empty() || records[0].fields != header) {
    problems.push_back(Problem{records.empty() ? 1 : records[0].line, 0,
                               "the first line must be the header "
                               "user_id,date,code,time,amount,elevation"});
    return refuse(std::move(problems), io.err);
  }

  Users users(*master, dir);
  RowChecker checker(users);
  std::vector<Row> rows;
  rows.reserve(records.size());
  for (std::size_t i = 1; i < records.size(); ++i) {
    const CsvRecord& r = records[i];
    if (r.fields.size() != kColumnCount) {
      problems.push_back(
          Problem{r.line, 0, std::to_string(r.fields.size()) + " columns where the header has 6"});
      continue;
    }
    Row row{};
    if (std::optional<Problem> p = checker.check(r, row)) {
      problems.push_back(*std::move(p));
    } else {
      rows.push_back(row);
    }
  }
  if (!problems.empty()) return refuse(std::move(problems), io.err);

  if (dry_run) {
    write_dry_run(rows, io.out);
    return kExitOk;
  }

  std::map<int, std::vector<const Row*>> by_user;
  for (const Row& r : rows) by_user[r.user].push_back(&r);
  // Every byte the import overwrites goes into the journal first, with one flush; then each
  // history file is written in place from its first changed record, and its master record.
  std::vector<NewHistory> histories;
  histories.reserve(by_user.size());
  for (const auto& [user, user_rows] : by_user) {
    histories.push_back(new_history(user, users.get(user), user_rows, dir));
    const NewHistory& h = histories.back();
    data::RecordFile history = data::RecordFile::open(
        data::path_in(dir, data::history_file_name(user)), HistoryRecord::kSize);
    change->save(history, h.first_changed, h.old_count - h.first_changed + 1);
    change->save(*master, user - 1, 1);
  }
  for (const NewHistory& h : histories) {
    data::RecordFile history = data::RecordFile::open(
        data::path_in(dir, data::history_file_name(h.user)), HistoryRecord::kSize);
    const long n = static_cast<long>(h.bytes.size() / HistoryRecord::kSize);
    history.write_run(h.first_changed, h.bytes.data() + h.first_changed * HistoryRecord::kSize,
                      n - h.first_changed);
    history.truncate(n);
    data::write_master(*master, h.user, users.get(h.user).master);
  }
  change->commit();
  io.out << "imported " << rows.size() << (rows.size() == 1 ? " entry" : " entries") << " for "
         << by_user.size() << (by_user.size() == 1 ? " user" : " users") << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
