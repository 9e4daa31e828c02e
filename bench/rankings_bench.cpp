// The rankings print run over a summary file of 100,000 records (about 200 MB), against cat
// reading the same bytes in the same run; the goal is within twice the time of cat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"
#include "data/summary_file.h"
#include "reports/rankings_report.h"
#include "ui/printer.h"
#include "ui/scripted_console.h"
#include "ui/toolkit.h"

extern char** environ;

namespace {

using namespace kelv;

constexpr long kRecords = 100000;
// A month number counted from 1, so the record's month arrays are indexed with kMarch - 1, here
// slot 2.
constexpr int kMarch = 3;

// A printer that only counts, so repeated runs do not grow a buffer.
class CountingPrinter : public ui::Printer {
 public:
  bool ready() override { return true; }
  void write(std::string_view bytes) override { written += bytes.size(); }
  // Adds up over all iterations of one rankings call, because the printer is created once before
  // the timed loop.
  std::size_t written = 0;
};

// Owns a temporary folder with one generated summary file. The destructor removes both, so the
// object has to outlive the benchmarks that read the file.
class SummaryFolder {
 public:
  SummaryFolder() {
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelv-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    data::RecordFile f = data::RecordFile::create(data::path_in(path_, data::kSummaryFile),
                                                  data::MasterRecord::kSize);
    constexpr long kBlock = 256;
    std::vector<std::uint8_t> block(kBlock * data::MasterRecord::kSize);
    std::uint32_t seed = 12345;
    for (long first = 0; first < kRecords; first += kBlock) {
      // 100,000 is no multiple of 256: after 390 full blocks (99,840 records) the last run has
      // 160. Only those are encoded and written, not the rest of the block, which still holds
      // older records.
      const long run = std::min(kBlock, kRecords - first);
      for (long k = 0; k < run; ++k) {
        const long u = first + k + 1;
        data::MasterRecord r = data::new_master_record(static_cast<int>(u % 1000));
        r.name = values::LStr<20>::from("MEMBER " + std::to_string(u));
        // Unsigned arithmetic wraps modulo 2^32 and the start value is fixed, so repeated runs of
        // the program build the same points and levels.
        seed = seed * 1664525u + 1013904223u;
        // Points spread like a club's, some without any; miles that grow with the position,
        // the worst order for the insertion.
        const double points = (seed >> 8) % 5 == 0 ? 0 : ((seed >> 8) % 40000) / 100.0;
        r.points[kMarch - 1] = values::Real6::from_double(points);
        r.calories[kMarch - 1] = values::Real6::from_double(points * 11.5);
        r.fitness_level[kMarch - 1] = static_cast<std::int16_t>(1 + (seed >> 20) % 6);
        r.totals(1).real_amount[kMarch - 1] = values::Real6::from_double(u * 0.01);
        data::encode(r, block.data() + static_cast<std::size_t>(k) * data::MasterRecord::kSize);
      }
      f.write_run(first, block.data(), run);
    }
  }
  ~SummaryFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string file() const { return data::path_in(path_, data::kSummaryFile); }

 private:
  std::string path_;
};

// The benchmarks share this one object, built on the first call and destroyed at normal program
// exit, which is when the folder goes away.
const SummaryFolder& folder() {
  static const SummaryFolder f;
  return f;
}

void rankings(benchmark::State& state, int code) {
  ui::ScriptedConsole console;
  CountingPrinter printer;
  ui::install(console, printer);
  for (auto _ : state) {
    // Opening is part of the timed work, as it is for cat. A file that is missing or has another
    // record count aborts, since its time could not be compared.
    auto file = data::try_open_summary_reader(folder().path());
    if (!file || file->count() != kRecords) std::abort();
    reports::print_rankings(*file, code, kMarch, "03/15/91");
  }
  state.SetBytesProcessed(state.iterations() * kRecords * long(data::MasterRecord::kSize));
  // The printer counted the output of all iterations, so the division gives the bytes of one
  // report.
  state.counters["printed_bytes"] = static_cast<double>(printer.written) / state.iterations();
}

void BM_RankingsAerobicPoints(benchmark::State& state) {
  rankings(state, reports::kPointsCode);
}
BENCHMARK(BM_RankingsAerobicPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every record beats all before it: each insertion shifts the whole table.
void BM_RankingsAscendingMiles(benchmark::State& state) {
  // Code 1 goes with the totals(1) amounts filled in above, which rise from 0.01 for the first
  // record to 1000.00 for the last.
  rankings(state, 1);
}
BENCHMARK(BM_RankingsAscendingMiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatSameFile(benchmark::State& state) {
  // Kept outside the loop because argv points into this string's buffer.
  const std::string file = folder().file();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char cat[] = "cat";
    std::vector<char*> argv = {cat, const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    // A cat that was killed or failed to read the file could look fast, so either ending stops the
    // program.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  }
  state.SetBytesProcessed(state.iterations() * kRecords * long(data::MasterRecord::kSize));
}
// The work happens in a child process whose CPU time is not charged to the benchmark thread, so
// real time is the measure that counts.
BENCHMARK(BM_CatSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's real time per iteration (the mean, with repetitions) for the ratio
// printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (mean || (run.run_type == Run::RT_Iteration && run.iterations > 0)) {
        // Keyed by the function name alone, without the suffixes of the full benchmark name, so
        // that main finds BM_CatSameFile. With repetitions the mean is reported after the single
        // runs and overwrites their value.
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  folder();  // the file is made once, before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A filter on the command line can leave cat out; then there is nothing to divide by and no
  // ratio is printed.
  const auto cat = reporter.times.find("BM_CatSameFile");
  if (cat != reporter.times.end() && cat->second > 0) {
    for (const auto& [name, time] : reporter.times) {
      if (name == cat->first) continue;
      std::printf("%-40s %5.2fx the time of cat (goal: within 2x)\n", name.c_str(),
                  time / cat->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
