// The system calls that change files, behind one seam: every write, flush, truncation, rename,
// erasure and creation of the file layer and the journal goes through here, so that tests can
// make the Nth of them fail, or end the process at it as a crash would.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kelv::data::file_ops {

// Each returns what the system call returns, with errno set; EINTR is retried inside.
ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset);
int fsync(int fd);
// Flushes the whole file system `fd` lies on.
int syncfs(int fd);
int ftruncate(int fd, off_t size);
int rename(const char* from, const char* to);
int unlink(const char* path);
// open(2) with O_CREAT among the flags.
int open_create(const char* path, int flags, mode_t mode);

// Tests only. Calls are counted from 1 since the last arm().
enum class Fault { fail, crash };
// At call number `at` (0: never) fail with `error`, or end the process with _exit(`error`)
// before the call is made. The fault fires once.
void arm(long at, Fault fault = Fault::fail, int error = 5 /* EIO */);
long calls();

}  // namespace kelv::data::file_ops
