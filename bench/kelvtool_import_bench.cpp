// `kelvtool import` run as a program next to its peers, each run from a fresh copy of the same
// folder and database (made and flushed outside the timing), pairs interleaved, at least 5 runs:
//
// - sqlite3 importing the same CSV into a table indexed on (user_id, date), in one transaction
//   at synchronous=FULL;
// - the limit: the bytes of the folder that the import changes, written by dd with one write
//   and one fsync into a file of the same folder (on the same disk, in the same run);
// - the floor: the bytes the import changed, written into the same files of a fresh copy of
//   the folder (one pwrite per run of changed bytes, runs less than a page apart joined) and
//   made durable the cheapest ways there are: one syncfs, or an fsync of each file. A third
//   form first writes and flushes a journal of the import's own size, as the import must, and
//   erases it at the end (its size comes from an strace of one import; without strace that
//   form is left out). Each runs in a forked process, timed like the programs but without
//   an exec. When the floor itself is slower than sqlite3, no import that keeps one history
//   file per user can be as fast;
// - for the restore (`import --as-stored` of an export of 1,000,000 entries), the entries
//   import of the same rows.
//
// Counters: ms (median, minimum) for kelvtool and each peer, vs_* the medians' ratios, peak_MB
// (largest resident set), written_MB (bytes handed to write calls) and disk_MB (bytes sent
// towards the disk, /proc/PID/io write_bytes), changed_MB (bytes of the folder that differ
// afterwards), and the load average while the case ran.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench_data.h"
#include "child_process.h"

namespace {

using namespace kelv::bench;

// The starting folder and database for `rows` import rows onto `existing` entries per user.
class ImportCase {
 public:
  ImportCase(long rows, long existing, Placement p) {
    std::filesystem::create_directory(folder_template());
    write_folder(folder_template(), existing, p);
    write_import_csv(csv(), rows);
    if (existing > 0) write_existing_csv(data_.file("existing.csv"), existing, p);
    create_sqlite_db(db_template(), data_.path(), existing > 0 ? data_.file("existing.csv") : "");
    script_ = write_sqlite_import_script(data_.path(), csv());
  }

  std::string folder_template() const { return data_.file("template"); }
  std::string db_template() const { return data_.file("template.db"); }
  std::string csv() const { return data_.file("rows.csv"); }
  std::string folder() const { return data_.file("run"); }
  std::string db() const { return data_.file("run.db"); }
  std::string file(const std::string& name) const { return data_.file(name); }
  const std::string& script() const { return script_; }

  static const ImportCase& get(long rows, long existing, Placement p) {
    static std::map<std::tuple<long, long, Placement>, std::unique_ptr<ImportCase>> cases;
    auto& c = cases[{rows, existing, p}];
    if (!c) c = std::make_unique<ImportCase>(rows, existing, p);
    return *c;
  }

