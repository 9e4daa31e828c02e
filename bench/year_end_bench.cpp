// Year end over 999 users: the screen's whole run with both steps (the backup, the totals moved,
// the history of other years dropped), in process, from a fresh copy of the folder each time
// (made and flushed outside the timing), next to its floor in the same run: what year end must
// do at the least, that is a copy of every data file into a new folder of backup/, the bytes
// year end changed written once into the same files of a fresh copy (one pwrite per file, from
// its first changed byte to its last, and a cut where it shrank), and one syncfs.
//
// Counters: ms and floor_ms (median, minimum), vs_floor (the medians' ratio) beside goal_vs_floor
// and ms_median beside goal_ms, changed_MB (bytes of the folder that differ afterwards), and the
// load average while the case ran.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "child_process.h"
#include "data/record_file.h"
#include "data/records.h"
#include "maintenance/year_end.h"
#include "ui/printer.h"
#include "ui/scripted_console.h"
#include "ui/toolkit.h"

namespace {

using namespace kelv;
using namespace kelv::bench;

constexpr double kGoalVsFloor = 3;
constexpr double kGoalMs = 500;
// Today in 1991: of the entries, which run from 1990 on, those of 1991 stay.
constexpr const char* kKeys = "050591\ry\ry\ry\ry\r ";

// 999 users with a year of totals each, `entries` history entries each, and a login with full
// access.
class YearEndCase {
 public:
  explicit YearEndCase(long entries) {
    std::filesystem::create_directory(folder_template());
    write_folder(folder_template(), entries);
    data::RecordFile master = data::open_master_file(folder_template());
    for (int u = 1; u <= kUsers; ++u) {
      data::MasterRecord m = data::read_master(master, u);
      for (int month = 0; month < data::kMonths; ++month) {
        m.points[month] = values::Real6::from_double(3.5 * (month + 1) + u % 7);
        m.fitness_level[month] = static_cast<std::int16_t>(1 + (u + month) % 5);
      }
      data::write_master(master, u, m);
    }
    data::RecordFile pw = data::RecordFile::create(
        data::path_in(folder_template(), data::kPasswordFile), data::PasswordRecord::kSize);
    data::PasswordRecord login;
    login.require_passwords = values::LStr<1>::from("N");
    std::vector<std::uint8_t> zero(data::PasswordRecord::kSize, 0);
    pw.write(0, zero.data());
    data::write_password_record(pw, login);
  }

  std::string folder_template() const { return data_.file("template"); }
  std::string folder() const { return data_.file("run"); }
  std::string file(const std::string& name) const { return data_.file(name); }

  static const YearEndCase& get(long entries) {
    static std::map<long, std::unique_ptr<YearEndCase>> cases;
    auto& c = cases[entries];
    if (!c) c = std::make_unique<YearEndCase>(entries);
    return *c;
  }

 private:
  TempFolder data_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What year end changed in one file: the bytes from its first changed byte to its last (or its
// new end), and the size it ends with.
struct Changed {
  std::string name;
  off_t at = 0;
  std::string bytes;
  off_t size = 0;
};

std::vector<Changed> changed_files(const std::string& before, const std::string& after) {
  std::vector<Changed> out;
  for (const auto& e : std::filesystem::directory_iterator(after)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    const std::string a = read_file(e.path().string());
    const std::string b = read_file(before + "/" + name);
    if (a == b) continue;
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t first = 0;
    while (first < common && a[first] == b[first]) ++first;
    std::size_t last = a.size();
    if (a.size() <= b.size()) {
      while (last > first && a[last - 1] == b[last - 1]) --last;
    }
    out.push_back({name, static_cast<off_t>(first), a.substr(first, last - first),
                   static_cast<off_t>(a.size())});
  }
  return out;
}

// The floor of one run in `dir`: the backup's copy, the changed bytes, one flush.
bool write_floor(const std::string& dir, const std::vector<Changed>& changed) {
  const std::string backup = dir + "/backup";
  if (::mkdir(backup.c_str(), 0700) != 0) return false;
  const std::string snapshot = backup + "/floor";
  if (::mkdir(snapshot.c_str(), 0700) != 0) return false;
  std::vector<char> buffer(64 * 1024);
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    const int in = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
    const int out =
        ::open((snapshot + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) return false;
    for (off_t at = 0;;) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0) return false;
      if (n == 0) break;
      if (!write_all_at(out, buffer.data(), static_cast<std::size_t>(n), at)) return false;
      at += n;
    }
    ::close(in);
    ::close(out);
  }
  for (const Changed& c : changed) {
    const int fd = ::open((dir + "/" + c.name).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !write_all_at(fd, c.bytes.data(), c.bytes.size(), c.at)) return false;
    if (::ftruncate(fd, c.size) != 0) return false;
    ::close(fd);
  }
  const int any = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = any >= 0 && ::syncfs(any) == 0;
  if (any >= 0) ::close(any);
  return ok;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The screen's run in `dir`, as the person at the keyboard makes it.
double run_year_end(const std::string& dir) {
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  ui::ScriptedConsole console(ui::script(kKeys));
  ui::MemoryPrinter printer;
  ui::install(console, printer);
  const auto start = std::chrono::steady_clock::now();
  maintenance::run_year_end();
  const double s = seconds_since(start);
  std::filesystem::current_path(back);
  return s;
}

void BM_YearEndVsFloor(benchmark::State& state) {
  const YearEndCase& c = YearEndCase::get(state.range(0));
  Samples ms;
  Samples floor_ms;
  std::vector<Changed> changed;
  double changed_total = 0;
  double load = 0;
  for (auto _ : state) {
    copy_folder(c.folder_template(), c.folder());
    // The copy's dirty pages are flushed here, outside the timing.
    ::sync();
    const double s = run_year_end(c.folder());
    if (changed.empty()) {
      changed = changed_files(c.folder_template(), c.folder());
      changed_total = changed_mb(c.folder_template(), c.folder());
    }
    copy_folder(c.folder_template(), c.file("floor"));
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    if (!write_floor(c.file("floor"), changed)) {
      state.SkipWithError("the floor could not be written");
      break;
    }
    floor_ms.add(seconds_since(start) * 1e3);
    ms.add(s * 1e3);
    state.SetIterationTime(s);
    load = std::max(load, load_average());
  }
  state.counters["ms_median"] = ms.median();
  state.counters["ms_min"] = ms.min();
  state.counters["floor_ms_median"] = floor_ms.median();
  state.counters["floor_ms_min"] = floor_ms.min();
  state.counters["vs_floor"] = ratio(ms.median(), floor_ms.median());
  state.counters["goal_vs_floor"] = kGoalVsFloor;
  state.counters["goal_ms"] = kGoalMs;
  state.counters["changed_MB"] = changed_total;
  state.counters["load"] = load;
}
// Entries per user: none (the totals only), a year's worth, and two years' (1990 and most of
// 1991, about 41 MB in all).
BENCHMARK(BM_YearEndVsFloor)
    ->ArgName("entries")
    ->Arg(0)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
