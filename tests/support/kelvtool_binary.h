// The kelvtool program of this build run as a process of its own, as a shell line runs it or
// started with its standard files where a test wants them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/change_harness.h"
#include "support/temp_folder.h"

namespace kelv::testing {

inline const std::string kKelvtoolBinary = KELV_BINARY_DIR "/bin/kelvtool";

// The program's path as the first word of a shell line.
inline std::string kelvtool_shell_word() {
  return "'" + kKelvtoolBinary + "'";
}

// A copy of kelvtool that another member can run: the build may lie in a folder only its owner
// may enter (a clone under mktemp -d). The copy stands in a temporary folder, as the data
// folders the member works on do.
inline const std::string& member_kelvtool() {
  static const TempFolder place;
  static const std::string path = [] {
    const std::string copy = place.file("kelvtool");
    std::filesystem::copy_file(kKelvtoolBinary, copy);
    ::chmod(copy.c_str(), 0755);
    ::chmod(place.path().c_str(), 0755);
    return copy;
  }();
  return path;
}

// A sanitizer reserves terabytes of address space for itself: no limit of memory fits it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryLimits = false;
#else
constexpr bool kMemoryLimits = true;
#endif

// Where the program's standard files come from and go, and what it runs as: as `uid` when it
// is given (and the test runs as root), with at most `memory` bytes of data (heap and private
// mappings) when it is given. An output path is created when it does not exist.
struct BinaryIo {
  std::string in = "/dev/null";
  std::string out = "/dev/null";
  std::string err = "/dev/null";
  int uid = -1;
  rlim_t memory = 0;
};

// Starts the program with `args` (as another user, its member copy); the caller waits for it
// (wait_exit). A child that could not set itself up ends with 99, one that could not start the
// program with 98.
inline pid_t start_kelvtool(const std::vector<std::string>& args, const BinaryIo& io) {
  const std::string& program = io.uid >= 0 ? member_kelvtool() : kKelvtoolBinary;
  // Made before the fork: the child of a test with threads calls nothing that allocates.
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const struct rlimit limit = {io.memory, io.memory};
  const pid_t pid = ::fork();
  if (pid == 0) {
    constexpr int kOut = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY;
    const int in = ::open(io.in.c_str(), O_RDONLY | O_NOCTTY);
    const int out = ::open(io.out.c_str(), kOut, 0600);
    const int err = ::open(io.err.c_str(), kOut, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(99);
    }
    if (io.memory > 0 && kMemoryLimits && ::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(99);
    if (io.uid >= 0 &&
        (::setgid(static_cast<gid_t>(io.uid)) != 0 || ::setuid(static_cast<uid_t>(io.uid)) != 0)) {
      ::_exit(99);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(98);
  }
  return pid;
}

struct BinaryRun {
  int code = 0;
  std::string out;
  std::string err;
};

// Runs the program to its end with `input` as standard input; what it wrote.
inline BinaryRun run_kelvtool_binary(const std::vector<std::string>& args,
                                     const std::string& input = "", int uid = -1,
                                     rlim_t memory = 0) {
  TempFolder files;
  write_bytes(files.file("in"), Bytes(input.begin(), input.end()));
  BinaryRun r;
  r.code = wait_exit(
      start_kelvtool(args, {files.file("in"), files.file("out"), files.file("err"), uid, memory}));
  r.out = file_text(files.file("out"));
  r.err = file_text(files.file("err"));
  return r;
}

}  // namespace kelv::testing
