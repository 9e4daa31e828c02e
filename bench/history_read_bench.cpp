// Walking every history file record by record, as the reports do: with the read-ahead buffer
// this costs a few system calls per file. A regression to one call per record shows here.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"

namespace {

using namespace kelv::data;
namespace values = kelv::values;

// Measures history reading at two levels: through files in a temporary folder, and through the
// record codecs on bytes already in memory. The file benchmarks each hold their own static folder,
// so the inserts of one never change the files that the other walks. The codec benchmarks prepare
// their records before the loop and touch no files. Results are summed or passed to the library's
// optimization barriers, so that the compiler cannot drop the work being timed.
constexpr int kUsers = 999;
constexpr int kEntries = 50;

// Owns a temporary folder with one history file per user, each a header at record 0 followed by
// entries 1 to 50, and removes it when destroyed.
class HistoryFolder {
 public:
  HistoryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelv-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    for (int u = 1; u <= kUsers; ++u) {
      RecordFile f = RecordFile::create(path_in(path_, history_file_name(u)), HistoryRecord::kSize);
      write_history(f, 0, history_header());
      for (int k = 1; k <= kEntries; ++k) {
        HistoryRecord e;
        // Adding 10 keeps the day at two digits, 10 to 29, so the date always has six characters:
        // k = 1 gives 910511 and k = 20 gives 910510.
        e.date = values::LStr<6>::from("9105" + std::to_string(10 + k % 20));
        e.code = static_cast<std::int16_t>(1 + k % 49);
        e.points = values::Real6::from_double(k * 0.5);
        write_history(f, k, e);
      }
    }
  }
  ~HistoryFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_ReadAllHistoryFiles(benchmark::State& state) {
  static const HistoryFolder folder;
  for (auto _ : state) {
    double points = 0;
    for (int u = 1; u <= kUsers; ++u) {
      auto f = try_open_history(u, folder.path());
      if (!f) std::abort();
      const long n = f->count();
      // The count includes the header, so a file of 50 entries has n = 51 and the loop reads
      // records 1 to 50.
      for (long k = 1; k < n; ++k) points += read_history(*f, k).points.value();
    }
    benchmark::DoNotOptimize(points);
  }
  state.SetItemsProcessed(state.iterations() * kUsers * kEntries);
}
BENCHMARK(BM_ReadAllHistoryFiles)->Unit(benchmark::kMillisecond);

void BM_InsertEarliestEntry(benchmark::State& state) {
  static const HistoryFolder folder;
  const std::string dir = folder.path();
  for (auto _ : state) {
    // Rewriting and reopening the file of user 1 happen with the timer paused; only making the
    // record and inserting it are timed.
    state.PauseTiming();
    rewrite_history(
        1, [](long k, const HistoryRecord&) { return k <= kEntries; }, dir);
    auto f = try_open_history(1, dir);
    state.ResumeTiming();
    HistoryRecord e;
    e.date = values::LStr<6>::from("910101");
    insert_entry(*f, e);
  }
}
BENCHMARK(BM_InsertEarliestEntry)->Unit(benchmark::kMicrosecond);

// The codecs alone, on records in memory: what a report pays per record once the bytes are read.
void BM_DecodeHistoryRecords(benchmark::State& state) {
  constexpr int kRecords = 4096;
  // The records lie end to end, record k at k * kSize, so the timed loop walks one block of memory
  // in order.
  std::vector<std::uint8_t> bytes(kRecords * HistoryRecord::kSize);
  for (int k = 0; k < kRecords; ++k) {
    HistoryRecord e;
    e.date = values::LStr<6>::from("9105" + std::to_string(10 + k % 20));
    e.code = static_cast<std::int16_t>(1 + k % 49);
    e.time = values::Real6::from_double(k % 90);
    e.points = values::Real6::from_double(k * 0.5);
    encode(e, bytes.data() + k * HistoryRecord::kSize);
  }
  for (auto _ : state) {
    double points = 0;
    for (int k = 0; k < kRecords; ++k) {
      points += decode_history(bytes.data() + k * HistoryRecord::kSize).points.value();
    }
    // Using the sum keeps the decoding alive; without a use of it the compiler could remove the
    // loop.
    benchmark::DoNotOptimize(points);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DecodeHistoryRecords);

void BM_DecodeAndEncodeMasterRecord(benchmark::State& state) {
  MasterRecord m = new_master_record(7);
  m.name = values::LStr<20>::from("Ann Lee");
  for (int month = 0; month < kMonths; ++month)
    m.points[month] = values::Real6::from_double(month * 1.5);
  std::uint8_t bytes[MasterRecord::kSize];
  encode(m, bytes);
  for (auto _ : state) {
    // Each pass decodes the bytes that the previous pass encoded, so the buffer must be filled
    // once before the loop.
    MasterRecord r = decode_master(bytes);
    // The compiler must assume r is read and may have changed here, so it cannot shortcut the
    // encode that follows from the decode above.
    benchmark::DoNotOptimize(r);
    encode(r, bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndEncodeMasterRecord);

void BM_DecodeMasterRecord(benchmark::State& state) {
  MasterRecord m = new_master_record(7);
  m.name = values::LStr<20>::from("Ann Lee");
  for (int month = 0; month < kMonths; ++month)
    m.points[month] = values::Real6::from_double(month * 1.5);
  std::uint8_t bytes[MasterRecord::kSize];
  // Encoded once, outside the loop, so that only decoding is timed.
  encode(m, bytes);
  for (auto _ : state) {
    MasterRecord r = decode_master(bytes);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_DecodeMasterRecord);

void BM_EncodeMasterRecord(benchmark::State& state) {
  MasterRecord m = new_master_record(7);
  m.name = values::LStr<20>::from("Ann Lee");
  for (int month = 0; month < kMonths; ++month)
    m.points[month] = values::Real6::from_double(month * 1.5);
  std::uint8_t bytes[MasterRecord::kSize];
  for (auto _ : state) {
    encode(m, bytes);
    // Nothing reads the bytes afterwards; the barrier makes the compiler treat the writes as
    // needed in every pass.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EncodeMasterRecord);

}  // namespace
