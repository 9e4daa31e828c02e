/*
 * Turns record numbers into byte offsets in one open file and moves records between the file, a
 * read-ahead buffer and the caller's bytes. Methods that rely on the buffer or the count call
 * refresh() first, which drops both once the journal's generation has moved on. Ordinary writes go
 * through write_at(), where the journal either keeps the bytes for later or is told of the range
 * before put_at() changes the file; write_changes() does those two steps itself. Failures end in
 * fatal_file_error(), and the code after such a call counts on it not returning. The typed
 * functions at the end encode or decode one record in a stack buffer around read() and write().
 */
#include "data/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "data/file_ops.h"
#include "data/folder.h"
#include "data/journal.h"
#include "data/session.h"
#include "data/transaction.h"
#include "values/fatal.h"

namespace kelv::data {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

// There is no write-only case: filling the buffer and saving originals read through the same
// descriptor that writes.
int access_flags(Access access) {
  return access == Access::read_only ? O_RDONLY : O_RDWR;
}

// Keeps the final slash: "data/x.dat" gives "data/", a bare name gives an empty view. The view
// points into `path` and must not outlive it.
std::string_view folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == path.npos ? std::string_view{} : std::string_view(path).substr(0, slash + 1);
}

// A new file with O_EXCL | O_NOFOLLOW and its final mode, listed with the change when one is
// active; -1 with `existed` set when something of that name is there already.
int create_fd(const std::string& path, bool& existed, int& error) {
  // The journal is asked before the disk; when it reports the name as taken, no create is tried
  // and `error` is left as it was.
  existed = journal::before_create(path);
  if (existed) return -1;
  const PathParts parts = split_path(path);
  const Folder folder(parts.dir);
  const mode_t mode = new_file_mode(folder_of(path));
  const int fd = folder.create(parts.name, O_RDWR, mode);
  if (fd < 0) {
    // errno is copied at once, before another call can change it, and `existed` is judged on that
    // raw value before a link's ELOOP is turned into the program's own code.
    error = errno;
    existed = error == EEXIST;
    if (error == ELOOP) error = values::kSymlinkRefused;
    return -1;
  }
  journal::after_create(path, fd, mode);
  return fd;
}

}  // namespace

// Opened once through the folder: never blocking, so a pipe in a data file's place is refused
// instead of waited on, following no link, so a link planted in the folder never leads a write
// elsewhere, and judged on the descriptor it gave.
int open_plain_file(const std::string& path, int flags, int& error, long long* size) {
  const PathParts parts = split_path(path);
  const Folder folder(parts.dir);
  struct stat st;
  // O_NONBLOCK stays: it means nothing to a plain file, and clearing it cost two calls a file.
  const int fd = folder.open_plain(parts.name, flags, error, &st);
  if (fd < 0) return -1;
  // The journal gets the same stat the file was judged by, and the size comes from it too, which
  // spares the constructor an fstat of its own.
  journal::opened(fd, st);
  if (size) *size = static_cast<long long>(st.st_size);
  return fd;
}

// The division drops a partial record: 1000 bytes in records of 128 count as 7, with 104 bytes
// left over. Taking the current generation last makes the next refresh() do nothing until the
// generation changes.
RecordFile::RecordFile(std::string path, std::size_t record_size, int fd, long long size)
    : path_(std::move(path)), record_size_(record_size), fd_(fd) {
  if (size < 0) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) values::fatal_file_error(path_, "record count", errno);
    size = static_cast<long long>(st.st_size);
  }
  records_ = static_cast<long>(static_cast<std::size_t>(size) / record_size_);
  generation_ = journal::generation();
}

