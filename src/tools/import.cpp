// kelvtool import: history entries from a CSV file, each checked as the logging screen checks
// its fields and applied as a confirmed entry of that screen.
//
// Nothing is written unless every row is good, and the whole import is one change (one
// transaction, transaction.h): a failure or a kill at any point leaves the folder as before.
// The work is grouped per user: each master record is read and written once and each history
// file written once from its first changed record, with the same bytes that logging the rows
// one by one in file order would give.
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "formats/text_out.h"
#include "scoring/bookkeeping.h"
#include "scoring/catalogue.h"
#include "tools/args.h"
#include "tools/entry_rows.h"
#include "tools/import_lock.h"
#include "tools/kelvtool.h"
#include "tools/logged_rows.h"
#include "tools/table_input.h"
#include "values/date.h"
#include "values/fatal.h"
#include "values/number_format.h"
#include "values/real6.h"

namespace kelv::tools {

using formats::csv_line;

namespace {

using data::HistoryRecord;
using data::MasterRecord;
using scoring::Field;
using scoring::FieldSpec;
using scoring::Fills;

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

enum Column { kUser, kDate, kCode, kTime, kAmount, kElevation, kColumnCount };
constexpr std::string_view kHeader[kColumnCount] = {"user_id", "date",   "code",
                                                    "time",    "amount", "elevation"};
constexpr std::string_view kHeaderRequired =
    "the first line must be the header user_id,date,code,time,amount,elevation";
using data::kHighestUser;  // history file names hold three digits
constexpr int kFirstYear = values::kFirstDate.year;
constexpr int kLastYear = values::kLastDate.year;

using Problem = InputProblem;

// ---- values --------------------------------------------------------------------------------

using values::parse_decimal;
using values::parse_whole;

std::string limit_text(double v) {
  return values::shortest_real(v);
}

// ---- users ----------------------------------------------------------------------------------

// What the import keeps of a user while it reads the rows: the history file, opened once for
// the whole change, and the weight the rows are scored with. The master record itself is read
// again when the rows are applied, so that memory holds the rows and little else.
struct User {
  std::optional<data::RecordFile> history;
  std::int16_t weight = 0;
  long first_moved = 0;  // the first record the import writes
};

class Users {
 public:
  Users(data::RecordFile& master_file, std::string dir)
      : master_file_(master_file), dir_(std::move(dir)), count_(master_file.count()) {}

  long count() const { return count_; }

  User& get(int user) {
    std::unique_ptr<User>& u = users_[static_cast<std::size_t>(user)];
    if (!u) {
      u = std::make_unique<User>();
      u->weight = stored_weight(user);
      errno = 0;
      u->history = data::try_open_history(user, dir_);
      if (!u->history && (errno == EMFILE || errno == ENFILE)) out_of_files_ = true;
    }
    return *u;
  }

  // A history file failed for want of file descriptors, not for anything of its own.
  bool out_of_files() const { return out_of_files_; }

 private:
  // The weight field alone, as the whole record's decoding reads it.
  std::int16_t stored_weight(int user) {
    constexpr std::size_t kAt = data::offset_of(data::kMasterLayout, "weight");
    static_assert(kAt + 2 <= MasterRecord::kSize);
    std::uint8_t b[MasterRecord::kSize];
    master_file_.read(user - 1, b);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[kAt] | b[kAt + 1] << 8));
  }

  data::RecordFile& master_file_;
  std::string dir_;
  long count_;
  std::array<std::unique_ptr<User>, kHighestUser + 1> users_;
  bool out_of_files_ = false;
};

// ---- rows -----------------------------------------------------------------------------------

