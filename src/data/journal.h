// The file layer's side of the journal (transaction.h): the calls RecordFile and the history
// file make before they change a file. Only the data layer's own .cpp files include this; the
// rest of the program changes files through them.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kelv::data {
class Folder;
}

namespace kelv::data::journal {

bool active();
// Counts lock acquisitions, so that a RecordFile drops what it read before the lock.
long generation();
void bump_generation();
// Before `size` bytes at `offset` of the open file `path` are overwritten.
void before_write(const std::string& path, int fd, long long offset, long long size);
// The same without the flush: the next before_write flushes it along. `original`, when given,
// holds the file's `size` bytes at `offset` as the caller has just read them.
void save_ahead(const std::string& path, int fd, long long offset, long long size,
                const std::uint8_t* original = nullptr);
// Before the descriptor `fd` of a file the change may touch is closed.
void closing(int fd);
// The file layer has just opened `fd` and found `st`: the journal need not ask again. Writes of
// the change that wait for its commit go into the file first, and `st` is read again.
void opened(int fd, struct stat& st);
// Before the file `fd` is read: the change's writes to it that wait for the commit go in first.
void before_read(int fd);
// A change committed by its journal (Commit::by_journal) keeps the write of `size` bytes at
// `offset`, or the cut of the file to `size`, until its commit: true when it did (the caller
// then writes nothing), false when the caller writes as usual.
// `owner`, when given, keeps `bytes` alive as long as they wait (else they are copied).
bool wait_write(const std::string& path, int fd, long long offset, const std::uint8_t* bytes,
                std::size_t size, std::shared_ptr<const std::uint8_t[]> owner = nullptr);
bool wait_truncate(const std::string& path, int fd, long long size);
// Before `path` is created: true when the file exists (nothing journaled), false when it was
// listed as created by the change. after_create gives the new file `mode` (which the umask may
// have narrowed) and the master file's group, and registers it with the change.
bool before_create(const std::string& path);
void after_create(const std::string& path, int fd, unsigned mode);
// Erases `path`, or replaces `to` by `from`, through the journal. `from_fd`, when not -1, is
// the file `from` held open by the caller, which it keeps, in `from_folder` when given (else
// the folder of the path).
void erase(const std::string& path);
void rename(const std::string& from, int from_fd, const std::string& to,
            const Folder* from_folder = nullptr);

}  // namespace kelv::data::journal
