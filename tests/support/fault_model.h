// The model of failures, crashes and power loss that tests put behind the file layer's seam
// (data/file_ops.h): arm() installs it. Calls are counted from 1 since the last arm().
//   fail        the call fails with `error`
//   crash       the process ends with _exit(`error`) before the call: what it wrote stays
//   power_loss  the same, but first every write, truncation, creation, rename and erasure since
//               arm() that no fsync or syncfs covering it made durable is undone, in reverse
//               order, and the last write is torn: its part from its last 512-byte boundary on
//               is lost. A file's data is durable after an fsync of the file, a name after an
//               fsync of its folder, both after a syncfs of the file system.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/file_ops.h"

namespace kelv::data::file_ops {

enum class Fault { fail, crash, power_loss };

namespace fault_model {

inline long g_calls = 0;
inline long g_at = 0;
inline Fault g_fault = Fault::fail;
inline int g_error = EIO;

// ---- the power-loss mode: what a crash of the whole machine would take ----------------------

using Bytes = std::vector<std::uint8_t>;
using Inode = std::pair<dev_t, ino_t>;

// A file the unsynced calls touched, held open so that its bytes can be put back even after it
// was erased or replaced.
struct Handle {
  int fd = -1;
  Inode inode;
};

// One call not yet made durable, with what undoes it.
struct Unsynced {
  enum Kind { write, truncate, create, rename, unlink } kind = write;
  int handle = -1;         // write, truncate: the file; unlink, rename: the file the name lost
  Inode folder{};          // create, rename, unlink: the folder whose entry changed
  int folder_fd = -1;      // create, rename, unlink: that folder, held; rename: the old name's
  int to_fd = -1;          // rename: the folder of the new name, held
  long long offset = 0;    // write: where; truncate: the new size
  long long end = 0;       // write: past its last byte
  long long old_size = 0;  // write, truncate: the size before
  Bytes original;          // write: the old bytes under it; truncate: the bytes cut off
  std::string path;        // create, unlink: the name in its folder; rename: the old name
  std::string to;          // rename: the new name in its folder
};

inline bool g_tracking = false;
inline std::vector<Handle> g_handles;
inline std::map<Inode, int> g_by_inode;
inline std::vector<Unsynced> g_unsynced;
inline std::vector<int> g_folders;  // folder descriptors the unsynced calls hold

// Breaks the test at once: a power-loss run that cannot model the disk proves nothing.
[[noreturn]] inline void cannot_model(const char* what) {
  std::fprintf(stderr, "power-loss mode: cannot %s (errno %d)\n", what, errno);
  ::_exit(97);
}

inline std::optional<Inode> inode_of(int fd, struct stat* out = nullptr) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  if (out) *out = st;
  return Inode{st.st_dev, st.st_ino};
}

inline long long size_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) cannot_model("stat a file");
  return static_cast<long long>(st.st_size);
}

// A descriptor of our own for the file `fd` is open on, readable whatever `fd` was opened for.
inline int handle_of(int fd) {
  const std::optional<Inode> inode = inode_of(fd);
  if (!inode) cannot_model("stat a file");
  if (const auto known = g_by_inode.find(*inode); known != g_by_inode.end()) return known->second;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int own = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
  if (own < 0) own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) cannot_model("hold a file open");
  g_handles.push_back({own, *inode});
  return g_by_inode[*inode] = static_cast<int>(g_handles.size() - 1);
}

// A folder and a name in it, as the calls relative to `dir` name them.
struct Place {
  int fd = -1;  // held until arm() again
  std::string name;
  Inode folder{};
};

inline Place place_of(int dir, const char* name) {
  Place p;
  std::string folder = ".";
  p.name = name;
  if (const std::size_t slash = p.name.rfind('/'); slash != std::string::npos) {
    folder = slash == 0 ? "/" : p.name.substr(0, slash);
    p.name = p.name.substr(slash + 1);
  }
  p.fd = ::openat(dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (p.fd < 0 || ::fstat(p.fd, &st) != 0) cannot_model("hold a folder");
  p.folder = {st.st_dev, st.st_ino};
  g_folders.push_back(p.fd);
  return p;
}

// The plain file `name` of the folder `dir`, if any, as a handle.
inline int handle_at(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  const int h = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? handle_of(fd) : -1;
  ::close(fd);
  return h;
}

inline Bytes read_range(int fd, long long from, long long to) {
  Bytes b(static_cast<std::size_t>(std::max(0LL, to - from)));
  std::size_t got = 0;
  while (got < b.size()) {
    const ssize_t n = ::pread(fd, b.data() + got, b.size() - got, from + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) cannot_model("read a file");
    got += static_cast<std::size_t>(n);
  }
  return b;
}

inline void write_range(int fd, const std::uint8_t* bytes, std::size_t size, long long at) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) cannot_model("write a file back");
    done += static_cast<std::size_t>(n);
  }
}

inline void cut(int fd, long long size) {
  if (::ftruncate(fd, size) != 0) cannot_model("truncate a file back");
}

