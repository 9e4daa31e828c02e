// `kelvtool export entries` of 999 users x 1,000 entries next to `cat` of the same history
// files, both writing to a file in the same folder. vs_cat is how many times cat's time the
// export takes; the goal is within 5. `kelvtool export sqlite` of the same folder next to the
// CSV export: vs_csv, the goal within 3.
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

void BM_ExportCsvVsCat(benchmark::State& state) {
  static const ExportFolder data;
  const std::string out = data.folder.file("out.csv");
  std::vector<std::string> cat = {"cat"};
  cat.insert(cat.end(), data.files.begin(), data.files.end());
  const std::vector<std::string> kelvtool = {kelvtool_path(), "export", "entries",
                                             data.folder.path()};
  double export_s = 0;
  double cat_s = 0;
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
    export_s += k.seconds;
    cat_s += c.seconds;
  }
  state.counters["cat_s"] = cat_s / static_cast<double>(state.iterations());
  state.counters["vs_cat"] = cat_s > 0 ? export_s / cat_s : 0;
  state.SetItemsProcessed(state.iterations() * kUsers * kEntries);
}
BENCHMARK(BM_ExportCsvVsCat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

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
  }
  state.counters["csv_s"] = csv_s / static_cast<double>(state.iterations());
  state.counters["vs_csv"] = csv_s > 0 ? db_s / csv_s : 0;
  state.SetItemsProcessed(state.iterations() * kUsers * kEntries);
}
BENCHMARK(BM_ExportSqliteVsCsv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
