// The rows of the CSV import's form, checked and applied (entry_rows.h).
//
// The work is grouped per user: each master record is read and written once and each history
// file written once from its first changed record, with the same bytes that logging the rows
// one by one in file order would give.
#include "tools/entry_rows.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "scoring/bookkeeping.h"
#include "scoring/catalogue.h"
#include "scoring/entry_rules.h"
#include "tools/logged_rows.h"
#include "tools/table_input.h"
#include "values/date.h"
#include "values/number_format.h"
#include "values/real6.h"

namespace kelv::tools {

using formats::CsvReader;
using formats::InputProblem;
using formats::trimmed;

namespace {

using data::HistoryRecord;
using data::MasterRecord;
using scoring::Field;
using scoring::Fills;

enum Column { kUser, kDate, kCode, kTime, kAmount, kElevation, kColumnCount };
constexpr std::string_view kHeader[kColumnCount] = {"user_id", "date",   "code",
                                                    "time",    "amount", "elevation"};
constexpr std::string_view kHeaderRequired =
    "the first line must be the header user_id,date,code,time,amount,elevation";
using data::kHighestUser;  // history file names hold three digits

using Problem = InputProblem;

// ---- values --------------------------------------------------------------------------------

using values::parse_decimal;
using values::parse_whole;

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
    if (std::optional<Problem> p = check_user(*user, user_text, row)) return p;

    values::IsoFault fault{};
    const std::string_view date_text = trimmed(f[kDate]);
    const std::optional<values::Date> date = values::parse_iso(date_text, fault);
    if (!date) return problem(kDate, date_fault_text(fault, date_text));
    row.entry.date = values::LStr<6>::from(values::to_yymmdd(*date));

    const std::optional<long> code = parse_whole(trimmed(f[kCode]));
    if (!code) return problem(kCode, "code must be a whole number");
    if (std::optional<Problem> p = check_code(*code, row)) return p;

    if (trimmed(f[kTime]).empty()) return problem(kTime, time_name() + " is missing");
    const Column measured[] = {kTime, kAmount, kElevation};
    for (const Column c : measured) {
      const std::string_view text = trimmed(f[c]);
      double v = 0;
      if (!text.empty()) {
        const std::optional<double> parsed = parse_decimal(text);
        if (!parsed) return problem(c, value_name(c) + " must be a number");
        v = *parsed;
      }
      if (std::optional<Problem> p = measurement(c, v, row)) return p;
    }
    score(row);
    return std::nullopt;
  }

  std::optional<Problem> check(const EntryValues& in, long line, Row& row) {
    line_ = line;
    row.line = line;
    const std::string user_text = std::to_string(in.user);
    if (std::optional<Problem> p = check_user(in.user, user_text, row)) return p;
    // A year that is not four digits cannot be written YYYY-MM-DD.
    const std::optional<values::IsoFault> fault = in.date.year < 1000 || in.date.year > 9999
                                                      ? values::IsoFault::form
                                                      : values::storable_fault(in.date);
    if (fault) return problem(kDate, date_fault_text(*fault, values::to_iso(in.date)));
    row.entry.date = values::LStr<6>::from(values::to_yymmdd(in.date));
    if (std::optional<Problem> p = check_code(in.code, row)) return p;
    const std::pair<Column, double> measured[] = {
        {kTime, in.time}, {kAmount, in.amount}, {kElevation, in.elevation}};
    for (const auto& [c, v] : measured) {
      if (!std::isfinite(v)) return problem(c, value_name(c) + " must be a number");
      if (std::optional<Problem> p = measurement(c, v, row)) return p;
    }
    score(row);
    return std::nullopt;
  }

 private:
  Problem problem(int column, std::string reason) const {
    return Problem{line_, column + 1, std::move(reason)};
  }

  std::optional<Problem> check_user(long user, std::string_view user_text, Row& row) {
    const long highest = std::min<long>(users_.count(), kHighestUser);
    if (user < 1 || user > highest) {
      return problem(kUser, "no user " + std::string(user_text) +
                                (highest == 0 ? ": the master file holds no users"
                                              : ": users are 1 to " + std::to_string(highest)));
    }
    row.user = static_cast<int>(user);
    user_ = &users_.get(row.user);
    if (!user_->history) {
      return problem(kUser,
                     "the history file " + data::history_file_name(row.user) + " cannot be opened");
    }
    return std::nullopt;
  }

  std::optional<Problem> check_code(long code, Row& row) {
    if (code < scoring::kFirstCode || code > scoring::kLastCode) {
      return problem(kCode, "code must be " + scoring::code_range_text());
    }
    row.entry.code = static_cast<std::int16_t>(code);
    code_ = row.entry.code;
    return std::nullopt;
  }

  // The time column holds golf's holes.
  std::string time_name() const {
    return scoring::code_fields(code_).time->field == Field::holes ? "time (the holes)" : "time";
  }
  std::string value_name(Column c) const {
    return c == kTime ? time_name() : c == kAmount ? "amount" : "elevation";
  }

  // A measurement as the code's field takes it (entry_rules.h).
  std::optional<Problem> measurement(Column c, double v, Row& row) const {
    const Fills fills = c == kTime ? Fills::time : c == kAmount ? Fills::amount : Fills::elevation;
    const std::optional<scoring::Refusal> why = scoring::take_measurement(row.entry, fills, v);
    if (!why) return std::nullopt;
    return problem(c, scoring::refusal_text(*why, code_, fills, value_name(c)));
  }

  void score(Row& row) const {
    const scoring::EntryScore score = scoring::score_entry(
        row.entry.code, row.entry.time, row.entry.amount, row.entry.elevation, user_->weight);
    row.entry.points = score.points;
    row.entry.calories = score.calories;
  }

  Users& users_;
  const User* user_ = nullptr;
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

std::optional<InputProblem> EntryRows::check(const EntryValues& in, long line, EntryRow& row) {
  return state_->checker.check(in, line, row);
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

std::vector<EntryRow> EntryRows::logged() {
  std::vector<EntryRow> found;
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
            [](const EntryRow& a, const EntryRow& b) { return a.line < b.line; });
  return found;
}

void EntryRows::leave_out(const std::vector<EntryRow>& rows) {
  std::vector<long> gone;
  for (const EntryRow& r : rows) gone.push_back(r.line);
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

std::size_t EntryRows::write(data::Transaction& /*change*/, Progress* progress) {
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
  for (std::size_t i = 0; i < touched.size(); ++i) {
    if (progress != nullptr) {
      progress->items(i, touched.size(), "user " + std::to_string(touched[i]));
    }
    write_history(users.get(touched[i]), buckets.take(touched[i]));
  }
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

}  // namespace kelv::tools
