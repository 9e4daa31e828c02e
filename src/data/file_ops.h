// The system calls that change the data files and the journal, behind one seam: every write,
// flush, truncation, rename and erasure made through RecordFile and the journal, and every
// creation of a data file or journal, goes through here, so that a test can put a model of
// failures, crashes and power loss in their place. The lock file and the backup's copies are made
// beside it: neither is part of a change.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kelv::data::file_ops {

// Each returns what the system call returns, with errno set; EINTR is retried inside.
ssize_t pwrite(int fd, const void* bytes, std::size_t size, off_t offset);
int fsync(int fd);
// The file's data and what reading it back needs (its size), not its times: an overwrite in
// place then costs no commit of the file system's own journal.
int fdatasync(int fd);
// The same, but never a fault point: a flush after the commit point, whose failure changes
// nothing (the power-loss mode still sees what it makes durable).
int fsync_after_commit(int fd);
// Flushes the whole file system `fd` lies on.
int syncfs(int fd);
// Whether syncfs returns the write-back errors the file system met since the file it is given
// was opened (Linux 5.8 on): only then does it stand for a flush of each file.
bool syncfs_reports_write_errors();
int ftruncate(int fd, off_t size);
int rename(const char* from, const char* to);
int unlink(const char* path);
// open(2) with O_CREAT among the flags.
int open_create(const char* path, int flags, mode_t mode);
// The same relative to the folder descriptor `dir` (AT_FDCWD: the current folder).
int renameat(int from_dir, const char* from, int to_dir, const char* to);
int unlinkat(int dir, const char* name);
int open_create_at(int dir, const char* name, int flags, mode_t mode);

// The calls behind the functions above, as a table: real_calls() makes the system calls (EINTR
// retried); a test installs a table of its own, which may call the real one.
struct Calls {
  ssize_t (*pwrite)(int fd, const void* bytes, std::size_t size, off_t offset);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*fsync_after_commit)(int fd);
  int (*syncfs)(int fd);
  int (*ftruncate)(int fd, off_t size);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*unlinkat)(int dir, const char* name);
  int (*open_create_at)(int dir, const char* name, int flags, mode_t mode);
};
const Calls& real_calls();
void install(const Calls& calls);

}  // namespace kelv::data::file_ops