// Const because count() needs it, hence the mutable fields. Setting the buffered count to 0 is
// enough to make the buffer stale; its memory is kept for the next fill(). The size is asked after
// before_read(), so it reflects whatever the journal did to the file there.
void RecordFile::refresh() const {
  if (fd_ < 0 || generation_ == journal::generation()) return;
  generation_ = journal::generation();
  buffer_records_ = 0;
  journal::before_read(fd_);
  struct stat st;
  if (::fstat(fd_, &st) != 0) values::fatal_file_error(path_, "record count", errno);
  records_ = static_cast<long>(static_cast<std::size_t>(st.st_size) / record_size_);
}

RecordFile RecordFile::open(std::string path, std::size_t record_size, Access access) {
  int error = 0;
  long long size = 0;
  const int fd = open_plain_file(path, access_flags(access), error, &size);
  if (fd < 0) values::fatal_file_error(path, "open", error);
  return RecordFile(std::move(path), record_size, fd, size);
}

std::optional<RecordFile> RecordFile::try_open(std::string path, std::size_t record_size,
                                               Access access, int* error_out) {
  int error = 0;
  long long size = 0;
  const int fd = open_plain_file(path, access_flags(access), error, &size);
  if (fd < 0) {
    // Written on failure only; after a successful open the caller's variable keeps its old value.
    if (error_out != nullptr) *error_out = error;
    return std::nullopt;
  }
  return RecordFile(std::move(path), record_size, fd, size);
}

RecordFile RecordFile::create(std::string path, std::size_t record_size) {
  int error = 0;
  bool existed = false;
  const int fd = create_fd(path, existed, error);
  // An existing file is emptied by truncate(), so its old records pass through the journal like
  // those of any other cut. `path` is moved from in this branch alone, which returns, so the lines
  // below can still use it.
  if (fd < 0 && existed) {
    RecordFile f = open(std::move(path), record_size);
    f.truncate(0);
    return f;
  }
  if (fd < 0) values::fatal_file_error(path, "create", error);
  return RecordFile(std::move(path), record_size, fd);
}

std::optional<RecordFile> RecordFile::create_new(std::string path, std::size_t record_size) {
  int error = 0;
  bool existed = false;
  const int fd = create_fd(path, existed, error);
  // create_fd() gives -1 for a taken name and for a real failure alike, so `existed` has to be
  // tested before the error stop.
  if (fd < 0 && existed) return std::nullopt;
  if (fd < 0) values::fatal_file_error(path, "create", error);
  return RecordFile(std::move(path), record_size, fd);
}

RecordFile RecordFile::create_in(const Folder& folder, const std::string& name,
                                 std::size_t record_size, std::string_view like_dir) {
  const std::string path = folder.path_of(name);
  // Open to the owner alone until give_new_file_mode() has set the final mode on the descriptor.
  const int fd = folder.create(name, O_RDWR, 0600);
  if (fd < 0) values::fatal_file_error(path, "create", errno);
  give_new_file_mode(fd, like_dir);
  return RecordFile(path, record_size, fd);
}

// The source is left with descriptor -1, so its destructor does not close the file that now
// belongs here, and with an empty buffer range.
RecordFile::RecordFile(RecordFile&& other) noexcept
    : path_(std::move(other.path_)),
      record_size_(other.record_size_),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      buffer_first_(other.buffer_first_),
      buffer_records_(std::exchange(other.buffer_records_, 0)),
      records_(std::exchange(other.records_, 0)),
      generation_(other.generation_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is about to take. For another
  // object, close() must come first or the old descriptor would leak.
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    record_size_ = other.record_size_;
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    buffer_first_ = other.buffer_first_;
    buffer_records_ = std::exchange(other.buffer_records_, 0);
    records_ = std::exchange(other.records_, 0);
    generation_ = other.generation_;
  }
  return *this;
}

RecordFile::~RecordFile() {
  close();
}

void RecordFile::close() {
  if (fd_ >= 0) {
    // Told while the number still names this file; after ::close the system may give the same
    // number to another one. Setting fd_ to -1 makes a second close() harmless.
    journal::closing(fd_);
    ::close(fd_);  // a failing close is ignored
  }
  fd_ = -1;
  buffer_records_ = 0;
}

