// The two keystrokes a person waits for longest, on a history of 100,000 entries: the last key
// of a logged entry (written into the middle of the history) and the yes of a deletion in the
// viewer. Each is made twice over: through the functions the screens call, in this process, and
// through the real kelv on a terminal of its own, from the final key to the screen's last byte.
// The peer is a whole sqlite3 process making the same single-row insert or delete in a table of
// 100,000 rows indexed on (user_id, date), at synchronous=FULL. Beside them two floors: the
// shifted tail written once with one flush, and the least a change that can be rolled back at
// any point must make durable (the tail in the journal and in the file, each flushed, and the
// journal's name made and removed). Runs are interleaved, each from a fresh copy of the folder
// and the database flushed outside the timing.
//
// A logged entry and a deletion are made by their journal (the waiting writes flushed once in it
// as new bytes); kelv writes the files after the next screen is drawn, which finish_ms times in
// this process.
//
// Counters: ms, sqlite3_ms, floor_ms and journaled_floor_ms (median and minimum of the runs),
// vs_sqlite3, vs_floor and vs_journaled_floor (the medians' ratios), written_MB (bytes handed to
// write calls) and disk_MB (bytes sent towards the disk, /proc io write_bytes) for the
// in-process change and sqlite3, and the load average while the case ran.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "child_process.h"
#include "pty_session.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "scoring/bookkeeping.h"
#include "scoring/entry_deletion.h"
#include "values/date.h"
#include "values/real6.h"