 private:
  TempFolder data_;
  std::string script_;
};

struct Program {
  Samples ms;
  double peak_mb = 0;
  double written_mb = 0;
  double disk_mb = 0;
  void add(const ChildRun& r) {
    ms.add(r.seconds * 1e3);
    peak_mb = std::max(peak_mb, r.peak_mb);
    written_mb += r.written_mb;
    disk_mb += r.disk_mb;
  }
};

void counters(benchmark::State& state, const std::string& name, const Program& p, double n) {
  const std::string prefix = name.empty() ? "" : name + "_";
  state.counters[prefix + "ms_median"] = p.ms.median();
  state.counters[prefix + "ms_min"] = p.ms.min();
  state.counters[prefix + "peak_MB"] = p.peak_mb;
  state.counters[prefix + "written_MB"] = p.written_mb / n;
  state.counters[prefix + "disk_MB"] = p.disk_mb / n;
}

// The limit: `bytes` written with one write and one fsync into a new file of `dir`.
ChildRun write_limit(const std::string& dir, double mb) {
  const long bytes = std::max(1L, static_cast<long>(mb * 1e6));
  const std::string out = dir + "/limit.dat";
  const ChildRun r = run_child({"dd", "if=/dev/zero", "of=" + out, "bs=" + std::to_string(bytes),
                                "count=1", "conv=fsync", "status=none"},
                               "/dev/null", "/dev/null");
  std::filesystem::remove(out);
  return r;
}

// ---- the floor --------------------------------------------------------------------------------

// What a change wrote into one file: runs of changed bytes with their new contents (growth is
// one more run), runs less than a page apart joined, as one write would cover them.
struct ChangedFile {
  std::string name;
  bool created = false;
  std::vector<std::pair<off_t, std::string>> runs;
};

std::vector<ChangedFile> changed_files(const std::string& before, const std::string& after) {
  namespace fs = std::filesystem;
  constexpr std::size_t kPage = 4096;
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::vector<ChangedFile> files;
  for (const fs::directory_entry& e : fs::directory_iterator(after)) {
    if (!e.is_regular_file()) continue;
    const fs::path old = fs::path(before) / e.path().filename();
    ChangedFile f{e.path().filename().string(), !fs::exists(old), {}};
    const std::string b = f.created ? std::string() : read(old);
    const std::string a = read(e.path());
    std::size_t i = 0;
    while (i < a.size()) {
      if (i < b.size() && a[i] == b[i]) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;  // past the run, through equal gaps shorter than a page
      for (std::size_t j = end; j < a.size() && j < end + kPage; ++j) {
        if (j >= b.size() || a[j] != b[j]) end = j + 1;
      }
      f.runs.emplace_back(static_cast<off_t>(i), a.substr(i, end - i));
      i = end;
    }
    if (!f.runs.empty()) files.push_back(std::move(f));
  }
  return files;
}

// The journal of one run of `argv`: its bytes and write calls, from an strace of the run. Nothing
// when strace cannot run.
struct JournalWrites {
  long bytes = 0;
  long calls = 0;
};

JournalWrites journal_writes(const std::vector<std::string>& argv, const std::string& trace) {
  std::vector<std::string> traced = {
      "strace", "-f", "-qq", "-e", "trace=openat,pwrite64,write,close", "-o", trace};
  traced.insert(traced.end(), argv.begin(), argv.end());
  JournalWrites j;
  if (!run_child(traced, "/dev/null", "/dev/null").ok) return j;
  std::ifstream in(trace);
  std::string line;
  long journal_fd = -1;
  const auto result = [](const std::string& l) {
    const std::size_t at = l.rfind(") = ");
    return at == std::string::npos ? -1L : std::atol(l.c_str() + at + 4);
  };
  const auto first_argument = [](const std::string& l, std::size_t call) {
    return std::atol(l.c_str() + l.find('(', call) + 1);
  };
  while (std::getline(in, line)) {
    const auto call = [&](const char* name) { return line.find(name); };
    if (call("openat(") != std::string::npos) {
      if (line.find("/kelv.jnl\"") != std::string::npos &&
          line.find("O_CREAT") != std::string::npos) {
        journal_fd = result(line);
      }
      continue;
    }
    std::size_t at = call("pwrite64(");
    if (at == std::string::npos) at = call(" write(");
    if (at != std::string::npos) {
      if (journal_fd >= 0 && first_argument(line, at) == journal_fd) {
        j.bytes += std::max(0L, result(line));
        ++j.calls;
      }
    } else if ((at = call("close(")) != std::string::npos &&
               first_argument(line, at) == journal_fd) {
      journal_fd = -1;
    }
  }
  std::filesystem::remove(trace);
  return j;
}

enum class Durable { syncfs, fsync_each, journal_and_syncfs };

// `body` in a forked process, timed from the fork to its end as run_child times a program.
ChildRun run_forked(const std::function<bool()>& body) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) ::_exit(body() ? 0 : 1);
  return wait_child(pid, start);
}

bool sync_dir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// The floor: `files` written into `dir` and made durable the `how` way.
bool write_floor(const std::string& dir, const std::vector<ChangedFile>& files, Durable how,
                 const JournalWrites& journal) {
  const std::string journal_path = dir + "/floor.jnl";
  if (how == Durable::journal_and_syncfs) {
    const int fd = ::open(journal_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string bytes(static_cast<std::size_t>(journal.bytes), '\x5a');
    const std::size_t per_call =
        bytes.size() / static_cast<std::size_t>(std::max(1L, journal.calls));
    for (std::size_t at = 0; at < bytes.size(); at += per_call) {
      const std::size_t n = std::min(per_call, bytes.size() - at);
      if (!write_all_at(fd, bytes.data() + at, n, static_cast<off_t>(at))) return false;
    }
    if (::fsync(fd) != 0 || !sync_dir(dir)) return false;
    ::close(fd);
  }
  bool created = false;
  int last = -1;
  for (const ChangedFile& f : files) {
    const std::string path = dir + "/" + f.name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (f.created ? O_CREAT : 0), 0600);
    if (fd < 0) return false;
    created = created || f.created;
    for (const auto& [at, bytes] : f.runs) {
      if (!write_all_at(fd, bytes.data(), bytes.size(), at)) return false;
    }
    if (how == Durable::fsync_each) {
      if (::fsync(fd) != 0) return false;
      ::close(fd);
    } else {
      if (last >= 0) ::close(last);
      last = fd;
    }
  }
  if (how == Durable::fsync_each) return !created || sync_dir(dir);
  const int any = last >= 0 ? last : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (any < 0 || ::syncfs(any) != 0) return false;
  ::close(any);
  if (how == Durable::journal_and_syncfs) {
    return ::unlink(journal_path.c_str()) == 0 && sync_dir(dir);
  }
  return !created || sync_dir(dir);
}