// Kept, not asked for: another copy can change the file only under the folder's lock, and
// taking a lock makes refresh() read the count again.
long RecordFile::count() const {
  refresh();
  return records_;
}

// Loads a block that starts at k, or one that ends at k when k lies just before the buffer. With
// 128-byte records the capacity is 512, so a buffer starting at 1000 and k = 999 give records 488
// to 999. A record larger than the buffer size still gets a capacity of 1. Whether k exists is
// left to read() to judge.
void RecordFile::fill(long k) {
  const long capacity = static_cast<long>(std::max<std::size_t>(1, kBufferBytes / record_size_));
  // Walking backwards (the insertion's shift) reads the block that ends at k.
  const long first =
      (buffer_records_ > 0 && k + 1 == buffer_first_) ? std::max(0L, k + 1 - capacity) : k;
  const std::size_t want = static_cast<std::size_t>(capacity) * record_size_;
  journal::before_read(fd_);
  buffer_.resize(want);
  std::size_t got = 0;
  const off_t offset = static_cast<off_t>(first) * static_cast<off_t>(record_size_);
  // pread may return fewer bytes than asked, so the loop goes on until the block is full or the
  // file ends. An interrupted call is repeated.
  while (got < want) {
    const ssize_t n = ::pread(fd_, buffer_.data() + got, want - got, offset + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The buffer is partly overwritten by now, so it must no longer pass for the records it
      // held.
      buffer_records_ = 0;
      values::fatal_file_error(path_, "read", errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  buffer_first_ = first;
  // A record cut off by the end of the file is not counted, so read() never hands out half of one.
  buffer_records_ = static_cast<long>(got / record_size_);
}

void RecordFile::read(long k, std::uint8_t* bytes) {
  if (k < 0) values::fatal_file_error(path_, "seek", EINVAL);
  refresh();
  if (k < buffer_first_ || k >= buffer_first_ + buffer_records_) fill(k);
  // The same test again after fill(): if k is still outside, the file ended before it.
  if (k < buffer_first_ || k >= buffer_first_ + buffer_records_) {
    values::fatal_file_error(path_, "read", values::kReadPastEnd);
  }
  const std::size_t at = static_cast<std::size_t>(k - buffer_first_) * record_size_;
  std::memcpy(bytes, buffer_.data() + at, record_size_);
}

// Unlike read(), this checks the whole run against the count first. A file that then ends early is
// an error stop, since the caller was promised all n records.
void RecordFile::read_run(long k, std::uint8_t* bytes, long n) {
  refresh();
  if (k < 0 || n < 0 || k + n > records_)
    values::fatal_file_error(path_, "read", values::kReadPastEnd);
  const std::size_t want = static_cast<std::size_t>(n) * record_size_;
  const off_t offset = static_cast<off_t>(k) * static_cast<off_t>(record_size_);
  journal::before_read(fd_);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t r = ::pread(fd_, bytes + got, want - got, offset + off_t(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) values::fatal_file_error(path_, "read", errno);
    if (r == 0) values::fatal_file_error(path_, "read", values::kReadPastEnd);
    got += static_cast<std::size_t>(r);
  }
}

void RecordFile::write_at(long long offset, const std::uint8_t* bytes, std::size_t size,
                          std::shared_ptr<const std::uint8_t[]> owner) {
  // True means the journal has taken the write over, and the file must not be touched now.
  // Otherwise before_write() has to precede put_at(), because the old bytes are gone once they are
  // overwritten.
  if (journal::wait_write(path_, fd_, offset, bytes, size, std::move(owner))) return;
  journal::before_write(path_, fd_, offset, static_cast<long long>(size));
  put_at(offset, bytes, size);
}

void RecordFile::put_at(long long offset, const std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = file_ops::pwrite(fd_, bytes + done, size - done, off_t(offset) + off_t(done));
    if (n < 0) values::fatal_file_error(path_, "write", errno);
    // A write of 0 bytes makes no progress and would keep this loop running forever.
    if (n == 0) values::fatal_file_error(path_, "write", values::kShortWrite);
    done += static_cast<std::size_t>(n);
  }
}

void RecordFile::write_bytes(long k, const std::uint8_t* bytes, std::size_t size,
                             std::shared_ptr<const std::uint8_t[]> owner) {
  write_at(static_cast<long long>(k) * static_cast<long long>(record_size_), bytes, size,
           std::move(owner));
  // The count only grows here: with 10 records, 4 written at 8 give 12, while 1 written at 2
  // leaves 10. It also takes in a write the journal is holding back, so a following append gets
  // the right number.
  const long end = k + static_cast<long>(size / record_size_);
  records_ = std::max(records_, end);
}

namespace {

// The first byte at or after `i` where `bytes` differs from `stored`, or `size`.
std::size_t next_change(const std::uint8_t* stored, const std::uint8_t* bytes, std::size_t size,
                        std::size_t i) {
  // Eight bytes at a time: a master file is megabytes.
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= size; i += 8) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, stored + i, 8);
      std::memcpy(&b, bytes + i, 8);
      // In little-endian order the lowest set bit of a ^ b lies in the first differing byte: 16
      // trailing zero bits mean byte 2. Other byte orders, and the last bytes under 8, take the
      // plain loop below.
      if (a != b) return i + static_cast<std::size_t>(std::countr_zero(a ^ b) / 8);
    }
  }
  while (i < size && stored[i] == bytes[i]) ++i;
  return i;
}