using Row = EntryRow;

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
  std::optional<Problem> check(const std::vector<std::string_view>& f, long line, Row& row) {
    line_ = line;
    row.line = line;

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
    if (!u.history) {
      return problem(kUser,
                     "the history file " + data::history_file_name(row.user) + " cannot be opened");
    }

    if (std::optional<Problem> p = parse_iso_date(trimmed(f[kDate]), row.entry.date)) return p;

    const std::optional<long> code = parse_whole(trimmed(f[kCode]));
    if (!code) return problem(kCode, "code must be a whole number");
    if (*code < scoring::kFirstCode || *code > scoring::kLastCode) {
      return problem(kCode, "code must be " + scoring::code_range_text());
    }
    row.entry.code = static_cast<std::int16_t>(*code);
    code_ = row.entry.code;
    static const std::array<CodeFields, scoring::kLastCode + 1> kFields = [] {
      std::array<CodeFields, scoring::kLastCode + 1> t{};
      for (int c = scoring::kFirstCode; c <= scoring::kLastCode; ++c) t[c] = code_fields(c);
      return t;
    }();
    const CodeFields& fields = kFields[static_cast<std::size_t>(row.entry.code)];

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
        row.entry.code, row.entry.time, row.entry.amount, row.entry.elevation, u.weight);
    row.entry.points = score.points;
    row.entry.calories = score.calories;
    return std::nullopt;
  }

 private:
  Problem problem(int column, std::string reason) const {
    return Problem{line_, column + 1, std::move(reason)};
  }

  std::optional<Problem> parse_iso_date(std::string_view t, values::LStr<6>& out) const {
    const auto digits = [&](std::size_t at, std::size_t n) {
      return t.substr(at, n).find_first_not_of("0123456789") == t.npos;
    };
    if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
        !digits(8, 2)) {
      return problem(kDate, "date must be YYYY-MM-DD");
    }
    const int year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
    if (year < kFirstYear || year > kLastYear) {
      return problem(kDate, "the year must be 1978 to 2077");
    }
    // The screen's own date test, on the text that would have been typed there.
    const char mmddyy[6] = {t[5], t[6], t[8], t[9], t[2], t[3]};
    if (!values::parse_mmddyy(std::string_view(mmddyy, 6))) {
      return problem(kDate, std::string(t) + " is not a calendar date");
    }
    const char yymmdd[6] = {t[2], t[3], t[5], t[6], t[8], t[9]};
    out = values::LStr<6>::from(std::string_view(yymmdd, 6));
    return std::nullopt;
  }

  // A measurement as its field takes it: in the field's limits, then stored as the field
  // stores it. A code that does not ask the field takes only 0 (or nothing) there.
  std::optional<Problem> measurement(std::string_view text, int column, const std::string& name,
                                     const FieldSpec* field_def, values::Real6& out) {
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
      return problem(column, name + " (" + std::string(field_def->name) +
                                 ") must be in the range " + limit_text(field_def->lowest) +
                                 " to " + limit_text(field_def->highest));
    }
    out = values::Real6::from_double(v);
    return std::nullopt;
  }

 private:
  Users& users_;
  long line_ = 0;
  int code_ = 0;
};

// ---- the rows, by user ----------------------------------------------------------------------

std::string_view entry_date(const EntryBytes& e) {
  return data::stored_history_date(e.data());
}

// The good rows kept per user in file order, in blocks, so that memory grows with the rows (41
// bytes each) and never by more than a block per user. A user's first blocks are small and
// double up to the full size: a small import gives most users a few rows, and 999 full blocks
// would be 4 MB of fresh pages.
class Buckets {
 public:
  Buckets() = default;
  Buckets(const Buckets&) = delete;
  Buckets& operator=(const Buckets&) = delete;
  ~Buckets() {
    for (Chain& c : chains_) release(c);
  }

  void add(int user, const EntryBytes& e) {
    Chain& c = chains_[static_cast<std::size_t>(user)];
    if (!c.last || c.last->rows.size() == c.last->rows.capacity()) {
      Block* b = new Block;
      b->rows.reserve(c.last ? std::min(kPerBlock, 2 * c.last->rows.capacity()) : kFirstBlock);
      (c.last ? c.last->next : c.first) = b;
      c.last = b;
    }
    c.last->rows.push_back(e);
    if (c.count == 0 || entry_date(e) < std::string_view(c.earliest.data(), c.earliest_length)) {
      const std::string_view d = entry_date(e);
      std::copy(d.begin(), d.end(), c.earliest.begin());
      c.earliest_length = d.size();
    }
    ++c.count;
  }