// Puts the file of handle `h` back under `path` (its name was erased or renamed over), with its
// bytes and mode; the handle then stands for the new file.
inline void bring_back(int h, int dir, const std::string& path) {
  Handle& handle = g_handles[static_cast<std::size_t>(h)];
  struct stat st;
  if (::fstat(handle.fd, &st) != 0) cannot_model("stat a file");
  const int fd = ::openat(dir, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          st.st_mode & 07777);
  if (fd < 0) cannot_model("bring an erased file back");
  const Bytes all = read_range(handle.fd, 0, st.st_size);
  write_range(fd, all.data(), all.size(), 0);
  ::fchmod(fd, st.st_mode & 07777);
  ::close(handle.fd);
  handle.fd = fd;
}

// A folder erased since (a private one, which its maker removes when done): what was in it went
// with it, and nothing of it comes back.
inline bool folder_gone(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

// `tear`: for the last write, where the part it loses starts (its offset: all of it).
inline void undo(const Unsynced& u, long long tear) {
  const int fd = u.handle >= 0 ? g_handles[static_cast<std::size_t>(u.handle)].fd : -1;
  switch (u.kind) {
    case Unsynced::write: {
      const long long from = std::max(u.offset, tear);
      if (from < u.offset + static_cast<long long>(u.original.size())) {
        write_range(fd, u.original.data() + (from - u.offset),
                    u.original.size() - static_cast<std::size_t>(from - u.offset), from);
      }
      if (u.end > u.old_size) cut(fd, std::max(u.old_size, from));
      break;
    }
    case Unsynced::truncate:
      cut(fd, u.old_size);
      write_range(fd, u.original.data(), u.original.size(), u.offset);
      break;
    case Unsynced::create:
      // A name renamed away since (durably, or the rename would be undone first) is gone
      // already.
      if (::unlinkat(u.folder_fd, u.path.c_str(), 0) != 0 && errno != ENOENT)
        cannot_model("erase a created file");
      break;
    case Unsynced::rename:
      // Out of a private folder removed since: the file goes with it.
      if (::renameat(u.to_fd, u.to.c_str(), u.folder_fd, u.path.c_str()) != 0 &&
          !(folder_gone(u.folder_fd) && ::unlinkat(u.to_fd, u.to.c_str(), 0) == 0))
        cannot_model("rename a file back");
      if (u.handle >= 0) bring_back(u.handle, u.to_fd, u.to);
      break;
    case Unsynced::unlink:
      if (u.handle >= 0) bring_back(u.handle, u.folder_fd, u.path);
      break;
  }
}

[[noreturn]] inline void power_goes(int code) {
  std::size_t last_write = g_unsynced.size();
  for (std::size_t i = 0; i < g_unsynced.size(); ++i) {
    if (g_unsynced[i].kind == Unsynced::write) last_write = i;
  }
  for (std::size_t i = g_unsynced.size(); i-- > 0;) {
    const Unsynced& u = g_unsynced[i];
    constexpr long long kSector = 512;
    // The sectors before the last boundary inside the write reached the disk; one sector is
    // written whole or not at all.
    const long long tear = i == last_write ? (u.end - 1) / kSector * kSector : u.offset;
    undo(u, tear > u.offset ? tear : u.offset);
  }
  ::_exit(code);
}

// After a successful fsync of `fd`: what it made durable is no longer at risk.
inline void synced(int fd, bool whole_file_system) {
  struct stat st;
  const std::optional<Inode> inode = inode_of(fd, &st);
  if (!inode) return;
  std::erase_if(g_unsynced, [&](const Unsynced& u) {
    const bool data = u.kind == Unsynced::write || u.kind == Unsynced::truncate;
    if (whole_file_system) {
      return data ? g_handles[static_cast<std::size_t>(u.handle)].inode.first == st.st_dev
                  : u.folder.first == st.st_dev;
    }
    if (S_ISDIR(st.st_mode)) return !data && u.folder == *inode;
    return data && g_handles[static_cast<std::size_t>(u.handle)].inode == *inode;
  });
}

// True when this call is the one to fail; a crash never returns.
inline bool injected() {
  ++g_calls;
  if (g_at == 0 || g_calls != g_at) return false;
  g_at = 0;
  if (g_fault == Fault::crash) ::_exit(g_error);
  if (g_fault == Fault::power_loss) power_goes(g_error);
  errno = g_error;
  return true;
}

template <class Call>
inline auto retried(Call call) {
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

inline ssize_t model_pwrite(int fd, const void* bytes, std::size_t size, off_t offset) {
  if (injected()) return -1;
  if (!g_tracking) return retried([&] { return ::pwrite(fd, bytes, size, offset); });
  Unsynced u;
  u.kind = Unsynced::write;
  u.handle = handle_of(fd);
  u.offset = offset;
  u.old_size = size_of(fd);
  u.original = read_range(g_handles[static_cast<std::size_t>(u.handle)].fd, offset,
                          std::min<long long>(offset + off_t(size), u.old_size));
  const ssize_t n = retried([&] { return ::pwrite(fd, bytes, size, offset); });
  if (n > 0) {
    u.end = offset + n;
    u.original.resize(static_cast<std::size_t>(
        std::clamp<long long>(std::min<long long>(u.end, u.old_size) - offset, 0,
                              static_cast<long long>(u.original.size()))));
    g_unsynced.push_back(std::move(u));
  }
  return n;
}

// fail_after_commit's error for the next flush after a commit.
inline int g_after_commit_error = 0;

inline int flush(int fd) {
  const int r = retried([&] { return ::fsync(fd); });
  if (r == 0 && g_tracking) synced(fd, false);
  return r;
}

inline int model_fsync(int fd) {
  if (injected()) return -1;
  return flush(fd);
}

inline int model_fdatasync(int fd) {
  if (injected()) return -1;
  const int r = retried([&] { return ::fdatasync(fd); });
  if (r == 0 && g_tracking) synced(fd, false);
  return r;
}

inline int model_fsync_after_commit(int fd) {
  if (const int error = std::exchange(g_after_commit_error, 0); error != 0) {
    errno = error;
    return -1;
  }
  return flush(fd);
}

inline int model_syncfs(int fd) {
  if (injected()) return -1;
  const int r = ::syncfs(fd);
  if (r == 0 && g_tracking) synced(fd, true);
  return r;
}

inline int model_ftruncate(int fd, off_t size) {
  if (injected()) return -1;
  if (!g_tracking) return retried([&] { return ::ftruncate(fd, size); });
  Unsynced u;
  u.kind = Unsynced::truncate;
  u.handle = handle_of(fd);
  u.offset = size;
  u.old_size = size_of(fd);
  if (size < u.old_size) {
    u.original = read_range(g_handles[static_cast<std::size_t>(u.handle)].fd, size, u.old_size);
  }
  const int r = retried([&] { return ::ftruncate(fd, size); });
  if (r == 0) g_unsynced.push_back(std::move(u));
  return r;
}

inline int model_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  if (injected()) return -1;
  if (!g_tracking) return ::renameat(from_dir, from, to_dir, to);
  Unsynced u;
  u.kind = Unsynced::rename;
  const Place old_place = place_of(from_dir, from);
  const Place new_place = place_of(to_dir, to);
  u.handle = handle_at(new_place.fd, new_place.name);
  u.folder = new_place.folder;
  u.folder_fd = old_place.fd;
  u.to_fd = new_place.fd;
  u.path = old_place.name;
  u.to = new_place.name;
  const int r = ::renameat(from_dir, from, to_dir, to);
  if (r == 0) g_unsynced.push_back(std::move(u));
  return r;
}

inline int model_unlinkat(int dir, const char* name) {
  if (injected()) return -1;
  if (!g_tracking) return ::unlinkat(dir, name, 0);
  Unsynced u;
  u.kind = Unsynced::unlink;
  const Place place = place_of(dir, name);
  u.handle = handle_at(place.fd, place.name);
  u.folder = place.folder;
  u.folder_fd = place.fd;
  u.path = place.name;
  const int r = ::unlinkat(dir, name, 0);
  if (r == 0) g_unsynced.push_back(std::move(u));
  return r;
}

inline int model_open_create_at(int dir, const char* name, int flags, mode_t mode) {
  if (injected()) return -1;
  struct stat st;
  const bool existed = g_tracking && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int fd = retried([&] { return ::openat(dir, name, flags | O_CREAT, mode); });
  if (fd >= 0 && g_tracking && !existed) {
    Unsynced u;
    u.kind = Unsynced::create;
    const Place place = place_of(dir, name);
    u.folder = place.folder;
    u.folder_fd = place.fd;
    u.path = place.name;
    g_unsynced.push_back(std::move(u));
  }
  return fd;
}

inline constexpr Calls kModel{
    model_pwrite,    model_fsync,    model_fdatasync, model_fsync_after_commit, model_syncfs,
    model_ftruncate, model_renameat, model_unlinkat,  model_open_create_at};

}  // namespace fault_model

// The next fsync_after_commit fails with `error` (once): a flush after the commit point is no
// fault point of a change, but its failure must still be said.
inline void fail_after_commit(int error) {
  install(fault_model::kModel);
  fault_model::g_after_commit_error = error;
}

// At call number `at` (0: never) strike with `fault`. The fault fires once.
inline void arm(long at, Fault fault = Fault::fail, int error = EIO) {
  using namespace fault_model;
  install(kModel);
  g_calls = 0;
  g_at = at;
  g_fault = fault;
  g_error = error;
  for (const Handle& h : g_handles) ::close(h.fd);
  g_handles.clear();
  for (const int fd : g_folders) ::close(fd);
  g_folders.clear();
  g_by_inode.clear();
  g_unsynced.clear();
  g_tracking = fault == Fault::power_loss;
}

inline long calls() {
  return fault_model::g_calls;
}

// After arm(..., Fault::power_loss), even with `at` 0: the power goes now, undoing as above
// what is not durable yet, and the process ends with _exit(`code`).
[[noreturn]] inline void lose_power(int code) {
  fault_model::power_goes(code);
}

}  // namespace kelv::data::file_ops
