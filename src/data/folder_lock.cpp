#include "data/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "data/change_io.h"
#include "data/journal.h"
#include "data/transaction.h"
#include "values/fatal.h"

namespace kelv::data {

namespace detail {

namespace {

struct HeldLock {
  FolderId id;
  int fd = -1;
  int shared = 0;
  int exclusive = 0;
};

std::vector<HeldLock> g_locks;
long g_generation = 0;
LockWaitHook g_wait_hook = nullptr;
LockWaitHolderHook g_wait_holder_hook = nullptr;
double g_wait_limit = -1;  // seconds; negative: for ever
int g_wait_exit = 0;
bool g_left_returns = false;  // leaving a wait throws LockWaitLeft instead of the error stop
bool g_left = false;          // the last wait was left so

// Who holds a lock on the folder `st` as /proc/locks tells it: "pid N" and, where its name can
// be read, the program ("pid N kelvtool"); empty where the system does not say.
std::string lock_holder(const struct stat& st) {
  // Read in one call: the system lists the locks as they are at that moment, where reads of a
  // few kilobytes each may skip a line while other programs take and drop locks.
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(std::size_t{1} << 20, '\0');
  const ssize_t got = ::read(fd, text.data(), text.size());
  ::close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  long pid = 0;
  for (std::size_t at = 0; pid == 0 && at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    char kind[16];
    unsigned major_id = 0;
    unsigned minor_id = 0;
    unsigned long inode = 0;
    long holder = 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the
    // number and fails the match.
    if (std::sscanf(line.c_str(), "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &holder, &major_id,
                    &minor_id, &inode) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && major_id == major(st.st_dev) &&
        minor_id == minor(st.st_dev) && inode == st.st_ino && holder > 0 &&
        holder != static_cast<long>(::getpid())) {
      pid = holder;
    }
  }
  if (pid == 0) return {};
  std::string holder = "pid " + std::to_string(pid);
  const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
  if (std::FILE* f = std::fopen(comm.c_str(), "re")) {
    char name[64] = {};
    if (std::fgets(name, sizeof name, f)) {
      std::string program(name);
      while (!program.empty() && (program.back() == '\n' || program.back() == '\r')) {
        program.pop_back();
      }
      // Only what shows as it is: a program may have called itself anything.
      const bool plain =
          !program.empty() &&
          std::all_of(program.begin(), program.end(), [](char c) { return c > 0x20 && c < 0x7f; });
      if (plain) holder += " " + program;
    }
    std::fclose(f);
  }
  return holder;
}

// True when the hook asks to leave the wait.
bool say_wait(bool waiting, std::string_view what, const std::string& holder) {
  if (g_wait_holder_hook) return g_wait_holder_hook(waiting, what, holder);
  if (g_wait_hook) g_wait_hook(waiting, what);
  return false;
}

// Says what a waiting lock waits for: a writer that could share the lock waits for readers.
// Then tries again every tenth of a second or so, until it is given, the user leaves (the
// holder hook says so) or the wait limit passes: both the error stop, with nothing changed.
bool take_flock(int fd, int operation, std::string_view folder) {
  for (int tries = 0; tries < 25; ++tries) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    ::usleep(20000);
  }
  std::string_view what = "another copy to finish its change";
  if (operation == LOCK_EX && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    what = "another copy to finish reading";
  }
  struct stat st;
  const std::string holder = ::fstat(fd, &st) == 0 ? lock_holder(st) : std::string();
  bool leave = say_wait(true, what, holder);
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  int r;
  for (;;) {
    r = ::flock(fd, operation | LOCK_NB);
    if (r == 0 || (errno != EWOULDBLOCK && errno != EINTR)) break;
    if (!leave) {
      ::usleep(100000);
      // Only the holder hook hears again: the plain one said it once.
      if (g_wait_holder_hook) leave = g_wait_holder_hook(true, what, holder);
    }
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double waited =
        static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    const bool timed_out = g_wait_limit >= 0 && waited >= g_wait_limit;
    if (leave || timed_out) {
      say_wait(false, what, holder);
      std::string line = std::string(folder) + ": ";
      if (timed_out) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", g_wait_limit);
        line += std::string("gave up after waiting ") + limit + " s for " + std::string(what);
      } else {
        line += "left waiting for " + std::string(what);
      }
      if (!holder.empty()) line += " (" + holder + ")";
      line += "; nothing was changed";
      if (leave && !timed_out && g_left_returns) {
        g_left = true;
        errno = ECANCELED;
        return false;
      }
      if (timed_out && g_wait_exit != 0) {
        values::set_error_stop_exit(values::error_stop_program(), g_wait_exit);
      }
      values::fatal_stop(line, timed_out ? ETIMEDOUT : ECANCELED);
    }
  }
  const int saved = errno;
  say_wait(false, what, holder);
  errno = saved;
  return r == 0;
}

HeldLock* held(const FolderId& id) {
  for (HeldLock& h : g_locks) {
    if (h.id == id) return &h;
  }
  return nullptr;
}

}  // namespace

