// `kelvtool export entries` (CSV and JSON) of 999 users x 1,000 entries next to `cat` of the
// same history files, both writing to a file in the same folder, pairs interleaved. vs_cat is
// how many times cat's median time the export's median takes. `kelvtool export sqlite` of the
// same folder next to the CSV export: vs_csv, the goal within 3. BM_SqliteFloorVsCsv: the least
// the SQLite library itself takes to write those rows, next to the CSV export.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_data.h"
#include "child_process.h"
#include "data/history_file.h"
#include "scoring/catalogue.h"

namespace {

using namespace kelv::bench;

constexpr long kEntries = 1000;

struct ExportFolder {
  ExportFolder() {
    write_folder(folder.path(), kEntries);
    for (int u = 1; u <= kUsers; ++u) {
      files.push_back(folder.file(kelv::data::history_file_name(u)));
    }
  }
  TempFolder folder;
  std::vector<std::string> files;
};

// range(0): 0 CSV, 1 JSON.
void BM_ExportVsCat(benchmark::State& state) {
  static const ExportFolder data;
  const bool json = state.range(0) != 0;
  const std::string out = data.folder.file(json ? "out.json" : "out.csv");
  std::vector<std::string> cat = {"cat"};
  cat.insert(cat.end(), data.files.begin(), data.files.end());
  std::vector<std::string> kelvtool = {kelvtool_path(), "export", "entries"};
  if (json) kelvtool.insert(kelvtool.end(), {"--format", "json"});
  kelvtool.push_back(data.folder.path());
  Samples export_ms;
  Samples cat_ms;
  double load = 0;
  for (auto _ : state) {
    // A fresh output file each time: truncating the last one would be timed too.
    std::filesystem::remove(out);
    const ChildRun c = run_child(cat, "/dev/null", out);
    std::filesystem::remove(out);
    const ChildRun k = run_child(kelvtool, "/dev/null", out);
    if (!c.ok || !k.ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(k.seconds);
    export_ms.add(k.seconds * 1e3);
    cat_ms.add(c.seconds * 1e3);
    load += load_average();
  }
  state.counters["ms_median"] = export_ms.median();
  state.counters["ms_min"] = export_ms.min();
  state.counters["cat_ms_median"] = cat_ms.median();
  state.counters["cat_ms_min"] = cat_ms.min();
  state.counters["vs_cat"] = ratio(export_ms.median(), cat_ms.median());
  state.counters["load"] =
      load / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.SetItemsProcessed(state.iterations() * kUsers * kEntries);
}
BENCHMARK(BM_ExportVsCat)
    ->ArgNames({"json"})
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_ExportSqliteVsCsv(benchmark::State& state) {
  static const ExportFolder data;
  const std::string csv = data.folder.file("out.csv");
  const std::string db = data.folder.file("out.db");
  const std::vector<std::string> export_csv = {kelvtool_path(), "export", "entries",
                                               data.folder.path()};
  const std::vector<std::string> export_db = {kelvtool_path(), "export", "sqlite", db,
                                              data.folder.path()};
  double db_s = 0;
  double csv_s = 0;
  Samples db_ms;
  Samples csv_ms;
  for (auto _ : state) {
    std::filesystem::remove(csv);
    std::filesystem::remove(db);
    const ChildRun c = run_child(export_csv, "/dev/null", csv);
    const ChildRun d = run_child(export_db, "/dev/null", "/dev/null");
    if (!c.ok || !d.ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(d.seconds);
    db_s += d.seconds;
    csv_s += c.seconds;
    db_ms.add(d.seconds * 1e3);
    csv_ms.add(c.seconds * 1e3);
  }
  state.counters["csv_s"] = csv_s / static_cast<double>(state.iterations());
  state.counters["vs_csv"] = csv_s > 0 ? db_s / csv_s : 0;
  state.counters["ms_median"] = db_ms.median();
  state.counters["ms_min"] = db_ms.min();
  state.counters["csv_ms_median"] = csv_ms.median();
  state.counters["csv_ms_min"] = csv_ms.min();
  state.SetItemsProcessed(state.iterations() * kUsers * kEntries);
}
BENCHMARK(BM_ExportSqliteVsCsv)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The rows of `export sqlite`'s entries table for the benchmark folder, made in memory before
// any timing, so that only the library's own work is timed.
struct FloorRow {
  std::int64_t user = 0;
  std::int64_t record = 0;
  std::array<char, 11> date{};
  std::int64_t code = 0;
  std::string_view exercise;
  std::array<double, 5> reals{};
};

std::vector<FloorRow> floor_rows() {
  std::vector<FloorRow> rows;
  rows.reserve(static_cast<std::size_t>(kUsers * kEntries));
  for (int u = 1; u <= kUsers; ++u) {
    for (long k = 1; k <= kEntries; ++k) {
      const kelv::data::HistoryRecord e = existing_entry(u, k, Placement::among);
      const kelv::values::Date d = existing_date(k, Placement::among);
      FloorRow& r = rows.emplace_back();
      r.user = u;
      r.record = k;
      std::snprintf(r.date.data(), r.date.size(), "%04d-%02d-%02d", d.year, d.month, d.day);
      r.code = e.code;
      r.exercise = kelv::scoring::catalogue(e.code).name;
      r.reals = {e.time.value(), e.amount.value(), e.elevation.value(), e.points.value(),
                 e.calories.value()};
    }
  }
  return rows;
}

void floor_exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void floor_sync(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) std::exit(1);
  ::close(fd);
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The rows into a new database at `path` as `export sqlite` writes them: its pragmas and schema,
// the indexes (if asked for) made before the rows, 256 rows a statement, the file synced.
// Returns the seconds taken.
double floor_insert(const std::vector<FloorRow>& rows, const std::string& path, bool indexes) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  floor_exec(db,
             "PRAGMA page_size = 65536; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
             "PRAGMA locking_mode = EXCLUSIVE; PRAGMA temp_store = MEMORY; "
             "PRAGMA cache_size = -65536; BEGIN");
  floor_exec(db,
             "CREATE TABLE entries (user_id INTEGER, record INTEGER, date TEXT, code INTEGER, "
             "exercise TEXT, time REAL, amount REAL, elevation REAL, points REAL, calories REAL)");
  if (indexes) {
    floor_exec(db, "CREATE INDEX entries_user ON entries (user_id)");
    floor_exec(db, "CREATE INDEX entries_user_date ON entries (user_id, date)");
  }
  const auto statement = [&](int rows_per) {
    std::string sql = "INSERT INTO entries VALUES (?,?,?,?,?,?,?,?,?,?)";
    for (int r = 1; r < rows_per; ++r) sql += ",(?,?,?,?,?,?,?,?,?,?)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) std::exit(1);
    return st;
  };
  const auto run = [&](sqlite3_stmt* st, std::size_t from, int rows_per) {
    for (int i = 0; i < rows_per; ++i) {
      const FloorRow& r = rows[from + static_cast<std::size_t>(i)];
      const int p = i * 10;
      sqlite3_bind_int64(st, p + 1, r.user);
      sqlite3_bind_int64(st, p + 2, r.record);
      sqlite3_bind_text(st, p + 3, r.date.data(), 10, SQLITE_STATIC);
      sqlite3_bind_int64(st, p + 4, r.code);
      sqlite3_bind_text(st, p + 5, r.exercise.data(), static_cast<int>(r.exercise.size()),
                        SQLITE_STATIC);
      for (int k = 0; k < 5; ++k) {
        sqlite3_bind_double(st, p + 6 + k, r.reals[static_cast<std::size_t>(k)]);
      }
    }
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_reset(st);
  };
  constexpr int kRows = 256;
  sqlite3_stmt* full = statement(kRows);
  sqlite3_stmt* one = statement(1);
  std::size_t at = 0;
  for (; at + kRows <= rows.size(); at += kRows) run(full, at, kRows);
  for (; at < rows.size(); ++at) run(one, at, 1);  // the few left over
  sqlite3_finalize(full);
  sqlite3_finalize(one);
  floor_exec(db, "COMMIT");
  sqlite3_close(db);
  floor_sync(path);
  return seconds_since(start);
}

// What the library alone takes for the rows of the benchmark folder, each next to the CSV
// export of that folder:
//   insert_ms  the entries table with both indexes, as `export sqlite` writes it
//   table_ms   the table without any index
//   copy_ms    the first database copied by VACUUM INTO, which appends raw records to each
//              b-tree: the least work the library has for filling a table and two indexes
void BM_SqliteFloorVsCsv(benchmark::State& state) {
  static const ExportFolder data;
  static const std::vector<FloorRow> rows = floor_rows();
  const std::string csv = data.folder.file("out.csv");
  const std::string db_path = data.folder.file("floor.db");
  const std::string table_path = data.folder.file("table.db");
  const std::string copy_path = data.folder.file("copy.db");
  const std::vector<std::string> export_csv = {kelvtool_path(), "export", "entries",
                                               data.folder.path()};
  Samples insert_ms;
  Samples table_ms;
  Samples copy_ms;
  Samples csv_ms;
  double load = 0;
  for (auto _ : state) {
    for (const std::string& f : {csv, db_path, table_path, copy_path}) std::filesystem::remove(f);
    const ChildRun c = run_child(export_csv, "/dev/null", csv);
    if (!c.ok) {
      state.SkipWithError("the CSV export failed");
      break;
    }
    csv_ms.add(c.seconds * 1e3);
    insert_ms.add(floor_insert(rows, db_path, true) * 1e3);
    table_ms.add(floor_insert(rows, table_path, false) * 1e3);

    const auto copy_start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      state.SkipWithError("sqlite3_open_v2 failed");
      break;
    }
    floor_exec(db, ("VACUUM INTO '" + copy_path + "'").c_str());
    sqlite3_close(db);
    floor_sync(copy_path);
    const double copy_s = seconds_since(copy_start);
    copy_ms.add(copy_s * 1e3);
    state.SetIterationTime(copy_s);
    load += load_average();
  }
  const double csv_median = csv_ms.median();
  state.counters["csv_ms_median"] = csv_median;
  state.counters["csv_ms_min"] = csv_ms.min();
  state.counters["insert_ms_median"] = insert_ms.median();
  state.counters["insert_ms_min"] = insert_ms.min();
  state.counters["insert_vs_csv"] = ratio(insert_ms.median(), csv_median);
  state.counters["table_ms_median"] = table_ms.median();
  state.counters["table_ms_min"] = table_ms.min();
  state.counters["table_vs_csv"] = ratio(table_ms.median(), csv_median);
  state.counters["copy_ms_median"] = copy_ms.median();
  state.counters["copy_ms_min"] = copy_ms.min();
  state.counters["copy_vs_csv"] = ratio(copy_ms.median(), csv_median);
  state.counters["load"] =
      load / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.SetItemsProcessed(state.iterations() * kUsers * kEntries);
}
BENCHMARK(BM_SqliteFloorVsCsv)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
