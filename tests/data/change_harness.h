// What the all-or-nothing tests of the file layer, kelvtool and the screens share: folder states
// to compare, a change run in a child process (with a fault armed at one of its file calls, or
// killed), and the check that the next command finds the folder as before or after it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/file_ops.h"
#include "data/temp_dir.h"
#include "data/transaction.h"

namespace kelv::testing {

using Bytes = std::vector<std::uint8_t>;
// Every file of a folder by name with its bytes, the lock file left out (folder_files).
using Folder = std::map<std::string, Bytes>;

// Bytes and mode of every file but the lock file.
struct FileState {
  Bytes bytes;
  unsigned mode;
  bool operator==(const FileState&) const = default;
};
using FolderModes = std::map<std::string, FileState>;

inline FolderModes folder_state(const std::string& dir) {
  FolderModes f;
  for (const auto& [name, bytes] : folder_files(dir)) {
    struct stat st;
    ::lstat((dir + "/" + name).c_str(), &st);
    f[name] = {bytes, static_cast<unsigned>(st.st_mode & 07777)};
  }
  return f;
}

inline void copy_folder(const std::string& from, const std::string& to) {
  for (const auto& [name, bytes] : folder_files(from)) write_bytes(to + "/" + name, bytes);
}

// Puts `dir` back to `state`, removing whatever else is there.
inline void reset_folder(const std::string& dir, const Folder& state) {
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    if (!state.contains(f.path().filename().string())) std::filesystem::remove_all(f.path());
  }
  for (const auto& [name, bytes] : state) write_bytes(dir + "/" + name, bytes);
}

// The exit status of a child, or 128 + the signal that ended it.
inline int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `body` in a child process, its error lines kept out of the test's output; its exit
// status (0 when the body returns).
template <class Body>
int in_child(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stderr)) std::_Exit(99);
    body();
    std::_Exit(0);
  }
  return wait_exit(pid);
}

// How many calls of the file layer `change` makes, run whole in a child.
inline long file_calls_of(const std::function<void()>& change) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  const int made = in_child([&] {
    data::file_ops::arm(0);
    change();
    const long calls = data::file_ops::calls();
    if (::write(pipe_ends[1], &calls, sizeof calls) != sizeof calls) std::_Exit(98);
  });
  ::close(pipe_ends[1]);  // so that a child that wrote nothing reads as the end
  long calls = -1;
  if (made != 0 || ::read(pipe_ends[0], &calls, sizeof calls) != sizeof calls) calls = -1;
  ::close(pipe_ends[0]);
  return calls;
}

// One change made in the folder `dir` by `change` (which runs in a child, where it may install
// a console and run a screen), from the folder state `before`. The change is made once whole,
// to learn its file calls and the state after it; then, for every call n, the change is failed
// at n (the error stop must report it and leave the folder as before), crashed at n and cut off
// by a power loss at n (the next command's recovery must leave it as before); a power loss just
// after the change must leave it as after. `state` reads the folder as the test compares it
// (default: folder_files).
struct AllOrNothing {
  std::function<void()> change;
  std::string dir = ".";
  std::function<Folder()> state = {};
  int fail_exit = 5;  // the error stop's exit code for EIO

  Folder now() const { return state ? state() : folder_files(dir); }

  // The folder once the next command has recovered it.
  Folder recovered() const {
    data::recover_folder(dir == "." ? std::string() : dir);
    return now();
  }

  // The state after the change.
  Folder expect(const Folder& before) const {
    reset_folder(dir, before);
    const long calls = file_calls_of(change);
    const Folder after = now();
    EXPECT_NE(after, before) << "the change changed nothing";
    EXPECT_GT(calls, 2);
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("file call " + std::to_string(n) + " of " + std::to_string(calls));
      reset_folder(dir, before);
      EXPECT_EQ(in_child([&] {
                  data::file_ops::arm(n, data::file_ops::Fault::fail, 5);
                  change();
                }),
                fail_exit);
      EXPECT_EQ(now(), before) << "failed at the call";
      for (const auto fault : {data::file_ops::Fault::crash, data::file_ops::Fault::power_loss}) {
        reset_folder(dir, before);
        EXPECT_EQ(in_child([&] {
                    data::file_ops::arm(n, fault, 77);
                    change();
                  }),
                  77);
        EXPECT_EQ(recovered(), before)
            << (fault == data::file_ops::Fault::crash ? "crashed" : "power lost") << " at the call";
      }
    }
    reset_folder(dir, before);
    EXPECT_EQ(in_child([&] {
                data::file_ops::arm(0, data::file_ops::Fault::power_loss);
                change();
                data::file_ops::lose_power(0);
              }),
              0);
    EXPECT_EQ(recovered(), after) << "power lost after the change";
    reset_folder(dir, before);
    return after;
  }
};

// A session of `steps` changes (session(k) makes the first k of them and ends) killed with
// SIGKILL at random moments of a whole run: after each kill the next start's recovery must
// find the folder as after some whole number of changes. How often each number was found.
// How many kills a crash test makes: KELV_CRASH_KILLS when set (the full proof is 200 a
// change), else the test's own short count.
inline int crash_kills(int fallback) {
  const char* text = std::getenv("KELV_CRASH_KILLS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

inline std::vector<int> expect_whole_changes_when_killed(const std::function<void(int)>& session,
                                                         int steps, int trials, unsigned seed) {
  const Folder before = folder_files(".");
  std::vector<Folder> states;
  for (int k = 0; k <= steps; ++k) {
    reset_folder(".", before);
    EXPECT_EQ(in_child([&] { session(k); }), 0);
    states.push_back(folder_files("."));
  }
  reset_folder(".", before);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(in_child([&] { session(steps); }), 0);
  const long took = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
  std::mt19937 random(seed);
  std::vector<int> seen(static_cast<std::size_t>(steps) + 1, 0);
  trials = crash_kills(trials);
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("kill " + std::to_string(trial));
    reset_folder(".", before);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!std::freopen("/dev/null", "w", stderr)) std::_Exit(99);
      session(steps);
      std::_Exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (took + 1)));
    ::kill(pid, SIGKILL);
    wait_exit(pid);
    data::recover_folder();
    const auto found = std::find(states.begin(), states.end(), folder_files("."));
    EXPECT_NE(found, states.end()) << "not the state after a whole number of changes";
    if (found != states.end()) ++seen[static_cast<std::size_t>(found - states.begin())];
  }
  reset_folder(".", before);
  return seen;
}

// For the test's output: how many kills left 0, 1, ... changes.
inline void print_kills(const char* what, const std::vector<int>& seen) {
  std::printf("kills left 0..%zu %s:", seen.size() - 1, what);
  for (int n : seen) std::printf(" %d", n);
  std::printf("\n");
}

}  // namespace kelv::testing