std::optional<FolderId> folder_id(std::string_view dir) {
  struct stat st;
  if (::stat(folder_path(dir).c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return std::nullopt;
  }
  return FolderId{st.st_dev, st.st_ino};
}

// The lock is on the folder itself: every member can open it, and nobody can remove or replace
// it while it is locked, as anyone could a lock file. A folder that cannot be opened or locked
// is the error stop, for readers too: nothing is read unlocked.
FolderId acquire(std::string_view dir, bool exclusive) {
  const std::string folder = folder_path(dir);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) values::fatal_file_error(folder, "lock", errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    values::fatal_file_error(folder, "lock", error);
  }
  const FolderId id{st.st_dev, st.st_ino};
  if (HeldLock* h = held(id)) {
    ::close(fd);
    if (exclusive && h->exclusive == 0) {
      g_left = false;
      if (!take_flock(h->fd, LOCK_EX, folder)) {
        if (g_left) throw LockWaitLeft{};
        values::fatal_file_error(folder, "lock", errno);
      }
      ++g_generation;
    }
    ++(exclusive ? h->exclusive : h->shared);
    return id;
  }
  g_left = false;
  if (!take_flock(fd, exclusive ? LOCK_EX : LOCK_SH, folder)) {
    const int error = errno;
    ::close(fd);
    if (g_left) throw LockWaitLeft{};
    values::fatal_file_error(folder, "lock", error);
  }
  ++g_generation;
  g_locks.push_back(HeldLock{id, fd, exclusive ? 0 : 1, exclusive ? 1 : 0});
  return id;
}

// The folder as the lock this process holds on it opened it: the files of a change are all
// reached through that one descriptor.
Folder locked_folder(const FolderId& id, std::string_view dir) {
  const HeldLock* h = held(id);
  return h ? Folder::borrowed(h->fd, dir) : Folder(dir);
}

void release(const FolderId& id, bool exclusive) {
  HeldLock* h = held(id);
  if (!h) return;
  --(exclusive ? h->exclusive : h->shared);
  if (h->exclusive == 0 && h->shared == 0) {
    ::close(h->fd);  // releases the flock
    g_locks.erase(g_locks.begin() + (h - g_locks.data()));
  } else if (exclusive && h->exclusive == 0) {
    ::flock(h->fd, LOCK_SH);
  }
}

}  // namespace detail

using namespace detail;

void set_lock_wait_hook(LockWaitHook hook) {
  g_wait_hook = hook;
  g_wait_holder_hook = nullptr;
}

void set_lock_wait_hook(LockWaitHolderHook hook) {
  g_wait_holder_hook = hook;
  g_wait_hook = nullptr;
}

void set_lock_wait_hook(std::nullptr_t) {
  g_wait_hook = nullptr;
  g_wait_holder_hook = nullptr;
}

void set_lock_wait_left_returns(bool returns) {
  g_left_returns = returns;
}

void set_lock_wait_limit(double seconds, int exit_code) {
  g_wait_limit = seconds;
  g_wait_exit = exit_code;
}

namespace journal {

long generation() {
  return g_generation;
}

void bump_generation() {
  ++g_generation;
}

}  // namespace journal

}  // namespace kelv::data
