// `kelvtool import` run as a program next to sqlite3 importing the same CSV into a table
// indexed on (user_id, date), in one transaction at synchronous=FULL. Each run starts from a
// copy of the same folder and database, made outside the timing.
//
// Counters: vs_sqlite3 is kelvtool's time over sqlite3's; peak_MB and written_MB are the
// largest resident set and the bytes handed to write calls, each with its ratio to sqlite3's;
// changed_MB is the bytes of the folder that differ afterwards, and written_vs_changed what
// kelvtool wrote (its journal included) over them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "bench_data.h"
#include "child_process.h"

namespace {

using namespace kelv::bench;

// The starting folder and database for `rows` import rows onto `existing` entries per user.
class ImportCase {
 public:
  ImportCase(long rows, long existing, Placement p) {
    std::filesystem::create_directory(folder_template());
    write_folder(folder_template(), existing, p);
    write_import_csv(csv(), rows);
    if (existing > 0) write_existing_csv(data_.file("existing.csv"), existing, p);
    create_sqlite_db(db_template(), data_.path(), existing > 0 ? data_.file("existing.csv") : "");
    script_ = write_sqlite_import_script(data_.path(), csv());
  }

  std::string folder_template() const { return data_.file("template"); }
  std::string db_template() const { return data_.file("template.db"); }
  std::string csv() const { return data_.file("rows.csv"); }
  std::string folder() const { return data_.file("run"); }
  std::string db() const { return data_.file("run.db"); }
  const std::string& script() const { return script_; }

  static const ImportCase& get(long rows, long existing, Placement p) {
    static std::map<std::tuple<long, long, Placement>, std::unique_ptr<ImportCase>> cases;
    auto& c = cases[{rows, existing, p}];
    if (!c) c = std::make_unique<ImportCase>(rows, existing, p);
    return *c;
  }

 private:
  TempFolder data_;
  std::string script_;
};

double ratio(double a, double b) {
  return b > 0 ? a / b : 0;
}

void BM_ImportVsSqlite3(benchmark::State& state) {
  const long rows = state.range(0);
  const long existing = state.range(1);
  const Placement placement = state.range(2) ? Placement::among : Placement::after;
  const ImportCase& c = ImportCase::get(rows, existing, placement);
  const std::vector<std::string> kelvtool = {kelvtool_path(), "import", c.csv(), c.folder()};
  const std::vector<std::string> sqlite3 = {"sqlite3", "-bail", c.db()};
  ChildRun k_sum;
  ChildRun s_sum;
  double changed = 0;
  for (auto _ : state) {
    copy_folder(c.folder_template(), c.folder());
    std::filesystem::copy_file(c.db_template(), c.db(),
                               std::filesystem::copy_options::overwrite_existing);
    // The copies' dirty pages are flushed here, outside the timing: left in the page cache,
    // the first program's flush would pay for them and the second would run on a clean cache.
    ::sync();
    const ChildRun k = run_child(kelvtool, "/dev/null", "/dev/null");
    const ChildRun s = run_child(sqlite3, c.script(), "/dev/null");
    if (!k.ok || !s.ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(k.seconds);
    changed = changed_mb(c.folder_template(), c.folder());
    for (auto [sum, run] : {std::pair{&k_sum, &k}, std::pair{&s_sum, &s}}) {
      sum->seconds += run->seconds;
      sum->peak_mb = std::max(sum->peak_mb, run->peak_mb);
      sum->written_mb += run->written_mb;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sqlite3_s"] = s_sum.seconds / n;
  state.counters["vs_sqlite3"] = ratio(k_sum.seconds, s_sum.seconds);
  state.counters["peak_MB"] = k_sum.peak_mb;
  state.counters["peak_vs_sqlite3"] = ratio(k_sum.peak_mb, s_sum.peak_mb);
  state.counters["written_MB"] = k_sum.written_mb / n;
  state.counters["written_vs_sqlite3"] = ratio(k_sum.written_mb, s_sum.written_mb);
  state.counters["changed_MB"] = changed;
  state.counters["written_vs_changed"] = ratio(k_sum.written_mb / n, changed);
  state.SetItemsProcessed(state.iterations() * rows);
}
// rows, existing entries per user, rows among them (1) or after them (0)
BENCHMARK(BM_ImportVsSqlite3)
    ->ArgNames({"rows", "existing", "among"})
    ->Args({100000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1000, 0})
    ->Args({10000, 1000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportVsSqlite3)
    ->ArgNames({"rows", "existing", "among"})
    ->Args({1000000, 0, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
