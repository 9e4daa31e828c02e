/*
 * Sends the calls that change files through one table of function pointers, g_calls, which starts
 * as a copy of kReal. The functions at the end forward to whatever table is in place, and install
 * replaces it whole for all later calls. The real_ functions make the system calls, and those that
 * go through retried repeat a call a signal interrupted.
 */
#include "data/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kelv::data::file_ops {

namespace {

// Only a negative result with EINTR repeats the call; any other failure goes back at once with
// errno as the call left it.
template <class Call>
auto retried(Call call) {
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

ssize_t real_pwrite(int fd, const void* bytes, std::size_t size, off_t offset) {
  return retried([&] { return ::pwrite(fd, bytes, size, offset); });
}

int real_fsync(int fd) {
  return retried([&] { return ::fsync(fd); });
}

int real_fdatasync(int fd) {
  return retried([&] { return ::fdatasync(fd); });
}

int real_syncfs(int fd) {
  return ::syncfs(fd);
}

int real_ftruncate(int fd, off_t size) {
  return retried([&] { return ::ftruncate(fd, size); });
}

int real_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return ::renameat(from_dir, from, to_dir, to);
}

int real_unlinkat(int dir, const char* name) {
  return ::unlinkat(dir, name, 0);
}

int real_open_create_at(int dir, const char* name, int flags, mode_t mode) {
  return retried([&] { return ::openat(dir, name, flags | O_CREAT, mode); });
}

// The slots are filled by position, so this order must match the fields of Calls. real_fsync
// stands twice because the flush after the commit is the same system call here; only an installed
// table can tell the two apart.
constexpr Calls kReal{real_pwrite,   real_fsync,    real_fdatasync,
                      real_fsync,    real_syncfs,   real_ftruncate,
                      real_renameat, real_unlinkat, real_open_create_at};

Calls g_calls = kReal;

}  // namespace

const Calls& real_calls() {
  return kReal;
}

void install(const Calls& calls) {
  g_calls = calls;
}

ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) {
  return g_calls.pwrite(fd, bytes, size, offset);
}

int fsync(int fd) {
  return g_calls.fsync(fd);
}

int fdatasync(int fd) {
  return g_calls.fdatasync(fd);
}

int fsync_after_commit(int fd) {
  return g_calls.fsync_after_commit(fd);
}

int syncfs(int fd) {
  return g_calls.syncfs(fd);
}

// The release is parsed once and the answer kept. "5.15.0" gives 5 and 15 and counts as true,
// "4.19.2" as false; a release that cannot be read also gives false, the cautious answer.
bool syncfs_reports_write_errors() {
  static const bool reports = [] {
    utsname u{};
    if (::uname(&u) != 0) return false;
    int major = 0;
    int minor = 0;
    if (std::sscanf(u.release, "%d.%d", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

int ftruncate(int fd, off_t size) {
  return g_calls.ftruncate(fd, size);
}

// The path forms go through the folder-relative ones, so a table needs no slots of its own for
// them.
int rename(const char* from, const char* to) {
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

int unlink(const char* path) {
  return unlinkat(AT_FDCWD, path);
}

int open_create(const char* path, int flags, mode_t mode) {
  return open_create_at(AT_FDCWD, path, flags, mode);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return g_calls.renameat(from_dir, from, to_dir, to);
}

int unlinkat(int dir, const char* name) {
  return g_calls.unlinkat(dir, name);
}

int open_create_at(int dir, const char* name, int flags, mode_t mode) {
  return g_calls.open_create_at(dir, name, flags, mode);
}

}  // namespace kelv::data::file_ops