namespace {

using namespace kelv;
using namespace kelv::bench;
using data::HistoryRecord;
using data::MasterRecord;

constexpr long kEntries = 100000;
constexpr int kUser = 1;

values::Date entry_date(long k) {
  return values::add_days(values::Date{1980, 1, 1}, static_cast<int>(k / 30));
}

HistoryRecord history_entry(long k) {
  HistoryRecord e;
  e.date = values::LStr<6>::from(values::to_yymmdd(entry_date(k)));
  e.code = static_cast<std::int16_t>(1 + k % 2);
  e.time = values::Real6::from_double(static_cast<double>(10 + k % 50));
  e.amount = values::Real6::from_double(1 + static_cast<double>(k % 90) / 10);
  e.points = values::Real6::from_double(static_cast<double>(k % 97) * 0.37);
  e.calories = values::Real6::from_double(static_cast<double>(k % 500) * 1.3);
  return e;
}

std::string iso(const values::Date& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

// A master file of 999 users and user 1's history of 100,000 entries, with months that hold
// points and calories (so that a deletion writes the master record back); the same rows in
// sqlite3.
class Fixture {
 public:
  Fixture() {
    std::filesystem::create_directory(folder_template());
    // The password file kelv needs to start, as the person in charge makes it.
    {
      std::ofstream(data_.file("password")) << "Boss9\n";
    }
    if (!run_child({kelvtool_path(), "init", folder_template()}, data_.file("password"),
                   "/dev/null")
             .ok) {
      std::abort();
    }
    data::RecordFile master = data::RecordFile::create(
        data::path_in(folder_template(), data::kMasterFile), MasterRecord::kSize);
    for (int u = 1; u <= kUsers; ++u) {
      MasterRecord m = data::new_master_record(u);
      m.name = values::LStr<20>::from("User " + std::to_string(u));
      m.sex = values::LStr<1>::from(u % 2 ? "M" : "F");
      m.weight = 160;
      for (std::size_t i = 0; i < 12; ++i) {
        m.points[i] = values::Real6::from_double(900.5);
        m.calories[i] = values::Real6::from_double(40000.25);
      }
      data::write_master(master, u, m);
    }
    std::vector<std::uint8_t> bytes((kEntries + 1) * HistoryRecord::kSize);
    data::encode(data::history_header(), bytes.data());
    std::ofstream csv(data_.file("rows.csv"), std::ios::binary);
    csv << "user_id,date,code,time,amount,elevation\r\n";
    for (long k = 1; k <= kEntries; ++k) {
      const HistoryRecord e = history_entry(k);
      data::encode(e, bytes.data() + k * HistoryRecord::kSize);
      csv << kUser << ',' << iso(entry_date(k)) << ',' << e.code << ',' << e.time.value() << ','
          << e.amount.value() << ",\r\n";
    }
    csv.close();
    data::RecordFile h = data::RecordFile::create(
        data::path_in(folder_template(), data::history_file_name(kUser)), HistoryRecord::kSize);
    h.write_run(0, bytes.data(), kEntries + 1);
    create_sqlite_db(db_template(), data_.path(), data_.file("rows.csv"));
  }

  std::string folder_template() const { return data_.file("template"); }
  std::string db_template() const { return data_.file("template.db"); }
  std::string folder() const { return data_.file("run"); }
  std::string db() const { return data_.file("run.db"); }
  std::string script(const std::string& name, const std::string& sql) const {
    const std::string path = data_.file(name);
    std::ofstream out(path);
    out << "PRAGMA synchronous=FULL;\n" << sql << '\n';
    return path;
  }

  void fresh_copies() const {
    copy_folder(folder_template(), folder());
    std::filesystem::copy_file(db_template(), db(),
                               std::filesystem::copy_options::overwrite_existing);
    ::sync();
  }

  static const Fixture& get() {
    static const Fixture f;
    return f;
  }

 private:
  TempFolder data_;
};

// What the logging screen does after "OK (Y) ?" is answered yes (its master file open since it
// started): the master record read again inside the change, the entry added, both written.
void log_entry(data::RecordFile& master_file, const std::string& dir, const HistoryRecord& e) {
  data::Transaction change(dir, data::Commit::by_journal);
  MasterRecord current = data::read_master(master_file, kUser);
  std::optional<data::RecordFile> history = data::try_open_history(kUser, dir);
  if (!history) std::abort();
  scoring::add_entry(current, e);
  master_file.will_write(kUser - 1, 1);
  data::insert_entry(*history, e);
  data::write_master(master_file, kUser, current);
  change.commit();
}

// What the viewer does after the yes of a deletion of record r, shown as `e`, until its page
// is listed again.
void delete_entry(data::RecordFile& master_file, const std::string& dir, long r,
                  const HistoryRecord& e) {
  MasterRecord shown;
  if (!scoring::delete_logged_entry(master_file, kUser, r, e, shown, dir)) std::abort();
  std::optional<data::RecordFile> history = data::try_open_history(kUser, dir);
  for (long k = r; k > r - 17 && k > 0; --k) data::read_history(*history, k);
}

long history_records(const std::string& dir) {
  return static_cast<long>(
      std::filesystem::file_size(data::path_in(dir, data::history_file_name(kUser))) /
      HistoryRecord::kSize);
}

// kelv started in the run's folder and led to the point where one key makes the change: the
// screen shows the question. Aborts when it does not.
struct KelvAtTheQuestion {
  KelvAtTheQuestion(const Fixture& f, const std::string& keys, std::string_view question)
      : kelv(bin_dir() + "/kelv", f.folder()) {
    kelv.type("", nullptr, std::chrono::milliseconds(500));  // the credits
    kelv.type(" ");
    kelv.type(keys, nullptr, std::chrono::milliseconds(300));
    if (kelv.take_screen_bytes().find(question) == std::string::npos) {
      std::fprintf(stderr, "kelv did not come to \"%.*s\"\n", static_cast<int>(question.size()),
                   question.data());
      std::abort();
    }
  }
  // The final key: milliseconds from it to the screen's last byte.
  double answer(std::string_view key) {
    PtySession::Clock::time_point sent;
    const auto last = kelv.type(key, &sent);
    return std::chrono::duration<double>(last - sent).count() * 1e3;
  }
  PtySession kelv;
};

// The shifted tail of `dir`'s history from record `at` on, moved by `by` records (an insert
// or a deletion), written straight with one flush; with `journaled` first saved in a new
// journal file, flushed with its name, and the journal removed again at the end.
double floor_ms(const std::string& dir, long at, long by, bool journaled) {
  const std::string path = data::path_in(dir, data::history_file_name(kUser));
  const int fd = ::open(path.c_str(), O_RDWR);
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const long n = history_records(dir);
  const long from = by > 0 ? at : at + 1;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(n - from) * HistoryRecord::kSize);
  const auto start = std::chrono::steady_clock::now();
  const off_t offset = static_cast<off_t>(from) * static_cast<off_t>(HistoryRecord::kSize);
  bool ok = ::pread(fd, tail.data(), tail.size(), offset) == static_cast<ssize_t>(tail.size());
  const std::string journal = data::path_in(dir, data::kJournalFile);
  if (journaled) {
    const int j = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ok = ok && ::write(j, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size()) &&
         ::fdatasync(j) == 0 && ::fsync(folder) == 0;
    ::close(j);
  }
  const off_t to = offset + static_cast<off_t>(by * static_cast<long>(HistoryRecord::kSize));
  ok = ok && ::pwrite(fd, tail.data(), tail.size(), to) == static_cast<ssize_t>(tail.size());
  if (by < 0) ok = ok && ::ftruncate(fd, to + static_cast<off_t>(tail.size())) == 0;
  ok = ok && ::fdatasync(fd) == 0;
  if (journaled) ok = ok && ::unlink(journal.c_str()) == 0 && ::fsync(folder) == 0;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  ::close(folder);
  if (!ok) std::abort();
  return s * 1e3;
}

struct Measured {
  Samples ms, peer_ms, floor_ms, journaled_floor_ms, finish_ms;
  double written = 0, disk = 0, peer_written = 0, peer_disk = 0;
  double load = 0;
  long runs = 0;
};

void report(benchmark::State& state, const Measured& m) {
  const double n = m.runs > 0 ? static_cast<double>(m.runs) : 1;
  state.counters["ms_median"] = m.ms.median();
  state.counters["ms_min"] = m.ms.min();
  state.counters["sqlite3_ms_median"] = m.peer_ms.median();
  state.counters["sqlite3_ms_min"] = m.peer_ms.min();
  state.counters["vs_sqlite3"] = ratio(m.ms.median(), m.peer_ms.median());
  if (m.floor_ms.median() > 0) {
    state.counters["floor_ms_median"] = m.floor_ms.median();
    state.counters["floor_ms_min"] = m.floor_ms.min();
    state.counters["vs_floor"] = ratio(m.ms.median(), m.floor_ms.median());
    state.counters["journaled_floor_ms_median"] = m.journaled_floor_ms.median();
    state.counters["journaled_floor_ms_min"] = m.journaled_floor_ms.min();
    state.counters["vs_journaled_floor"] = ratio(m.ms.median(), m.journaled_floor_ms.median());
  }
  if (m.finish_ms.median() > 0) {
    state.counters["finish_ms_median"] = m.finish_ms.median();
    state.counters["finish_ms_min"] = m.finish_ms.min();
  }
  state.counters["written_MB"] = m.written / n;
  state.counters["disk_MB"] = m.disk / n;
  state.counters["sqlite3_written_MB"] = m.peer_written / n;
  state.counters["sqlite3_disk_MB"] = m.peer_disk / n;
  state.counters["load"] = m.load / n;
}

// One keystroke's change in this process, timed with its bytes from /proc/self/io: until the
// change is made (what the screen waits for), and the writing of its files after it apart, as
// kelv does it once the next screen is drawn.
template <class Change>
double timed(Measured& m, Change change) {
  const double w0 = io_mb("self", "wchar");
  const double d0 = io_mb("self", "write_bytes");
  data::set_finish_later(true);
  const auto start = std::chrono::steady_clock::now();
  change();
  const auto made = std::chrono::steady_clock::now();
  data::finish_committed_change();
  const auto end = std::chrono::steady_clock::now();
  data::set_finish_later(false);
  m.finish_ms.add(std::chrono::duration<double>(end - made).count() * 1e3);
  m.written += io_mb("self", "wchar") - w0;
  m.disk += io_mb("self", "write_bytes") - d0;
  return std::chrono::duration<double>(made - start).count();
}

void peer(Measured& m, const Fixture& f, const std::string& script) {
  const ChildRun s = run_child({"sqlite3", "-bail", f.db()}, script, "/dev/null");
  if (!s.ok) std::abort();
  m.peer_ms.add(s.seconds * 1e3);
  m.peer_written += s.written_mb;
  m.peer_disk += s.disk_mb;
}

// Where the entry logged in the middle goes: after every entry of its date.
long insert_place() {
  const std::string day = values::to_yymmdd(entry_date(kEntries / 2));
  long at = kEntries + 1;
  while (at > 1 && values::to_yymmdd(entry_date(at - 1)) > day) --at;
  return at;
}

void floors(Measured& m, const Fixture& f, long at, long by) {
  f.fresh_copies();
  m.floor_ms.add(floor_ms(f.folder(), at, by, false));
  f.fresh_copies();
  m.journaled_floor_ms.add(floor_ms(f.folder(), at, by, true));
}

std::string insert_sql(const Fixture& f) {
  return f.script("insert.sql", "INSERT INTO entries VALUES(1,'" + iso(entry_date(kEntries / 2)) +
                                    "',1,30,2.5,NULL);");
}

std::string delete_sql(const Fixture& f) {
  return f.script("delete.sql",
                  "DELETE FROM entries WHERE rowid = (SELECT rowid FROM entries WHERE "
                  "user_id = 1 AND date = '" +
                      iso(entry_date(kEntries / 2)) + "' LIMIT 1);");
}

// Runs of `change` (which makes one keystroke's change in a fresh copy of the folder and returns
// its milliseconds), each followed by the sqlite3 process and the floors of a shift of the tail
// from record `at` by `by` records.
template <class Change>
void measure(benchmark::State& state, const std::string& sql, long at, long by, Change change) {
  const Fixture& f = Fixture::get();
  Measured m;
  for (auto _ : state) {
    f.fresh_copies();
    const double ms = change(m);
    state.SetIterationTime(ms / 1e3);
    m.ms.add(ms);
    peer(m, f, sql);
    floors(m, f, at, by);
    m.load += load_average();
    ++m.runs;
  }
  report(state, m);
}

void BM_LogOneEntryInTheMiddle(benchmark::State& state) {
  const Fixture& f = Fixture::get();
  const HistoryRecord e = history_entry(kEntries / 2);
  measure(state, insert_sql(f), insert_place(), 1, [&](Measured& m) {
    data::RecordFile master = data::open_master_file(f.folder());
    return timed(m, [&] { log_entry(master, f.folder(), e); }) * 1e3;
  });
}
BENCHMARK(BM_LogOneEntryInTheMiddle)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DeleteOneEntryInTheMiddle(benchmark::State& state) {
  const Fixture& f = Fixture::get();
  const long r = kEntries / 2;
  const HistoryRecord e = history_entry(r);
  measure(state, delete_sql(f), r, -1, [&](Measured& m) {
    data::RecordFile master = data::open_master_file(f.folder());
    return timed(m, [&] { delete_entry(master, f.folder(), r, e); }) * 1e3;
  });
}
BENCHMARK(BM_DeleteOneEntryInTheMiddle)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The logging screen's last key, "OK (Y) ?" answered with Enter, in the real kelv.
void BM_LogOneEntryInTheMiddleThroughKelv(benchmark::State& state) {
  const Fixture& f = Fixture::get();
  const values::Date day = entry_date(kEntries / 2);
  char typed[16];
  std::snprintf(typed, sizeof typed, "%02d%02d%02d\r", day.month, day.day, day.year % 100);
  const std::string keys = std::string("1") + "1\r" + typed + "1\r30\r2.5\r";
  measure(state, insert_sql(f), insert_place(), 1, [&](Measured&) {
    KelvAtTheQuestion kelv(f, keys, "OK (Y) ?");
    const double ms = kelv.answer("\r");
    if (history_records(f.folder()) != kEntries + 2) std::abort();
    return ms;
  });
}
BENCHMARK(BM_LogOneEntryInTheMiddleThroughKelv)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The viewer's yes to "(Y) ?" for the entry in the middle, reached by paging down to it.
void BM_DeleteOneEntryInTheMiddleThroughKelv(benchmark::State& state) {
  const Fixture& f = Fixture::get();
  const long r = kEntries / 2;
  // The newest entry comes first, 17 to a page; each page: no month, then scroll on.
  constexpr long kPage = 17;
  std::string keys = "21\r";
  for (long page = 0; page < (kEntries - r) / kPage; ++page) keys += "\ry\r";
  keys += "\rn\r" + std::to_string(r) + "\ry";
  measure(state, delete_sql(f), r, -1, [&](Measured&) {
    KelvAtTheQuestion kelv(f, keys, "(Y) ?");
    const double ms = kelv.answer("\r");
    if (history_records(f.folder()) != kEntries) std::abort();
    return ms;
  });
}
BENCHMARK(BM_DeleteOneEntryInTheMiddleThroughKelv)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