  long count(int user) const { return chains_[static_cast<std::size_t>(user)].count; }
  std::string_view earliest(int user) const {
    const Chain& c = chains_[static_cast<std::size_t>(user)];
    return {c.earliest.data(), c.earliest_length};
  }

  // f(row) for each of the user's rows in file order.
  template <class F>
  void each(int user, F f) const {
    for (const Block* b = chains_[static_cast<std::size_t>(user)].first; b; b = b->next) {
      for (const EntryBytes& e : b->rows) f(e);
    }
  }

  // The user's rows become `rows`, in their order.
  void replace(int user, const std::vector<EntryBytes>& rows) {
    Chain& c = chains_[static_cast<std::size_t>(user)];
    release(c);
    c = Chain{};
    for (const EntryBytes& e : rows) add(user, e);
  }

  // The user's rows in file order; their blocks are freed on the way.
  std::vector<EntryBytes> take(int user) {
    Chain& c = chains_[static_cast<std::size_t>(user)];
    std::vector<EntryBytes> rows;
    rows.reserve(static_cast<std::size_t>(c.count));
    while (Block* b = c.first) {
      rows.insert(rows.end(), b->rows.begin(), b->rows.end());
      c.first = b->next;
      delete b;
    }
    c.last = nullptr;
    return rows;
  }

 private:
  static constexpr std::size_t kFirstBlock = 8;
  static constexpr std::size_t kPerBlock = 100;
  struct Block {
    std::vector<EntryBytes> rows;  // reserved once, never grown
    Block* next = nullptr;
  };
  struct Chain {
    Block* first = nullptr;
    Block* last = nullptr;
    long count = 0;
    std::array<char, 6> earliest{};
    std::size_t earliest_length = 0;
  };
  static void release(Chain& c) {
    while (Block* b = c.first) {
      c.first = b->next;
      delete b;
    }
    c.last = nullptr;
  }

  std::array<Chain, kHighestUser + 1> chains_{};
};

// ---- applying -------------------------------------------------------------------------------

// Where logging the rows one by one starts to move records: each insertion walks back from the
// end over the entries dated after it, so the earliest row reaches furthest, to the first of
// the last entries that are all dated after it (never the header). The count when every row
// goes after the last entry; 0 for a file without even its header.
long first_moved(data::RecordFile& history, std::string_view earliest) {
  const long n = history.count();
  if (n <= 1) return n;
  // Rows dated after the last entry, as a month's log mostly is, need that record alone.
  std::array<std::uint8_t, HistoryRecord::kSize> last;
  history.read_run(n - 1, last.data(), 1);
  if (!(earliest < values::LStr<6>::decode(last.data() + 2).view())) return n;
  constexpr long kStep = 256;
  std::vector<std::uint8_t> block(kStep * HistoryRecord::kSize);
  long at = n;
  while (at > 1) {
    const long from = std::max(1L, at - kStep);
    history.read_run(from, block.data(), at - from);
    for (long k = at - 1; k >= from; --k) {
      const auto date =
          values::LStr<6>::decode(block.data() + (k - from) * HistoryRecord::kSize + 2);
      if (!(earliest < date.view())) return k + 1;
    }
    at = from;
  }
  return 1;
}

// A record of the part of a history file that the import rewrites. Every record on file there
// is shifted by an insertion, so it is written as logging writes a shifted record: read and
// encoded again.
struct Slot {
  const std::uint8_t* bytes;  // stored, or a new entry's as checked
  bool added;
  std::uint8_t date_length;
  std::array<char, 6> date;

  Slot(const std::uint8_t* b, bool is_added) : bytes(b), added(is_added) {
    const std::string_view stored = data::stored_history_date(b);
    date_length = static_cast<std::uint8_t>(stored.size());
    std::copy_n(b + data::kHistoryDateAt + 1, date.size(), date.begin());
  }
  std::string_view date_view() const { return {date.data(), date_length}; }
};

bool before(const Slot& a, const Slot& b) {
  return a.date_view() < b.date_view();
}

