// Importing 50,000 rows for 100 users into fresh files, in dates out of order so that most
// rows land before entries already placed. Grouped per user this is a read and a rewrite of
// each file; a regression to reopening files or shifting records per row shows here.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "tools/kelvtool.h"

namespace {

using namespace kelv::data;
namespace values = kelv::values;

constexpr int kUsers = 100;
constexpr int kRows = 50000;

class ImportFolder {
 public:
  ImportFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelv-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::ofstream csv(path_ + "/rows.csv", std::ios::binary);
    csv << "user_id,date,code,time,amount,elevation\r\n";
    for (int i = 0; i < kRows; ++i) {
      const int day = 28 - (i * 7) % 28;
      const int month = 12 - (i / kUsers) % 12;
      csv << 1 + i % kUsers << ",1991-" << (month < 10 ? "0" : "") << month << "-"
          << (day < 10 ? "0" : "") << day << "," << 1 + i % 2 << "," << 20 + i % 40 << ","
          << 1 + i % 9 << ".5,\r\n";
    }
  }
  ~ImportFolder() { std::filesystem::remove_all(path_); }

  // kelvmast.dat with every user and their history files holding only the header.
  void reset() const {
    RecordFile master = RecordFile::create(path_in(path_, kMasterFile), MasterRecord::kSize);
    for (int u = 1; u <= kUsers; ++u) {
      MasterRecord m = new_master_record(u);
      m.sex = values::LStr<1>::from(u % 2 ? "M" : "F");
      m.weight = static_cast<std::int16_t>(120 + u);
      write_master(master, u, m);
      rewrite_history(u, std::vector<HistoryRecord>{history_header()}, path_);
    }
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_Import(benchmark::State& state) {
  static const ImportFolder folder;
  const std::vector<std::string> args = {"import", folder.path() + "/rows.csv", folder.path()};
  for (auto _ : state) {
    state.PauseTiming();
    folder.reset();
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    kelv::tools::ToolIo io{in, out, err, false};
    state.ResumeTiming();
    if (kelv::tools::run_kelvtool(args, io) != kelv::tools::kExitOk) {
      state.SkipWithError(err.str().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);

}  // namespace
