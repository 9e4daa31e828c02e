// `kelvtool export entries` (CSV and JSON) of 999 users x 1,000 entries next to `cat` of the
// same history files, both writing to a file in the same folder, pairs interleaved. vs_cat is
// how many times cat's median time the export's median takes. `kelvtool export sqlite` of the
// same folder next to the CSV export: vs_csv, the goal within 3.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_data.h"
#include "child_process.h"
#include "data/history_file.h"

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

}  // namespace