// Calls f(from, size) for each run of `size` bytes where `bytes` differs from `stored`, runs
// apart by fewer than `join_gap` equal bytes taken as one.
template <class F>
void for_each_change(const std::uint8_t* stored, const std::uint8_t* bytes, std::size_t size, F f,
                     std::size_t join_gap = 32) {
  // With bytes 10, 20 and 100 differing and a gap of 32, the 9 equal bytes after 10 are joined and
  // the 79 after 20 are not, so f gets (10, 11) and then (100, 1). Equal bytes after the last
  // change are left out.
  std::size_t next = next_change(stored, bytes, size, 0);
  while (next < size) {
    const std::size_t from = next;
    std::size_t end = from + 1;  // past the last differing byte
    for (;;) {
      next = next_change(stored, bytes, size, end);
      if (next == size || next - end >= join_gap) break;
      end = next + 1;
    }
    f(from, end - from);
  }
}

}  // namespace

void RecordFile::write_changes(long k, const std::uint8_t* stored, const std::uint8_t* bytes,
                               long n) {
  refresh();
  // Stricter than write(): the run must exist already, so this method never lengthens the file and
  // records_ stays as it is.
  if (k < 0 || n < 0 || k + n > records_) values::fatal_file_error(path_, "seek", EINVAL);
  const auto base = static_cast<long long>(k) * static_cast<long long>(record_size_);
  const std::size_t size = static_cast<std::size_t>(n) * record_size_;
  // The journal keeps the bytes that change; the writes take in the equal bytes between runs
  // less than a page apart (rewriting a byte with its own value changes nothing a roll-back
  // must undo), so that a change of every record is one write, not thousands.
  for_each_change(stored, bytes, size, [&](std::size_t from, std::size_t run) {
    // This pass finishes before the first byte is written, so the journal knows every run before
    // any of them changes.
    journal::before_write(path_, fd_, base + static_cast<long long>(from),
                          static_cast<long long>(run));
  });
  // Changes at bytes 0 and 101 are two journal entries of one byte each, but a single write of 102
  // bytes. That is why put_at() is called directly: write_at() would journal the joined stretch
  // again.
  constexpr std::size_t kWriteGap = 4096;
  for_each_change(
      stored, bytes, size,
      [&](std::size_t from, std::size_t run) {
        put_at(base + static_cast<long long>(from), bytes + from, run);
      },
      kWriteGap);
  // Two ranges overlap when each starts before the other ends; the buffer is then dropped and read
  // anew, not patched.
  if (k < buffer_first_ + buffer_records_ && buffer_first_ < k + n) buffer_records_ = 0;
}

