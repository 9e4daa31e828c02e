#include "data/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kelv::data::file_ops {

namespace {

long g_calls = 0;
long g_at = 0;
Fault g_fault = Fault::fail;
int g_error = EIO;

// True when this call is the one to fail; a crash never returns.
bool injected() {
  ++g_calls;
  if (g_at == 0 || g_calls != g_at) return false;
  g_at = 0;
  if (g_fault == Fault::crash) ::_exit(g_error);
  errno = g_error;
  return true;
}

template <class Call>
auto retried(Call call) {
  decltype(call()) r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset) {
  if (injected()) return -1;
  return retried([&] { return ::pwrite(fd, bytes, size, offset); });
}

int fsync(int fd) {
  if (injected()) return -1;
  return retried([&] { return ::fsync(fd); });
}

int syncfs(int fd) {
  if (injected()) return -1;
  return ::syncfs(fd);
}

int ftruncate(int fd, off_t size) {
  if (injected()) return -1;
  return retried([&] { return ::ftruncate(fd, size); });
}

int rename(const char* from, const char* to) {
  if (injected()) return -1;
  return ::rename(from, to);
}

int unlink(const char* path) {
  if (injected()) return -1;
  return ::unlink(path);
}

int open_create(const char* path, int flags, mode_t mode) {
  if (injected()) return -1;
  return retried([&] { return ::open(path, flags | O_CREAT, mode); });
}

void arm(long at, Fault fault, int error) {
  g_calls = 0;
  g_at = at;
  g_fault = fault;
  g_error = error;
}

long calls() {
  return g_calls;
}

}  // namespace kelv::data::file_ops
