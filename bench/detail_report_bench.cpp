// The detail report of a whole year over a full installation: 999 users with 1,000 entries
// each, printed to /dev/null. Compared with cat reading the same data files, the floor for
// anything that reads them; the report's counter x_cat is its time over cat's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "reports/detail_summary_report.h"
#include "scoring/bookkeeping.h"
#include "ui/printer.h"
#include "ui/scripted_console.h"
#include "ui/toolkit.h"

// Handed to posix_spawn so that cat runs with this process's environment; POSIX leaves its
// declaration to the program.
extern char** environ;

namespace {

using namespace kelv;

constexpr int kUsers = 999;
constexpr int kEntries = 1000;

// What one entry is scored from; the constructor of Installation varies the time a little.
struct Kind {
  int code;
  double time, amount, elevation;
};
// Entry k of user u takes element (k + u) % 15, so neighbouring users start at different places in
// the table.
constexpr Kind kKinds[] = {
    {1, 30, 2.25, 0},  {13, 18, 0, 0},   {28, 20, 4.5, 10}, {40, 30, 0, 0},  {3, 25, 800, 0},
    {35, 45.5, 60, 0}, {9, 30, 18.5, 0}, {12, 15, 120, 0},  {16, 60, 3, 0},  {2, 45, 11.05, 0},
    {32, 50, 0, 0},    {1, 41.5, 4, 0},  {22, 40, 6, 0},    {45, 30, 40, 0}, {27, 20, 0, 0},
};

// For 0 to 99; a larger value would give a first character that is no digit.
std::string two_digits(int v) {
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

// Builds the data folder and keeps the paths of its files, so that cat can be given the files the
// report works on. The destructor removes the folder.
class Installation {
 public:
  Installation() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelv-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    data::RecordFile master = data::RecordFile::create(data::path_in(path_, data::kMasterFile),
                                                       data::MasterRecord::kSize);
    // One buffer serves all users. It needs no clearing, as the header and the same 1,000 records
    // are written over it each time.
    std::vector<std::uint8_t> bytes((kEntries + 1) * data::HistoryRecord::kSize);
    for (int u = 1; u <= kUsers; ++u) {
      data::MasterRecord m = data::new_master_record(u);
      m.name = values::LStr<20>::from("USER NUMBER " + std::to_string(u));
      m.sex = values::LStr<1>::from(u % 2 ? "f" : "m");
      m.weight = static_cast<std::int16_t>(120 + u % 80);
      data::encode(data::history_header(), bytes.data());
      // Counts from 1 because record 0 is the header, so k is also the record's place in the file.
      for (int k = 1; k <= kEntries; ++k) {
        // Spread over the year in date order, a few entries a day.
        const int month = 1 + (k - 1) * 12 / kEntries;
        // Days run from 1 to 28, which exist in February too. Entry 84 still falls in month 1;
        // entry 85 gives month 2 and day 2, stored as 910202.
        const int day = 1 + (k % 28);
        const Kind& kind = kKinds[static_cast<std::size_t>((k + u) % std::size(kKinds))];
        data::HistoryRecord e;
        e.date = values::LStr<6>::from("91" + two_digits(month) + two_digits(day));
        e.code = static_cast<std::int16_t>(kind.code);
        // Adds 0 to 1.5 to the time of the kind, so that entries of one kind differ.
        e.time = values::Real6::from_double(kind.time + (k % 7) * 0.25);
        e.amount = values::Real6::from_double(kind.amount);
        e.elevation = values::Real6::from_double(kind.elevation);
        // Scored from the converted Real6 values, the ones the file will hold, and from the weight
        // set in the master record above.
        const scoring::EntryScore s =
            scoring::score_entry(kind.code, e.time, e.amount, e.elevation, m.weight);
        e.points = s.points;
        e.calories = s.calories;
        // The entry has its points and calories by now. The master record takes in all 1,000
        // entries this way, which is why it is written after the loop.
        scoring::add_entry(m, e);
        data::encode(e, bytes.data() + k * data::HistoryRecord::kSize);
      }
      // Entries within a month are not sorted by day here; the report does not care.
      data::RecordFile h = data::RecordFile::create(
          data::path_in(path_, data::history_file_name(u)), data::HistoryRecord::kSize);
      // Header and entries go out in one call, 1,001 records from record 0.
      h.write_run(0, bytes.data(), kEntries + 1);
      data::write_master(master, u, m);
      files_.push_back(data::path_in(path_, data::history_file_name(u)));
    }
    files_.push_back(data::path_in(path_, data::kMasterFile));
  }
  ~Installation() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  const std::vector<std::string>& files() const { return files_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Built at the first call and then shared by both benchmarks, as making 999 files is slow. It is
// destroyed, and its folder with it, when the program ends.
const Installation& installation() {
  static const Installation i;
  return i;
}

// The master file is opened before the clock starts, so that is not in the time. The output goes
// to the printer given to ui::install, which must have been called before.
double print_full_year_seconds() {
  data::RecordFile master =
      data::RecordFile::open(data::path_in(installation().path(), data::kMasterFile),
                             data::MasterRecord::kSize, data::Access::read_only);
  const auto start = std::chrono::steady_clock::now();
  reports::print_report_run(
      {reports::ReportKind::detail, reports::kWholeYear, 1, kUsers, "12/31/91"}, master,
      installation().path());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// /bin/cat over every data file the report reads, its output to /dev/null.
double cat_seconds() {
  // posix_spawn wants pointers to non-const char, hence the array for the name and the casts. The
  // pointers stay valid because the installation keeps its strings.
  std::vector<char*> argv;
  static char cat[] = "cat";
  argv.push_back(cat);
  for (const std::string& f : installation().files()) argv.push_back(const_cast<char*>(f.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened in the child as descriptor 1; this process's own output is left alone.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Starting the process is part of the time, as is waiting for its end.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/cat", &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  // A cat that stopped at an unreadable file would give too short a time and spoil the comparison,
  // so the program ends instead.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return seconds;
}

// With seven runs the element at index 3 is the true middle, and one slow run does not move it.
double median_cat_seconds() {
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) times.push_back(cat_seconds());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The report's bytes go nowhere, as to /dev/null, which the printer stream no longer takes
// (it is no printer).
class DiscardingPrinter : public ui::Printer {
 public:
  bool ready() override { return true; }
  void write(std::string_view) override {}
};

void BM_DetailReportFullYear(benchmark::State& state) {
  installation();
  // Console and printer are installed by reference and live until the function returns, so they
  // outlast the reports printed in the loop.
  ui::ScriptedConsole console;
  DiscardingPrinter printer;
  ui::install(console, printer);
  double total = 0;
  for (auto _ : state) {
    const double seconds = print_full_year_seconds();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.SetItemsProcessed(state.iterations() * kUsers * kEntries);
  // Mean time of the report over the median time of cat: 0.9 s against 0.3 s would show as 3. Cat
  // runs after the loop, outside the measured iterations.
  state.counters["x_cat"] =
      (total / static_cast<double>(state.iterations())) / median_cat_seconds();
}
BENCHMARK(BM_DetailReportFullYear)->UseManualTime()->Unit(benchmark::kMillisecond);

// Gives cat's time a line of its own in the output, to read beside the report's.
void BM_CatOfTheSameFiles(benchmark::State& state) {
  installation();
  for (auto _ : state) state.SetIterationTime(cat_seconds());
}
BENCHMARK(BM_CatOfTheSameFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