void RecordFile::will_write_changes(long k, const std::uint8_t* stored, const std::uint8_t* bytes,
                                    long n) {
  if (fd_ < 0 || k < 0 || n < 0 || !journal::active()) return;
  refresh();
  // Records past the end have no original to save: with 10 records, k = 8 and n = 5 leave 2.
  n = std::min(n, records_ - k);
  // The originals read a few hundred records at a time, not once per run of changed bytes.
  constexpr long kChunk = 256;
  std::vector<std::uint8_t> on_file(static_cast<std::size_t>(std::min(n, kChunk)) * record_size_);
  for (long done = 0; done < n; done += kChunk) {
    const long m = std::min(kChunk, n - done);
    const std::size_t at = static_cast<std::size_t>(done) * record_size_;
    // `stored` and `bytes` only decide which runs differ; the originals handed to the journal come
    // from the file itself. 600 records go in chunks of 256, 256 and 88, and `from` counts from
    // the start of the current chunk, as `base` and `on_file` do.
    read_run(k + done, on_file.data(), m);
    const auto base = static_cast<long long>(k + done) * static_cast<long long>(record_size_);
    for_each_change(stored + at, bytes + at, static_cast<std::size_t>(m) * record_size_,
                    [&](std::size_t from, std::size_t size) {
                      journal::save_ahead(path_, fd_, base + static_cast<long long>(from),
                                          static_cast<long long>(size), on_file.data() + from);
                    });
  }
}

void RecordFile::write(long k, const std::uint8_t* bytes) {
  refresh();
  if (k < 0 || k > records_) values::fatal_file_error(path_, "seek", EINVAL);
  write_bytes(k, bytes, record_size_);
  // A buffered record is patched in place, so that walking and writing in turn does not refill the
  // buffer each time. An appended record just past the buffer is not added to it; reading it calls
  // fill().
  if (k >= buffer_first_ && k < buffer_first_ + buffer_records_) {
    const std::size_t at = static_cast<std::size_t>(k - buffer_first_) * record_size_;
    std::memcpy(buffer_.data() + at, bytes, record_size_);
  }
}

void RecordFile::write_run(long k, const std::uint8_t* bytes, long n) {
  write_run(k, nullptr, bytes, n);
}

void RecordFile::write_run(long k, std::shared_ptr<const std::uint8_t[]> owner,
                           const std::uint8_t* bytes, long n) {
  refresh();
  if (k < 0 || k > records_ || n < 0) values::fatal_file_error(path_, "seek", EINVAL);
  // An empty run returns before the journal hears of it, but only after its position has been
  // checked.
  if (n == 0) return;
  write_bytes(k, bytes, static_cast<std::size_t>(n) * record_size_, std::move(owner));
  if (k < buffer_first_ + buffer_records_ && buffer_first_ < k + n) buffer_records_ = 0;
}

void RecordFile::will_write(long k, long n, const std::uint8_t* original) {
  if (fd_ < 0 || k < 0 || n < 0) return;
  const auto size = static_cast<long long>(record_size_);
  // Only turns records into bytes: with 128-byte records, k = 3 and n = 2 give offset 384 and 256
  // bytes. No range is cut here, and n = 0 is passed on, since it has a meaning of its own.
  journal::save_ahead(path_, fd_, k * size, n * size, original);
}

