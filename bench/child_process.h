// Running a program as a benchmark measures it: wall time, peak memory and bytes written, taken
// from the child alone (wait4 and /proc/PID/io), never from the benchmark's own process.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kelv::bench {

struct ChildRun {
  double seconds = 0;
  double peak_mb = 0;     // largest resident set
  double written_mb = 0;  // bytes handed to write calls (/proc/PID/io wchar)
  double disk_mb = 0;     // bytes sent towards the disk (/proc/PID/io write_bytes)
  bool ok = false;        // exited with status 0
};

// What a case measured over its runs; the median and the minimum are printed.
class Samples {
 public:
  void add(double v) { values_.push_back(v); }
  double median() const {
    if (values_.empty()) return 0;
    std::vector<double> v = values_;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double min() const {
    return values_.empty() ? 0 : *std::min_element(values_.begin(), values_.end());
  }
  double max() const {
    return values_.empty() ? 0 : *std::max_element(values_.begin(), values_.end());
  }

 private:
  std::vector<double> values_;
};

inline double ratio(double a, double b) {
  return b > 0 ? a / b : 0;
}

// The load of the machine while a case ran (the 1-minute average), for the report.
inline double load_average() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// The folder of this benchmark binary: kelvtool is built next to it.
inline std::string bin_dir() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) std::abort();
  std::string p(path.data(), static_cast<std::size_t>(n));
  return p.substr(0, p.rfind('/'));
}

// KELV_BENCH_KELVTOOL names another kelvtool, to measure an older build against the same table.
inline std::string kelvtool_path() {
  const char* other = std::getenv("KELV_BENCH_KELVTOOL");
  return other != nullptr ? other : bin_dir() + "/kelvtool";
}

// A counter of /proc/PID/io ("self" for this process) in MB.
inline double io_mb(const std::string& pid, const std::string& counter) {
  std::ifstream io("/proc/" + pid + "/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == counter + ":") return value / 1e6;
  }
  return 0;
}

// Waits for child `pid`, started at `start`, and takes its time, its write counters and its
// peak memory. It waits without reaping first, so that /proc still holds the child's counts.
inline ChildRun wait_child(pid_t pid, std::chrono::steady_clock::time_point start) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  ChildRun run;
  run.written_mb = io_mb(std::to_string(pid), "wchar");
  run.disk_mb = io_mb(std::to_string(pid), "write_bytes");
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// argv[0] is looked up on PATH. Standard input and output come from and go to the named files
// ("/dev/null" for none); standard error is kept so that a failure shows.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::string& in_path,
                          const std::string& out_path) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ChildRun run = wait_child(pid, start);
  if (!run.ok) std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
  return run;
}

}  // namespace kelv::bench
