// `kelvtool site` of 999 users x 1,000 entries next to `kelvtool export entries --format json`
// of the same folder, pairs interleaved: vs_export is how many times the export's median time the
// site's median takes (the goal: within 5). peak_mb is the site's largest resident set, which
// stays near the folder's own size (the entries are held once, a page at a time is built).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_data.h"
#include "child_process.h"

namespace {

using namespace kelv::bench;

constexpr long kEntries = 1000;

void BM_SiteVsExportJson(benchmark::State& state) {
  static const TempFolder folder;
  static const bool written = (write_folder(folder.path(), kEntries), true);
  (void)written;
  const std::string json = folder.file("out.json");
  const std::string site = folder.file("www");
  // The entries run from 1990 to late 1991: the site's year holds about half of them.
  const std::vector<std::string> export_json = {kelvtool_path(), "export", "entries", "--format",
                                                "json", folder.path()};
  const std::vector<std::string> write_site = {kelvtool_path(), "site", "--data", folder.path(),
                                               "--date", "1991-12-31", site};
  Samples site_ms;
  Samples export_ms;
  double peak_mb = 0;
  double export_peak_mb = 0;
  double site_mb = 0;
  double load = 0;
  for (auto _ : state) {
    std::filesystem::remove(json);
    std::filesystem::remove_all(site);
    const ChildRun e = run_child(export_json, "/dev/null", json);
    const ChildRun s = run_child(write_site, "/dev/null", "/dev/null");
    if (!e.ok || !s.ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(s.seconds);
    site_ms.add(s.seconds * 1e3);
    export_ms.add(e.seconds * 1e3);
    peak_mb = std::max(peak_mb, s.peak_mb);
    export_peak_mb = std::max(export_peak_mb, e.peak_mb);
    site_mb = s.written_mb;
    load += load_average();
  }
  state.counters["ms_median"] = site_ms.median();
  state.counters["ms_min"] = site_ms.min();
  state.counters["export_ms_median"] = export_ms.median();
  state.counters["export_ms_min"] = export_ms.min();
  state.counters["vs_export"] = ratio(site_ms.median(), export_ms.median());
  state.counters["peak_mb"] = peak_mb;
  state.counters["export_peak_mb"] = export_peak_mb;
  state.counters["written_mb"] = site_mb;
  state.counters["load"] =
      load / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.SetItemsProcessed(state.iterations() * kUsers * kEntries);
}
BENCHMARK(BM_SiteVsExportJson)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
