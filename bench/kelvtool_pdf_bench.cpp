// `kelvtool pdf` of a year's detail printout: the report of 999 users x 1,000 entries printed by
// the program's own report code into a stream of about 90 MB, made into a PDF by kelvtool run
// as a program. ms_per_mb is the goal's figure: at most 21 (a fifth of the 105 ms per MB it took
// before the pages were streamed); peak_mb, the largest resident set, stays under 64 whatever
// the stream's size. KELV_BENCH_KELVTOOL names another kelvtool to time in its place;
// KELV_BENCH_BASELINE names an older one to run beside it, interleaved on the same stream:
// x_faster is how many times its median the measured one's is.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_data.h"
#include "child_process.h"
#include "reports/detail_summary_report.h"
#include "ui/printer.h"
#include "ui/scripted_console.h"
#include "ui/toolkit.h"

namespace {

using namespace kelv;
using namespace kelv::bench;

constexpr long kEntries = 1000;
constexpr double kGoalMsPerMb = 21;
constexpr double kGoalPeakMb = 64;

struct Printout {
  Printout() {
    write_folder(folder.path(), kEntries);
    data::RecordFile master =
        data::RecordFile::open(data::path_in(folder.path(), data::kMasterFile),
                               data::MasterRecord::kSize, data::Access::read_only);
    ui::ScriptedConsole console;
    ui::FilePrinter printer(stream);
    ui::install(console, printer);
    reports::print_report_run(
        {reports::ReportKind::detail, reports::kWholeYear, 1, kUsers, "12/31/91"}, master,
        folder.path());
  }
  TempFolder folder;
  std::string stream = folder.file("kelvprn.txt");
  std::string pdf = folder.file("reports.pdf");
};

void BM_PdfOfAYearsDetail(benchmark::State& state) {
  static const Printout printout;
  const double stream_mb = static_cast<double>(std::filesystem::file_size(printout.stream)) / 1e6;
  const char* baseline = std::getenv("KELV_BENCH_BASELINE");
  auto pdf_run = [&](const std::string& kelvtool) {
    std::filesystem::remove(printout.pdf);
    return run_child({kelvtool, "pdf", "-q", printout.stream, printout.pdf}, "/dev/null",
                     "/dev/null");
  };
  Samples ms;
  Samples peak;
  Samples baseline_ms;
  Samples baseline_peak;
  double load = 0;
  for (auto _ : state) {
    if (baseline != nullptr) {
      const ChildRun before = pdf_run(baseline);
      baseline_ms.add(before.seconds * 1e3);
      baseline_peak.add(before.peak_mb);
    }
    const ChildRun run = pdf_run(kelvtool_path());
    if (!run.ok) {
      state.SkipWithError("kelvtool pdf failed");
      break;
    }
    state.SetIterationTime(run.seconds);
    ms.add(run.seconds * 1e3);
    peak.add(run.peak_mb);
    load += load_average();
  }
  state.counters["stream_mb"] = stream_mb;
  state.counters["ms_median"] = ms.median();
  state.counters["ms_min"] = ms.min();
  state.counters["ms_per_mb"] = ratio(ms.median(), stream_mb);
  state.counters["goal_ms_per_mb"] = kGoalMsPerMb;
  state.counters["peak_mb"] = peak.max();
  state.counters["goal_peak_mb"] = kGoalPeakMb;
  if (baseline != nullptr) {
    state.counters["baseline_ms_median"] = baseline_ms.median();
    state.counters["baseline_peak_mb"] = baseline_peak.max();
    state.counters["x_faster"] = ratio(baseline_ms.median(), ms.median());
    state.counters["goal_x_faster"] = 5;
  }
  state.counters["load"] =
      load / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_PdfOfAYearsDetail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
