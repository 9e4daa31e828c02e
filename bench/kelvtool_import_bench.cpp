// `kelvtool import` run as a program next to its peers, each run from a fresh copy of the same
// folder and database (made and flushed outside the timing), pairs interleaved, at least 5 runs:
//
// - sqlite3 importing the same CSV into a table indexed on (user_id, date), in one transaction
//   at synchronous=FULL;
// - the limit: the bytes of the folder that the import changes, written by dd with one write
//   and one fsync into a file of the same folder (on the same disk, in the same run);
// - for the restore (`import --as-stored` of an export of 1,000,000 entries), the entries
//   import of the same rows.
//
// Counters: ms (median, minimum) for kelvtool and each peer, vs_* the medians' ratios, peak_MB
// (largest resident set), written_MB (bytes handed to write calls) and disk_MB (bytes sent
// towards the disk, /proc/PID/io write_bytes), changed_MB (bytes of the folder that differ
// afterwards), and the load average while the case ran.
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
  std::string file(const std::string& name) const { return data_.file(name); }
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

struct Program {
  Samples ms;
  double peak_mb = 0;
  double written_mb = 0;
  double disk_mb = 0;
  void add(const ChildRun& r) {
    ms.add(r.seconds * 1e3);
    peak_mb = std::max(peak_mb, r.peak_mb);
    written_mb += r.written_mb;
    disk_mb += r.disk_mb;
  }
};

void counters(benchmark::State& state, const std::string& name, const Program& p, double n) {
  const std::string prefix = name.empty() ? "" : name + "_";
  state.counters[prefix + "ms_median"] = p.ms.median();
  state.counters[prefix + "ms_min"] = p.ms.min();
  state.counters[prefix + "peak_MB"] = p.peak_mb;
  state.counters[prefix + "written_MB"] = p.written_mb / n;
  state.counters[prefix + "disk_MB"] = p.disk_mb / n;
}

// The limit: `bytes` written with one write and one fsync into a new file of `dir`.
ChildRun write_limit(const std::string& dir, double mb) {
  const long bytes = std::max(1L, static_cast<long>(mb * 1e6));
  const std::string out = dir + "/limit.dat";
  const ChildRun r = run_child({"dd", "if=/dev/zero", "of=" + out, "bs=" + std::to_string(bytes),
                                "count=1", "conv=fsync", "status=none"},
                               "/dev/null", "/dev/null");
  std::filesystem::remove(out);
  return r;
}

void BM_ImportVsSqlite3(benchmark::State& state) {
  const long rows = state.range(0);
  const long existing = state.range(1);
  const Placement placement = state.range(2) ? Placement::among : Placement::after;
  const ImportCase& c = ImportCase::get(rows, existing, placement);
  const std::vector<std::string> kelvtool = {kelvtool_path(), "import", c.csv(), c.folder()};
  const std::vector<std::string> sqlite3 = {"sqlite3", "-bail", c.db()};
  Program k_sum;
  Program s_sum;
  Program limit;
  double changed = 0;
  double load = 0;
  for (auto _ : state) {
    copy_folder(c.folder_template(), c.folder());
    std::filesystem::copy_file(c.db_template(), c.db(),
                               std::filesystem::copy_options::overwrite_existing);
    // The copies' dirty pages are flushed here, outside the timing: left in the page cache,
    // the first program's flush would pay for them and the second would run on a clean cache.
    ::sync();
    const ChildRun k = run_child(kelvtool, "/dev/null", "/dev/null");
    const ChildRun s = run_child(sqlite3, c.script(), "/dev/null");
    changed = changed_mb(c.folder_template(), c.folder());
    ::sync();
    const ChildRun l = write_limit(c.folder(), changed);
    if (!k.ok || !s.ok || !l.ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(k.seconds);
    k_sum.add(k);
    s_sum.add(s);
    limit.add(l);
    load += load_average();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  counters(state, "", k_sum, n);
  counters(state, "sqlite3", s_sum, n);
  state.counters["limit_ms_median"] = limit.ms.median();
  state.counters["limit_ms_min"] = limit.ms.min();
  state.counters["vs_sqlite3"] = ratio(k_sum.ms.median(), s_sum.ms.median());
  state.counters["vs_limit"] = ratio(k_sum.ms.median(), limit.ms.median());
  state.counters["changed_MB"] = changed;
  state.counters["load"] = load / n;
  state.SetItemsProcessed(state.iterations() * rows);
}
// rows, existing entries per user, rows among them (1) or after them (0)
BENCHMARK(BM_ImportVsSqlite3)
    ->ArgNames({"rows", "existing", "among"})
    ->Args({1000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({100000, 0, 0})
    ->Args({10000, 1000, 0})
    ->Args({10000, 1000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportVsSqlite3)
    ->ArgNames({"rows", "existing", "among"})
    ->Args({1000000, 0, 0})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The restore of an export of 1,000,000 entries (999 users, fresh history files) next to the
// entries import of the same rows into the same folder; range(0): 0 CSV, 1 JSON.
void BM_RestoreVsEntriesImport(benchmark::State& state) {
  const bool json = state.range(0) != 0;
  const ImportCase& c = ImportCase::get(1000000, 0, Placement::after);
  const std::string exported = c.file(json ? "export.json" : "export.csv");
  if (!std::filesystem::exists(exported)) {
    copy_folder(c.folder_template(), c.folder());
    const std::vector<std::string> fill = {kelvtool_path(), "import", c.csv(), c.folder()};
    std::vector<std::string> out = {kelvtool_path(), "export", "entries"};
    if (json) out.insert(out.end(), {"--format", "json"});
    out.push_back(c.folder());
    if (!run_child(fill, "/dev/null", "/dev/null").ok ||
        !run_child(out, "/dev/null", exported).ok) {
      state.SkipWithError("the export to restore could not be made");
      return;
    }
  }
  const std::vector<std::string> restore = {kelvtool_path(), "import", exported, "--as-stored",
                                            c.folder()};
  const std::vector<std::string> entries = {kelvtool_path(), "import", c.csv(), c.folder()};
  Program r_sum;
  Program e_sum;
  double load = 0;
  for (auto _ : state) {
    copy_folder(c.folder_template(), c.folder());
    ::sync();
    const ChildRun r = run_child(restore, "/dev/null", "/dev/null");
    copy_folder(c.folder_template(), c.folder());
    ::sync();
    const ChildRun e = run_child(entries, "/dev/null", "/dev/null");
    if (!r.ok || !e.ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(r.seconds);
    r_sum.add(r);
    e_sum.add(e);
    load += load_average();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  counters(state, "", r_sum, n);
  counters(state, "entries", e_sum, n);
  state.counters["vs_entries"] = ratio(r_sum.ms.median(), e_sum.ms.median());
  state.counters["load"] = load / n;
}
BENCHMARK(BM_RestoreVsEntriesImport)
    ->ArgNames({"json"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
