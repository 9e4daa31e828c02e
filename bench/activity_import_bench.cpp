// `kelvtool import activities` run as a program on files made to exhaust it (each must be
// refused within a second and 64 MB) and on a year's folder of ordinary files.
//
// Counters: ms (median, minimum) and peak_MB (largest resident set of the kelvtool process).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "child_process.h"

namespace {

using namespace kelv::bench;

// A gzip file of `head`, `middle` `times` times and `tail`, written in blocks.
void write_gzip(const std::string& path, const std::string& head, const std::string& middle,
                long times, const std::string& tail) {
  // Level 9 packs the repeated filling hardest, so a small file on disk unpacks to many megabytes.
  gzFile g = gzopen(path.c_str(), "wb9");
  if (!g) std::abort();
  gzwrite(g, head.data(), static_cast<unsigned>(head.size()));
  std::string block;
  // Copies gathered here come off `times` before they are written. For 20,000,000 copies of one
  // byte the block holds 1,048,576; the loop below writes it 18 times, the single write after it
  // once more, and the 77,056 left go out one by one.
  while (block.size() < (1u << 20) && times > 0) {
    block += middle;
    --times;
  }
  const long per_block = static_cast<long>(block.size() / std::max<std::size_t>(1, middle.size()));
  for (; times >= per_block; times -= per_block) {
    gzwrite(g, block.data(), static_cast<unsigned>(block.size()));
  }
  gzwrite(g, block.data(), static_cast<unsigned>(block.size()));
  for (; times > 0; --times) gzwrite(g, middle.data(), static_cast<unsigned>(middle.size()));
  gzwrite(g, tail.data(), static_cast<unsigned>(tail.size()));
  gzclose(g);
}

// Bytes 4 to 7 take `data` lowest byte first: 20000006 (0x01312D06) is stored as 06 2D 31 01.
std::string fit_header(std::uint32_t data) {
  std::string h = {12, 0x20, 0x52, 0x08, 0, 0, 0, 0, '.', 'F', 'I', 'T'};
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(data >> (8 * i));
  return h;
}

// A data folder with one user.
class Folder {
 public:
  Folder() {
    {
      // The streams are temporaries closed at the end of their statements, so both files are
      // complete before a child reads them.
      std::ofstream(data_.file("password")) << "secret\n";
      std::ofstream(data_.file("users.csv")) << "name,sex,weight,age\nAl,M,180,40\n";
    }
    // The folder has to exist before users can be imported into it; the one row gives the user
    // that time_import names with --user 1.
    run_child({kelvtool_path(), "init", dir()}, data_.file("password"), "/dev/null");
    run_child({kelvtool_path(), "import", "users", data_.file("users.csv"), dir()}, "/dev/null",
              "/dev/null");
  }
  // A subfolder, so that the input files made with file() lie beside the data folder and not in
  // it.
  std::string dir() const { return data_.file("data"); }
  std::string file(const std::string& name) const { return data_.file(name); }