// The records from the first moved one on after inserting `rows` one by one in file order
// into the file whose records from there on are `tail` (n stored records), each after every
// entry of the same or an earlier date.
std::vector<Slot> new_tail(const std::uint8_t* tail, long n, const std::vector<EntryBytes>& rows) {
  std::vector<Slot> slots;
  slots.reserve(static_cast<std::size_t>(n) + rows.size());
  for (long k = 0; k < n; ++k) slots.emplace_back(tail + k * HistoryRecord::kSize, false);
  if (std::is_sorted(slots.begin(), slots.end(), before)) {
    // In date order each insertion keeps that order and goes after its equals, so the whole is
    // a stable merge with the rows in date order, and file order among equal dates.
    std::vector<Slot> added;
    added.reserve(rows.size());
    for (const EntryBytes& e : rows) added.emplace_back(e.data(), true);
    std::stable_sort(added.begin(), added.end(), before);
    std::vector<Slot> merged;
    merged.reserve(slots.size() + added.size());
    std::merge(slots.begin(), slots.end(), added.begin(), added.end(), std::back_inserter(merged),
               before);  // equal dates: those on file first
    return merged;
  }
  // A file out of date order (not written by the system): the insertion itself, step by step.
  for (const EntryBytes& e : rows) {
    const Slot s(e.data(), true);
    auto at = slots.end();
    while (at != slots.begin() && before(s, *(at - 1))) --at;
    slots.insert(at, s);
  }
  return slots;
}

// Writes the user's history from `u.first_moved` on with the rows in their places.
void write_history(User& u, const std::vector<EntryBytes>& rows) {
  data::RecordFile& history = *u.history;
  const long n = history.count();
  const long from = u.first_moved;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(n - from) * HistoryRecord::kSize);
  history.read_run(from, tail.data(), n - from);
  const std::vector<Slot> slots = new_tail(tail.data(), n - from, rows);
  // A file without its header gets one back first, as logging gives it.
  const std::size_t header = n == 0 ? 1 : 0;
  std::vector<std::uint8_t> out((header + slots.size()) * HistoryRecord::kSize);
  if (header) data::encode(data::history_header(), out.data());
  std::uint8_t* at = out.data() + header * HistoryRecord::kSize;
  for (const Slot& s : slots) {
    if (s.added) {
      std::copy_n(s.bytes, HistoryRecord::kSize, at);
    } else {
      data::reencode_history(s.bytes, at);
    }
    at += HistoryRecord::kSize;
  }
  history.write_run(from, out.data(), static_cast<long>(out.size() / HistoryRecord::kSize));
}

// Bytes that are all written before they are read: left uncleared, and their pages (megabytes
// for a thousand master records) faulted in by one call instead of one fault each.
class ScratchBytes {
 public:
  explicit ScratchBytes(std::size_t size) : size_(size) {
    if (size_ == 0) return;
    void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<std::uint8_t*>(p);
    } else {
      fallback_ = std::make_unique_for_overwrite<std::uint8_t[]>(size_);
      data_ = fallback_.get();
    }
  }
  ~ScratchBytes() {
    if (data_ && !fallback_) ::munmap(data_, size_);
  }
  ScratchBytes(const ScratchBytes&) = delete;
  ScratchBytes& operator=(const ScratchBytes&) = delete;
  std::uint8_t* data() { return data_; }

 private:
  std::size_t size_;
  std::uint8_t* data_ = nullptr;
  std::unique_ptr<std::uint8_t[]> fallback_;
};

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

struct EntryRows::State {
  State(data::RecordFile& master, std::string dir)
      : master_file(master), users(master, std::move(dir)), checker(users) {}
  data::RecordFile& master_file;
  Users users;
  RowChecker checker;
  Buckets buckets;
  std::array<std::vector<long>, kHighestUser + 1> lines;  // of each user's rows, in their order
  long kept = 0;
};

EntryRows::EntryRows(data::RecordFile& master, std::string dir)
    : state_(std::make_unique<State>(master, std::move(dir))) {}
EntryRows::~EntryRows() = default;

std::optional<InputProblem> EntryRows::check(const std::vector<std::string_view>& fields, long line,
                                             EntryRow& row) {
  return state_->checker.check(fields, line, row);
}

bool EntryRows::out_of_files() const {
  return state_->users.out_of_files();
}

long EntryRows::users() const {
  return state_->users.count();
}

