// The system calls that change the data files and the journal, behind one seam: every write,
// flush, truncation, rename and erasure made through RecordFile and the journal, and every
// creation of a data file or journal, goes through here, so that tests can make the Nth of them
// fail, end the process at it as a crash would, or lose what the power would take with it. The
// lock file and the backup's copies are made beside it: neither is part of a change.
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

// Tests only. Calls are counted from 1 since the last arm().
//   fail        the call fails with `error`
//   crash       the process ends with _exit(`error`) before the call: what it wrote stays
//   power_loss  the same, but first every write, truncation, creation, rename and erasure since
//               arm() that no fsync or syncfs covering it made durable is undone, in reverse
//               order, and the last write is torn: its part from its last 512-byte boundary on
//               is lost. A file's data is durable after an fsync of the file, a name after an
//               fsync of its folder, both after a syncfs of the file system.
enum class Fault { fail, crash, power_loss };
// At call number `at` (0: never) strike with `fault`. The fault fires once.
void arm(long at, Fault fault = Fault::fail, int error = 5 /* EIO */);
long calls();
// After arm(..., Fault::power_loss), even with `at` 0: the power goes now, undoing as above
// what is not durable yet, and the process ends with _exit(`code`).
[[noreturn]] void lose_power(int code);
// The next fsync_after_commit fails with `error` (once): a flush after the commit point is no
// fault point of a change, but its failure must still be said.
void fail_after_commit(int error);

}  // namespace kelv::data::file_ops