void BM_ImportVsSqlite3(benchmark::State& state) {
  const long rows = state.range(0);
  const long existing = state.range(1);
  const Placement placement = state.range(2) ? Placement::among : Placement::after;
  const ImportCase& c = ImportCase::get(rows, existing, placement);
  const std::vector<std::string> kelvtool = {kelvtool_path(), "import", c.csv(), c.folder()};
  const std::vector<std::string> sqlite3 = {"sqlite3", "-bail", c.db()};
  Program k_sum;
  Program s_sum;
  Program limit;
  Program floors[3];
  constexpr Durable kFloors[] = {Durable::syncfs, Durable::fsync_each, Durable::journal_and_syncfs};
  std::vector<ChangedFile> changed_bytes;
  JournalWrites journal;
  double changed = 0;
  double load = 0;
  for (auto _ : state) {
    copy_folder(c.folder_template(), c.folder());
    std::filesystem::copy_file(c.db_template(), c.db(),
                               std::filesystem::copy_options::overwrite_existing);
    // The copies' dirty pages are flushed here, outside the timing: left in the page cache,
    // the first program's flush would pay for them and the second would run on a clean cache.
    ::sync();
    const ChildRun k = run_child(kelvtool, "/dev/null", "/dev/null");
    const ChildRun s = run_child(sqlite3, c.script(), "/dev/null");
    changed = changed_mb(c.folder_template(), c.folder());
    if (changed_bytes.empty()) {
      changed_bytes = changed_files(c.folder_template(), c.folder());
      copy_folder(c.folder_template(), c.file("traced"));
      journal = journal_writes({kelvtool_path(), "import", c.csv(), c.file("traced")},
                               c.file("import.strace"));
      std::filesystem::remove_all(c.file("traced"));
    }
    ::sync();
    const ChildRun l = write_limit(c.folder(), changed);
    bool floors_ok = true;
    for (std::size_t i = 0; i < std::size(kFloors); ++i) {
      if (kFloors[i] == Durable::journal_and_syncfs && journal.calls == 0) continue;
      copy_folder(c.folder_template(), c.file("floor"));
      ::sync();
      const ChildRun f = run_forked(
          [&] { return write_floor(c.file("floor"), changed_bytes, kFloors[i], journal); });
      floors_ok = floors_ok && f.ok;
      floors[i].add(f);
    }
    if (!k.ok || !s.ok || !l.ok || !floors_ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(k.seconds);
    k_sum.add(k);
    s_sum.add(s);
    limit.add(l);
    load += load_average();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  counters(state, "", k_sum, n);
  counters(state, "sqlite3", s_sum, n);
  state.counters["limit_ms_median"] = limit.ms.median();
  state.counters["limit_ms_min"] = limit.ms.min();
  state.counters["vs_sqlite3"] = ratio(k_sum.ms.median(), s_sum.ms.median());
  state.counters["vs_limit"] = ratio(k_sum.ms.median(), limit.ms.median());
  const char* floor_names[] = {"floor_syncfs", "floor_fsync", "floor_journal"};
  for (std::size_t i = 0; i < std::size(kFloors); ++i) {
    if (floors[i].ms.median() == 0) continue;
    state.counters[std::string(floor_names[i]) + "_ms_median"] = floors[i].ms.median();
    state.counters[std::string(floor_names[i]) + "_ms_min"] = floors[i].ms.min();
  }
  const double floor = std::min(floors[0].ms.median(), floors[1].ms.median());
  state.counters["floor_vs_sqlite3"] = ratio(floor, s_sum.ms.median());
  state.counters["vs_floor"] = ratio(k_sum.ms.median(), floor);
  if (floors[2].ms.median() > 0) {
    state.counters["vs_floor_journal"] = ratio(k_sum.ms.median(), floors[2].ms.median());
  }
  long runs = 0;
  for (const ChangedFile& f : changed_bytes) runs += static_cast<long>(f.runs.size());
  state.counters["floor_files"] = static_cast<double>(changed_bytes.size());
  state.counters["floor_writes"] = static_cast<double>(runs);
  state.counters["journal_MB"] = static_cast<double>(journal.bytes) / 1e6;
  state.counters["changed_MB"] = changed;
  state.counters["load"] = load / n;
  state.SetItemsProcessed(state.iterations() * rows);
}
// rows, existing entries per user, rows among them (1) or after them (0)
BENCHMARK(BM_ImportVsSqlite3)
    ->ArgNames({"rows", "existing", "among"})
    ->Args({1000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({100000, 0, 0})
    ->Args({10000, 1000, 0})
    ->Args({10000, 1000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportVsSqlite3)
    ->ArgNames({"rows", "existing", "among"})
    ->Args({1000000, 0, 0})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What every command pays before its own work: `kelvtool --version` next to `sqlite3 -version`,
// pairs interleaved (the loading of shared libraries is most of it).
void BM_ProcessStart(benchmark::State& state) {
  const std::vector<std::string> kelvtool = {kelvtool_path(), "--version"};
  const std::vector<std::string> sqlite3 = {"sqlite3", "-version"};
  Program k_sum;
  Program s_sum;
  double load = 0;
  for (auto _ : state) {
    const ChildRun k = run_child(kelvtool, "/dev/null", "/dev/null");
    const ChildRun s = run_child(sqlite3, "/dev/null", "/dev/null");
    if (!k.ok || !s.ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(k.seconds);
    k_sum.add(k);
    s_sum.add(s);
    load += load_average();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["ms_median"] = k_sum.ms.median();
  state.counters["ms_min"] = k_sum.ms.min();
  state.counters["sqlite3_ms_median"] = s_sum.ms.median();
  state.counters["sqlite3_ms_min"] = s_sum.ms.min();
  state.counters["vs_sqlite3"] = ratio(k_sum.ms.median(), s_sum.ms.median());
  state.counters["load"] = load / n;
}
BENCHMARK(BM_ProcessStart)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);

// The restore of an export of 1,000,000 entries (999 users, fresh history files) next to the
// entries import of the same rows into the same folder; range(0): 0 CSV, 1 JSON.
void BM_RestoreVsEntriesImport(benchmark::State& state) {
  const bool json = state.range(0) != 0;
  const ImportCase& c = ImportCase::get(1000000, 0, Placement::after);
  const std::string exported = c.file(json ? "export.json" : "export.csv");
  if (!std::filesystem::exists(exported)) {
    copy_folder(c.folder_template(), c.folder());
    const std::vector<std::string> fill = {kelvtool_path(), "import", c.csv(), c.folder()};
    std::vector<std::string> out = {kelvtool_path(), "export", "entries"};
    if (json) out.insert(out.end(), {"--format", "json"});
    out.push_back(c.folder());
    if (!run_child(fill, "/dev/null", "/dev/null").ok ||
        !run_child(out, "/dev/null", exported).ok) {
      state.SkipWithError("the export to restore could not be made");
      return;
    }
  }
  const std::vector<std::string> restore = {kelvtool_path(), "import", exported, "--as-stored",
                                            c.folder()};
  const std::vector<std::string> entries = {kelvtool_path(), "import", c.csv(), c.folder()};
  Program r_sum;
  Program e_sum;
  double load = 0;
  for (auto _ : state) {
    copy_folder(c.folder_template(), c.folder());
    ::sync();
    const ChildRun r = run_child(restore, "/dev/null", "/dev/null");
    copy_folder(c.folder_template(), c.folder());
    ::sync();
    const ChildRun e = run_child(entries, "/dev/null", "/dev/null");
    if (!r.ok || !e.ok) {
      state.SkipWithError("a command failed");
      break;
    }
    state.SetIterationTime(r.seconds);
    r_sum.add(r);
    e_sum.add(e);
    load += load_average();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  counters(state, "", r_sum, n);
  counters(state, "entries", e_sum, n);
  state.counters["vs_entries"] = ratio(r_sum.ms.median(), e_sum.ms.median());
  state.counters["load"] = load / n;
}
BENCHMARK(BM_RestoreVsEntriesImport)
    ->ArgNames({"json"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
