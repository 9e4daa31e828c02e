// `kelvtool export users` on a folder where a member planted a journal built to exhaust the
// program: 200,000 file records, a range claiming 3 GB of a 41-byte file in a 3 GB sparse
// journal, and a journal of 500,000 saved ranges of one byte (under the limit: played). Each
// is judged (and refused, or played back) before the export: ms_median and peak_mb, the goal
// under 1000 ms and 64 MB each.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.h"
#include "child_process.h"

namespace {

using namespace kelv::bench;
using Bytes = std::vector<std::uint8_t>;

void le(Bytes& b, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One record of the journal's layout: type, length, payload, CRC-32 (zlib's is the same).
void add(Bytes& j, char type, const Bytes& payload) {
  const std::size_t start = j.size();
  j.push_back(static_cast<std::uint8_t>(type));
  le(j, payload.size(), 4);
  j.insert(j.end(), payload.begin(), payload.end());
  le(j, ::crc32(0, j.data() + start, static_cast<uInt>(j.size() - start)), 4);
}

Bytes file_record(std::uint32_t id, std::uint64_t size, const std::string& name) {
  Bytes p;
  le(p, id, 4);
  p.push_back(0);
  le(p, size, 8);
  le(p, 0600, 4);
  le(p, 0, 8);  // uid, gid
  p.insert(p.end(), name.begin(), name.end());
  return p;
}

void write_file(const std::string& path, const Bytes& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) std::abort();
}

// range(0): 0 the file records, 1 the sparse journal, 2 the many ranges.
void BM_PlantedJournal(benchmark::State& state) {
  const TempFolder folder;
  write_folder(folder.path(), 1);
  const std::string journal = folder.file("kelv.jnl");
  auto plant = [&] {
    Bytes j;
    add(j, 'H', Bytes{'K', 'E', 'L', 'V', 'J', 'N', 'L', '1'});
    if (state.range(0) == 0) {
      for (std::uint32_t i = 0; i < 200000; ++i) add(j, 'F', file_record(i, 0, "x" + std::to_string(i)));
      write_file(journal, j);
    } else if (state.range(0) == 1) {
      add(j, 'F', file_record(0, 41, "hist001.dat"));
      constexpr std::uint64_t kClaimed = 3'000'000'000;
      j.push_back('R');
      le(j, kClaimed, 4);
      le(j, 0, 12);
      write_file(journal, j);
      if (::truncate(journal.c_str(), static_cast<off_t>(j.size() + kClaimed - 12 + 4)) != 0) {
        std::abort();
      }
    } else {
      constexpr std::uint32_t kRanges = 500000;
      add(j, 'F', file_record(0, kRanges, "hist001.dat"));
      for (std::uint32_t at = 0; at < kRanges; ++at) {
        Bytes r;
        le(r, 0, 4);
        le(r, at, 8);
        r.push_back(0);
        add(j, 'R', r);
      }
      write_file(journal, j);
    }
  };
  const std::vector<std::string> command = {kelvtool_path(), "export", "users", folder.path()};
  Samples ms;
  Samples peak;
  for (auto _ : state) {
    plant();  // afresh each time: the many ranges are played back, the others stay refused
    const ChildRun r = run_child(command, "/dev/null", "/dev/null");
    state.SetIterationTime(r.seconds);
    ms.add(r.seconds * 1e3);
    peak.add(r.peak_mb);
    ::unlink(journal.c_str());
  }
  state.counters["ms_median"] = ms.median();
  state.counters["peak_mb"] = peak.max();
}
BENCHMARK(BM_PlantedJournal)
    ->ArgNames({"bomb"})
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
