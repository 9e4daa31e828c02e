// What the all-or-nothing tests of the file layer, kelvtool and the screens share: folder states
// to compare, a change run in a child process (with a fault armed at one of its file calls, or
// killed), and the check that the next command finds the folder as before or after it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/file_ops.h"
#include "data/transaction.h"
#include "support/fault_model.h"
#include "support/temp_folder.h"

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

// Starts `body` in a child process, its error lines kept out of the test's output; it ends
// with 0 when the body returns.
template <class Body>
pid_t fork_child(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stderr)) std::_Exit(99);
    body();
    std::_Exit(0);
  }
  return pid;
}

// Runs `body` in a child process as fork_child does; its exit status.
template <class Body>
int in_child(Body body) {
  return wait_exit(fork_child(body));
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
// (default: folder_files). A change committed by its journal (`by_journal`) is made from the
// call that flushes its commit on: a fault at that call or later must leave the folder as after
// once the next command has recovered it, and the last calls must lie past that point.
struct AllOrNothing {
  std::function<void()> change;
  std::string dir = ".";
  std::function<Folder()> state = {};
  int fail_exit = 5;  // the error stop's exit code for EIO
  bool by_journal = false;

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
    // By its journal: before or after, and for each kind of fault after from some call on.
    std::map<int, bool> made;
    const auto expect_state = [&](const Folder& found, int fault, const char* what) {
      if (by_journal && !made[fault] && found == after) made[fault] = true;
      EXPECT_EQ(found, made[fault] ? after : before) << what;
    };
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("file call " + std::to_string(n) + " of " + std::to_string(calls));
      reset_folder(dir, before);
      EXPECT_EQ(in_child([&] {
                  data::file_ops::arm(n, data::file_ops::Fault::fail, 5);
                  change();
                }),
                fail_exit);
      if (by_journal) {
        expect_state(recovered(), -1, "failed at the call");
      } else {
        EXPECT_EQ(now(), before) << "failed at the call";
      }
      for (const auto fault : {data::file_ops::Fault::crash, data::file_ops::Fault::power_loss}) {
        reset_folder(dir, before);
        EXPECT_EQ(in_child([&] {
                    data::file_ops::arm(n, fault, 77);
                    change();
                  }),
                  77);
        expect_state(recovered(), static_cast<int>(fault),
                     fault == data::file_ops::Fault::crash ? "crashed at the call"
                                                           : "power lost at the call");
      }
    }
    if (by_journal) {
      EXPECT_EQ(made.size(), 3u);
      for (const auto& [fault, now_made] : made) {
        EXPECT_TRUE(now_made) << "no fault of kind " << fault << " came after the commit";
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

// How many kills a crash test makes: KELV_CRASH_KILLS when set (the full proof is 200 a
// change), else the test's own short count.
inline int crash_kills(int fallback) {
  const char* text = std::getenv("KELV_CRASH_KILLS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Random kills are placed by the write calls the process has made (syscw of /proc/PID/io), not
// by time: writes are what a change is made of, so the kills fall inside changes however
// loaded the machine is. -1 when the count cannot be read.
inline long write_calls_of(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

// Whether the child has ended; it is left to wait_exit, its /proc entry readable until then.
inline bool ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// The write calls of a whole run of the child, and its exit status.
inline std::pair<long, int> whole_run(pid_t pid) {
  siginfo_t info{};
  ::waitid(P_PID, pid, &info, WEXITED | WNOWAIT);
  const long writes = write_calls_of(pid);
  return {writes, wait_exit(pid)};
}

// Kills the child with SIGKILL once it has made `writes` write calls, unless it ends first;
// its exit status.
inline int kill_after_writes(pid_t pid, long writes) {
  while (!ended(pid)) {
    if (write_calls_of(pid) >= writes) {
      ::kill(pid, SIGKILL);
      break;
    }
    std::this_thread::yield();  // the child may share this core
  }
  return wait_exit(pid);
}

// The runs of a random-kill test: `trials` kills (crash_kills), and more until a quarter of
// them have landed inside a change (a kill only before or after one proves nothing). One that
// gets there not even in four times as many kills fails: the kills no longer reach the
// changes.
struct KillCount {
  int trials;
  int wanted;
  int kills = 0;
  int inside = 0;

  explicit KillCount(int at_least)
      : trials(crash_kills(at_least)), wanted(std::max(1, trials / 4)) {}
  bool more() const { return kills < trials || (inside < wanted && kills < 4 * trials); }
  void count(bool landed_inside) {
    ++kills;
    inside += landed_inside;
  }
  // Fails the test unless enough kills landed inside; `what` adds what the kills left.
  void expect_enough(const std::string& what) const {
    EXPECT_GE(inside, wanted) << "only " << inside << " of " << kills
                              << " kills landed inside a change; " << what;
  }
};

// A session of `steps` changes (session(k) makes the first k of them and ends), run in a child
// and killed with SIGKILL at a random write call of a whole run: after each kill the next
// start's recovery must find the folder as after some whole number of changes. At least
// `trials` kills, enough of them inside a change (a journal left behind: KillCount).
inline void expect_whole_changes_when_killed(const std::function<void(int)>& session, int steps,
                                             int trials, unsigned seed) {
  const Folder before = folder_files(".");
  std::vector<Folder> states;
  for (int k = 0; k <= steps; ++k) {
    reset_folder(".", before);
    EXPECT_EQ(in_child([&] { session(k); }), 0);
    states.push_back(folder_files("."));
  }
  reset_folder(".", before);
  const auto [writes, status] = whole_run(fork_child([&] { session(steps); }));
  EXPECT_EQ(status, 0);
  ASSERT_GT(writes, 0) << "the write calls of a run cannot be read";
  std::mt19937 random(seed);
  std::vector<int> seen(static_cast<std::size_t>(steps) + 1, 0);
  KillCount kills(trials);
  while (kills.more()) {
    SCOPED_TRACE("kill " + std::to_string(kills.kills));
    reset_folder(".", before);
    // A change's worth past the whole run's writes, so that some kills come after it.
    const long past = writes + writes / steps + 1;
    kill_after_writes(fork_child([&] { session(steps); }),
                      static_cast<long>(random() % static_cast<unsigned long>(past)));
    kills.count(std::filesystem::exists(std::string(data::kJournalFile)));
    data::recover_folder();
    const auto found = std::find(states.begin(), states.end(), folder_files("."));
    EXPECT_NE(found, states.end()) << "not the state after a whole number of changes";
    if (found != states.end()) ++seen[static_cast<std::size_t>(found - states.begin())];
  }
  std::string left = "kills left 0.." + std::to_string(steps) + " changes:";
  for (const int n : seen) left += " " + std::to_string(n);
  kills.expect_enough(left);
  reset_folder(".", before);
}

}  // namespace kelv::testing