 private:
  TempFolder data_;
};

// Runs the import of `path` `state`'s iterations; damaged files end it with status 1, so the
// status is not checked here.
void time_import(benchmark::State& state, const Folder& folder, const std::string& path,
                 const std::vector<std::string>& options = {}) {
  Samples ms;
  Samples peak;
  for (auto _ : state) {
    std::vector<std::string> argv = {kelvtool_path(), "import",    "activities", "--user", "1",
                                     "--data",        folder.dir()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path);
    const auto start = std::chrono::steady_clock::now();
    // Forked here and not through run_child, which reports a nonzero status as a failure and
    // leaves standard error open; a refusal is an expected result here.
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    const ChildRun run = wait_child(pid, start);
    // The benchmarks use manual time, so this is the child's wall time from just before the fork
    // to its exit.
    state.SetIterationTime(run.seconds);
    ms.add(run.seconds * 1000);
    peak.add(run.peak_mb);
  }
  state.counters["ms_median"] = ms.median();
  state.counters["ms_min"] = ms.min();
  // The largest peak of the runs, as a single run above the limit already breaks it.
  state.counters["peak_MB"] = peak.max();
}

// `name` serves as the file's name in the folder and as the label of the case.
struct Bomb {
  const char* name;
  std::function<void(const std::string&)> write;
};

const Bomb kBombs[] = {
    {"sessions.fit.gz",
     [](const std::string& p) {
       // The announced size covers these six bytes and the 20,000,000 zeros, not the two closing
       // bytes. The length 6 is passed because the text contains zero bytes, at which a plain C
       // string would end.
       write_gzip(p, fit_header(6 + 20000000) + std::string("\x40\0\0\x12\0\0", 6),
                  std::string(1, '\0'), 20000000, std::string(2, '\0'));
     }},
    {"tracks.gpx.gz",
     [](const std::string& p) { write_gzip(p, "<gpx>", "<trk/>", 10000000, "</gpx>"); }},
    {"attribute.gpx.gz",
     [](const std::string& p) {
       // One attribute value of 100 MB (1,000 times 100,000 characters), with no tag inside it at
       // which a parser could let go of what it holds.
       write_gzip(p, "<gpx creator=\"", std::string(1000, 'x'), 100000, "\"/>");
     }},
    {"points.gpx.gz",
     [](const std::string& p) {
       // 24 bytes a point, so 72 MB of well-formed XML.
       write_gzip(p, "<gpx><trk><trkseg>", "<trkpt lat=\"1\" lon=\"1\"/>", 3000000,
                  "</trkseg></trk></gpx>");
     }},
    {"blanks.gpx.gz",
     [](const std::string& p) { write_gzip(p, "<gpx/>", std::string(1000, ' '), 1000000, ""); }},
};

void BM_ExhaustingFile(benchmark::State& state) {
  const Bomb& bomb = kBombs[state.range(0)];
  state.SetLabel(bomb.name);
  Folder folder;
  bomb.write(folder.file(bomb.name));
  time_import(state, folder, folder.file(bomb.name));
}
// The range follows the size of kBombs, so an entry added to the table is run without a change
// here.
BENCHMARK(BM_ExhaustingFile)
    ->DenseRange(0, static_cast<int>(std::size(kBombs)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_DevZero(benchmark::State& state) {
  Folder folder;
  // The link gives the device a .fit name. Reading /dev/zero never reaches an end, so an import
  // that reads to the end of its input would not return.
  const std::string link = folder.file("zero.fit");
  if (::symlink("/dev/zero", link.c_str()) != 0) std::abort();
  time_import(state, folder, link);
}
BENCHMARK(BM_DevZero)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A year of runs: 840 GPX files of an hour at one point a second, each on its own day.
void BM_YearOfFiles(benchmark::State& state) {
  Folder folder;
  const std::string year = folder.file("year");
  std::filesystem::create_directory(year);
  for (int k = 0; k < 840; ++k) {
    // 37,000 s is 10 h 16 min 40 s, so the hour-long runs do not overlap: file 0 starts at 09:00
    // UTC, file 1 at 19:16:40, and the last 359 days after the first.
    const long start = 1735722000L + k * 37000L;  // from 2025-01-01, ten hours and more apart
    std::ofstream gpx(year + "/" + std::to_string(k) + ".gpx");
    gpx << "<?xml version=\"1.0\"?><gpx><trk><type>running</type><trkseg>";
    // Steps of 5 s give 720 points a file.
    for (int s = 0; s < 3600; s += 5) {
      const time_t t = start + s;
      struct tm u {};
      // UTC, to agree with the Z that ends the time.
      gmtime_r(&t, &u);
      char when[32];
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &u);
      gpx << "<trkpt lat=\"" << 52 + s * 1e-5 << "\" lon=\"4\"><time>" << when << "</time></trkpt>";
    }
    gpx << "</trkseg></trk></gpx>";
  }
  // The directory itself is the path, so one process handles all the files and the time is for the
  // whole year.
  time_import(state, folder, year, {"--dry-run"});
  state.counters["files"] = 840;
}
BENCHMARK(BM_YearOfFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
