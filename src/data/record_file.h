// Fixed-size records by number in one file, the only way the program touches its data files.
//
// Every failure of open, read, write, seek, erase or rename is the run-time error stop
// (fatal.h), except the cases a caller handles: try_open reports a file that cannot be opened,
// erase ignores a missing file, close ignores a failure. A symbolic or hard link, a pipe or a
// device in a data file's place is refused. New files are created with O_EXCL | O_NOFOLLOW and
// their final mode at once; while a Transaction is active (transaction.h) every change goes through
// its journal. Reads go through a read-ahead buffer so that walking a file costs a few system
// calls, not one per record; writes go straight through and update the buffer, so a read after a
// write sees the new bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/file_names.h"
#include "data/records.h"

namespace kelv::data {

class Folder;

enum class Access { read_write, read_only };

class RecordFile {
 public:
  // An existing file; a file that cannot be opened is the error stop.
  static RecordFile open(std::string path, std::size_t record_size,
                         Access access = Access::read_write);
  // An existing file, or nothing when it cannot be opened (with the error number in `error`
  // when given: error_text() of fatal.h describes it).
  static std::optional<RecordFile> try_open(std::string path, std::size_t record_size,
                                            Access access = Access::read_write,
                                            int* error = nullptr);
  // Creates the file, emptying one that exists in place (it keeps its mode and owner).
  static RecordFile create(std::string path, std::size_t record_size);
  // Creates the file only when none of that name exists; nothing when one does.
  static std::optional<RecordFile> create_new(std::string path, std::size_t record_size);
  // Creates `name` in `folder` through its descriptor as a new file of `like_dir` is made (its
  // mode and group), outside any journal (a file of a private folder, which no change lists);
  // a failure is the error stop.
  static RecordFile create_in(const Folder& folder, const std::string& name,
                              std::size_t record_size, std::string_view like_dir);

  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  // Whole records only: trailing bytes of a partial record are not counted.
  long count() const;
  // Record k, 0 <= k < count(), into record_size() bytes.
  void read(long k, std::uint8_t* bytes);
  // Records k .. k + n - 1 into n * record_size() bytes, read straight from the file past the
  // read-ahead buffer (for a caller that walks many files and keeps what it reads itself).
  void read_run(long k, std::uint8_t* bytes, long n);
  // Record k, 0 <= k <= count(); k = count() appends.
  void write(long k, const std::uint8_t* bytes);
  // Records k .. k + n - 1 from n * record_size() bytes, in as few system calls as the
  // operating system allows; 0 <= k <= count().
  void write_run(long k, const std::uint8_t* bytes, long n);
  // The same with bytes that `owner` keeps alive: a change that waits for its commit keeps
  // them as they are instead of a copy (a shifted tail is megabytes).
  void write_run(long k, std::shared_ptr<const std::uint8_t[]> owner, const std::uint8_t* bytes,
                 long n);
  // Records k .. k + n - 1, which hold `stored` on file now, made to hold `bytes` by writing
  // only the runs that differ (and short stretches of equal bytes between them, which cost less
  // than another system call): a change of a few fields writes and journals a few bytes.
  // 0 <= k, k + n <= count().
  void write_changes(long k, const std::uint8_t* stored, const std::uint8_t* bytes, long n);
  // Inside a Transaction: journals ahead the bytes write_changes will write.
  void will_write_changes(long k, const std::uint8_t* stored, const std::uint8_t* bytes, long n);
  // Inside a Transaction: journals records k .. k + n - 1 (those that exist) ahead of the
  // writes that follow, so that many writes cost one flush of the journal instead of one each;
  // n = 0 lists the file with the change (its size before, which play-back restores) without
  // a flush. Does nothing outside a Transaction. `original`, when given, holds those records as
  // the caller has just read them from the file.
  void will_write(long k, long n, const std::uint8_t* original = nullptr);
  // Cuts the file to its first n records (and drops a partial record after them); a file of
  // n records or fewer is left as it is.
  void truncate(long n);
  // Pushes the written records to the disk (before a rename makes them the real file).
  void sync();
  // A failing close is ignored. The destructor closes too.
  void close();

  const std::string& path() const { return path_; }
  std::size_t record_size() const { return record_size_; }
  friend void rename_file(RecordFile& from, const Folder& from_folder, const std::string& to);
  bool is_open() const { return fd_ >= 0; }

 private:
  // `size`: the file's size as just read, or -1 to ask.
  RecordFile(std::string path, std::size_t record_size, int fd, long long size = -1);
  // Another copy may have changed the file while this process did not hold the folder's lock:
  // after each lock taken, the buffer and the count are read again.
  void refresh() const;
  void fill(long k);
  void write_bytes(long k, const std::uint8_t* bytes, std::size_t size,
                   std::shared_ptr<const std::uint8_t[]> owner = nullptr);
  void write_at(long long offset, const std::uint8_t* bytes, std::size_t size,
                std::shared_ptr<const std::uint8_t[]> owner = nullptr);
  // The same without the journal: for bytes whose originals it holds already.
  void put_at(long long offset, const std::uint8_t* bytes, std::size_t size);

  std::string path_;
  std::size_t record_size_ = 0;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;  // whole records from buffer_first_ on
  long buffer_first_ = 0;
  mutable long buffer_records_ = 0;
  mutable long records_ = 0;  // whole records in the file
  mutable long generation_ = 0;
};

bool file_exists(const std::string& path);
// A missing file is ignored; any other failure is the error stop.
void erase_file(const std::string& path);
// Replaces `to` by `from` in one atomic step; `from` takes the mode and owner of `to`.
void rename_file(const std::string& from, const std::string& to);
// The same for the file `from` holds open in `from_folder` (by that folder's descriptor), which
// it closes: its descriptor is what takes the mode and owner, and the rename is made only while
// its name still holds that file.
void rename_file(RecordFile& from, const Folder& from_folder, const std::string& to);

// The descriptor of the plain file `path` opened with `flags`, or -1 with `error` set: a
// folder is refused with EISDIR; a symbolic link, a file of more than one hard link, a pipe or
// a device with kSymlinkRefused (without blocking).
// `size`, when given, gets the file's size.
int open_plain_file(const std::string& path, int flags, int& error, long long* size = nullptr);

// Typed records. The password file's record 1 is the only one the system uses.
PasswordRecord read_password_record(RecordFile& f);
// What a function reads when it starts: record 1 of kelvpw.dat, the file closed again, with
// this copy's own login in its login fields once one is set (session.h).
PasswordRecord read_current_login(std::string_view dir = {});
void write_password_record(RecordFile& f, const PasswordRecord& r);
MasterRecord read_master(RecordFile& f, int user);  // user u is record u - 1
void write_master(RecordFile& f, int user, const MasterRecord& r);
HistoryRecord read_history(RecordFile& f, long k);
void write_history(RecordFile& f, long k, const HistoryRecord& r);

// The main files, opened for reading and writing (missing: the error stop).
RecordFile open_password_file(std::string_view dir = {});
RecordFile open_master_file(std::string_view dir = {});

}  // namespace kelv::data