void EntryRows::keep(const EntryRow& row) {
  EntryBytes e;
  data::encode(row.entry, e.data());
  state_->buckets.add(row.user, e);
  state_->lines[static_cast<std::size_t>(row.user)].push_back(row.line);
  ++state_->kept;
}

std::vector<NamedRow> EntryRows::logged() {
  std::vector<NamedRow> found;
  for (int u = 1; u <= kHighestUser; ++u) {
    if (state_->buckets.count(u) == 0) continue;
    std::vector<EntryBytes> rows;
    state_->buckets.each(u, [&](const EntryBytes& e) { rows.push_back(e); });
    const std::vector<long> matched = match_logged(*state_->users.get(u).history, rows);
    const std::vector<long>& lines = state_->lines[static_cast<std::size_t>(u)];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (matched[i] != 0) found.push_back({lines[i], u, data::decode_history(rows[i].data())});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const NamedRow& a, const NamedRow& b) { return a.line < b.line; });
  return found;
}

void EntryRows::leave_out(const std::vector<NamedRow>& rows) {
  std::vector<long> gone;
  for (const NamedRow& r : rows) gone.push_back(r.line);
  std::sort(gone.begin(), gone.end());
  for (int u = 1; u <= kHighestUser; ++u) {
    std::vector<long>& lines = state_->lines[static_cast<std::size_t>(u)];
    if (lines.empty()) continue;
    std::vector<EntryBytes> kept;
    std::vector<long> kept_lines;
    std::size_t i = 0;
    state_->buckets.each(u, [&](const EntryBytes& e) {
      if (!std::binary_search(gone.begin(), gone.end(), lines[i])) {
        kept.push_back(e);
        kept_lines.push_back(lines[i]);
      }
      ++i;
    });
    state_->kept -= static_cast<long>(lines.size() - kept.size());
    state_->buckets.replace(u, kept);
    lines = std::move(kept_lines);
  }
}

long EntryRows::kept() const {
  return state_->kept;
}

std::size_t EntryRows::write(data::Transaction& /*change*/) {
  Users& users = state_->users;
  Buckets& buckets = state_->buckets;
  data::RecordFile& master = state_->master_file;
  std::vector<int> touched;
  for (int u = 1; u <= kHighestUser; ++u) {
    if (buckets.count(u) > 0) touched.push_back(u);
  }
  // The master records as they are on file and as the rows leave them, in file order.
  // Runs of neighbouring users, each changed in as few writes as its differing bytes allow.
  auto each_run = [&](auto f) {
    for (std::size_t i = 0, first = 0; i < touched.size(); ++i) {
      if (i + 1 == touched.size() || touched[i + 1] != touched[i] + 1) {
        f(touched[first] - 1, first, static_cast<long>(i + 1 - first));
        first = i + 1;
      }
    }
  };
  // The master records as they are on file and as the rows leave them, in file order; every
  // byte is written before it is read, so nothing is cleared first.
  const std::size_t m_size = MasterRecord::kSize;
  ScratchBytes records(2 * touched.size() * m_size);
  std::uint8_t* const stored = records.data();
  std::uint8_t* const changed = stored + touched.size() * m_size;
  each_run([&](long record, std::size_t first, long n) {
    master.read_run(record, stored + first * m_size, n);
  });
  for (std::size_t i = 0; i < touched.size(); ++i) {
    const int user = touched[i];
    MasterRecord m = data::decode_master(stored + i * m_size);
    buckets.each(
        user, [&](const EntryBytes& e) { scoring::add_entry(m, data::decode_history(e.data())); });
    data::encode(m, changed + i * m_size);
  }
  // Every byte the import overwrites goes into the journal first, with one flush: of each
  // history file the records its rows move, and of the master file the bytes that change. Then
  // each history file is written in place from there (rows after its last entry are only
  // appended), and the master records; the commit flushes it all at once.
  for (const int user : touched) {
    User& u = users.get(user);
    u.first_moved = first_moved(*u.history, buckets.earliest(user));
    u.history->will_write(u.first_moved, u.history->count() - u.first_moved);
  }
  each_run([&](long record, std::size_t first, long n) {
    master.will_write_changes(record, stored + first * m_size, changed + first * m_size, n);
  });
  for (const int user : touched) write_history(users.get(user), buckets.take(user));
  each_run([&](long record, std::size_t first, long n) {
    master.write_changes(record, stored + first * m_size, changed + first * m_size, n);
  });
  return touched.size();
}