void RecordFile::truncate(long n) {
  refresh();
  if (n < 0) values::fatal_file_error(path_, "seek", EINVAL);
  const auto want = static_cast<long long>(n) * static_cast<long long>(record_size_);
  // When the journal holds the cut back, the file keeps its length for now, but the count and
  // buffer must already act as if it were cut. The minimum keeps an n beyond the end from raising
  // the count.
  if (journal::wait_truncate(path_, fd_, want)) {
    records_ = std::min(records_, n);
    buffer_records_ = std::clamp(n - buffer_first_, 0L, buffer_records_);
    return;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) values::fatal_file_error(path_, "record count", errno);
  const auto have = static_cast<long long>(st.st_size);
  // Compared in bytes, not records, so that a partial record goes too: 1000 bytes cut to 7 records
  // of 128 become 896.
  if (want >= have) return;
  // The whole tail is announced before ftruncate discards it.
  journal::before_write(path_, fd_, want, have - want);
  if (file_ops::ftruncate(fd_, static_cast<off_t>(want)) != 0) {
    values::fatal_file_error(path_, "truncate", errno);
  }
  records_ = n;
  // Keeps the buffered records below n: with 50 buffered from 100 on, n = 120 keeps 20, n = 80
  // none and n = 200 all 50.
  buffer_records_ = std::clamp(n - buffer_first_, 0L, buffer_records_);
}

void RecordFile::sync() {
  if (file_ops::fsync(fd_) != 0) values::fatal_file_error(path_, "sync", errno);
}

// lstat looks at the name itself, so a link counts as existing even when its target is gone. Any
// failure, not just a missing name, gives false.
bool file_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void erase_file(const std::string& path) {
  journal::erase(path);
}

void rename_file(const std::string& from, const std::string& to) {
  journal::rename(from, -1, to);
}

void rename_file(RecordFile& from, const Folder& from_folder, const std::string& to) {
  // The close comes after the rename, which still needs the open descriptor.
  journal::rename(from.path(), from.fd_, to, &from_folder);
  from.close();
}

PasswordRecord read_password_record(RecordFile& f) {
  std::uint8_t b[PasswordRecord::kSize];
  // Records count from 0, so this one starts kSize bytes into the file.
  f.read(1, b);
  return decode_password(b);
}

PasswordRecord read_current_login(std::string_view dir) {
  RecordFile f = open_password_file(dir);
  return with_session_login(read_password_record(f));
}

void write_password_record(RecordFile& f, const PasswordRecord& r) {
  std::uint8_t b[PasswordRecord::kSize];
  encode(r, b);
  // write() allows k up to the count, so the file must already hold record 0.
  f.write(1, b);
}

MasterRecord read_master(RecordFile& f, int user) {
  std::uint8_t b[MasterRecord::kSize];
  // User 1 is record 0; user 0 becomes -1, which read() turns into the error stop.
  f.read(user - 1, b);
  return decode_master(b);
}

void write_master(RecordFile& f, int user, const MasterRecord& r) {
  std::uint8_t b[MasterRecord::kSize];
  encode(r, b);
  // One user past the last appends: with 5 records, user 6 is written as record 5. A number
  // further on is the error stop.
  f.write(user - 1, b);
}

HistoryRecord read_history(RecordFile& f, long k) {
  std::uint8_t b[HistoryRecord::kSize];
  f.read(k, b);
  return decode_history(b);
}

void write_history(RecordFile& f, long k, const HistoryRecord& r) {
  std::uint8_t b[HistoryRecord::kSize];
  encode(r, b);
  // k equal to the count appends; a larger k is refused, so no gap can form.
  f.write(k, b);
}

RecordFile open_password_file(std::string_view dir) {
  // The size given here fixes every offset and the count, so it must match what the typed
  // functions encode and decode.
  return RecordFile::open(path_in(dir, kPasswordFile), PasswordRecord::kSize);
}

RecordFile open_master_file(std::string_view dir) {
  return RecordFile::open(path_in(dir, kMasterFile), MasterRecord::kSize);
}

}  // namespace kelv::data