bool read_entry_rows(std::istream& in, const std::string& name, std::string_view command,
                     EntryRows& entry_rows, std::vector<InputProblem>& problems, ToolIo& io,
                     const std::function<void(const EntryRow&)>& good) {
  CsvReader reader(in);
  std::vector<std::string_view> fields;
  long line = 0;
  Problem problem;
  bool header_seen = false;
  bool header_good = false;
  for (;;) {
    const CsvReader::Next got = reader.next(fields, line, problem);
    if (got == CsvReader::Next::end) break;
    if (got == CsvReader::Next::problem) {
      problems.push_back(std::move(problem));
      continue;
    }
    if (!header_seen) {
      header_seen = true;
      header_good =
          std::equal(fields.begin(), fields.end(), std::begin(kHeader), std::end(kHeader));
      if (!header_good) {
        problems.push_back(Problem{line, 0, std::string(kHeaderRequired)});
      }
      continue;
    }
    if (!header_good) continue;  // only malformed CSV is reported further
    if (fields.size() != kColumnCount) {
      problems.push_back(Problem{line, 0,
                                 std::to_string(fields.size()) + " columns where the header has " +
                                     std::to_string(kColumnCount)});
      continue;
    }
    Row row{};
    if (std::optional<Problem> p = entry_rows.check(fields, line, row)) {
      if (entry_rows.out_of_files()) {
        // One line for the cause, instead of one per row of every user not yet opened.
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // Said in one piece: with no descriptor left, the sanitizer cannot check a member call
        // on the stream (it reports a bad object instead).
        const std::string said =
            "kelvtool " + std::string(command) + ": the open-file limit is " +
            std::to_string(limit.rlim_cur) + ", too low to keep the history files of this " +
            std::string(command) + " open at once; raise it (ulimit -n) to at least " +
            std::to_string(std::min<long>(entry_rows.users(), kHighestUser) + 32) +
            "; nothing written\n";
        io.err << said;
        return false;
      }
      problems.push_back(*std::move(p));
    } else if (problems.empty()) {  // once a row is bad, nothing is kept but the problems
      good(row);
    }
  }
  if (reader.failed()) {
    io.err << "kelvtool " << command << ": cannot read " << name << ": " << std::strerror(EIO)
           << '\n';
    return false;
  }
  if (!header_seen) {
    problems.push_back(Problem{1, 0, std::string(kHeaderRequired)});
  }
  return true;
}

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
  auto master = data::RecordFile::try_open(master_path, MasterRecord::kSize,
                                           data::Access::read_write, &open_error);
  if (!master) {
    io.err << "kelvtool import: cannot open " << master_path << ": "
           << values::error_text(open_error) << '\n';
    return kExitData;
  }

  EntryRows entry_rows(*master, dir);
  std::vector<Problem> problems;
  const int today_year = clock_year();
  std::vector<std::pair<long, std::string>> year_notes;  // by line
  const bool read = read_entry_rows(*source, csv_name, "import", entry_rows, problems, io,
                                    [&](const EntryRow& row) {
                                      if (dry_run) {
                                        dry_lines << entry_csv_line(row.line, row.user, row.entry);
                                      }
                                      entry_rows.keep(row);
                                      std::string note = other_year_note(row.entry, today_year);
                                      if (!note.empty()) year_notes.push_back({row.line, note});
                                    });
  if (!read) return kExitData;
  if (!problems.empty()) return refuse_input("import", csv_name, std::move(problems), io.err);

  std::vector<NamedRow> logged;
  if (!again) logged = entry_rows.logged();
  if (!logged.empty() && !skip_logged) {
    return refuse_logged("import", csv_name, std::move(logged), io.err);
  }
  std::vector<long> left_out;
  for (const NamedRow& r : logged) left_out.push_back(r.line);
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

  const std::size_t touched = entry_rows.write(*change);
  change->commit();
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
