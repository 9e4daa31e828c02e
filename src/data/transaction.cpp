#include "data/transaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/file_names.h"
#include "data/file_ops.h"
#include "data/folder.h"
#include "data/journal.h"
#include "data/journal_format.h"
#include "data/records.h"
#include "values/fatal.h"

namespace kelv::data {

namespace {

using Bytes = std::vector<std::uint8_t>;

namespace fmt = journal_format;

std::string folder_path(std::string_view dir) {
  return dir.empty() ? std::string(".") : std::string(dir);
}

struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> folder_id(std::string_view dir) {
  struct stat st;
  if (::stat(folder_path(dir).c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return std::nullopt;
  }
  return FolderId{st.st_dev, st.st_ino};
}

// ---- small file helpers ---------------------------------------------------------------------

bool write_all(int fd, const std::uint8_t* bytes, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = file_ops::pwrite(fd, bytes + done, size - done, offset + off_t(done));
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, std::uint8_t* bytes, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes + got, size - got, offset + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

int sync_folder(std::string_view dir) {
  return Folder(dir).sync();
}

// After the commit point: the change is made whatever this returns, but a failure is said.
int sync_folder_after_commit(std::string_view dir) {
  return Folder(dir).sync(true);
}

// After the commit point nothing may count as a failure of the change.
void sync_folder_quietly(std::string_view dir) {
  Folder(dir).sync(true);
}

// What kelvmast.dat of the folder is, asked of a descriptor (one that reads nothing, so a member
// who may not read it still learns its mode); false when it is no plain file of its own.
bool master_stat(const Folder& folder, struct stat& st) {
  int error = 0;
  const int fd = folder.open_plain(kMasterFile, O_PATH, error, &st);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A created file gets its final mode at once; the umask may only have narrowed it, and the
// group of the master file keeps a shared folder shared.
void give_mode(int fd, const Folder& folder, mode_t mode) {
  ::fchmod(fd, mode & 0666);
  struct stat st;
  if (master_stat(folder, st)) {
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
}

// ---- locks ----------------------------------------------------------------------------------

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

// Who holds a lock on the folder `st` as /proc/locks tells it: "pid N" and, where its name can
// be read, the program ("pid N kelvtool"); empty where the system does not say.
std::string lock_holder(const struct stat& st) {
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return {};
  char line[256];
  long pid = 0;
  while (pid == 0 && std::fgets(line, sizeof line, locks)) {
    char kind[16];
    unsigned major_id = 0;
    unsigned minor_id = 0;
    unsigned long inode = 0;
    long holder = 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after the
    // number and fails the match.
    if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &holder, &major_id, &minor_id,
                    &inode) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && major_id == major(st.st_dev) &&
        minor_id == minor(st.st_dev) && inode == st.st_ino && holder > 0 &&
        holder != static_cast<long>(::getpid())) {
      pid = holder;
    }
  }
  std::fclose(locks);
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
      const bool plain = !program.empty() && std::all_of(program.begin(), program.end(), [](char c) {
        return c > 0x20 && c < 0x7f;
      });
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
      if (!take_flock(h->fd, LOCK_EX, folder)) values::fatal_file_error(folder, "lock", errno);
      ++g_generation;
    }
    ++(exclusive ? h->exclusive : h->shared);
    return id;
  }
  if (!take_flock(fd, exclusive ? LOCK_EX : LOCK_SH, folder)) {
    const int error = errno;
    ::close(fd);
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

// ---- play-back ------------------------------------------------------------------------------

// A saved range: where it goes in its file, and where its bytes lie in the journal (they are
// read from there when played, so a journal of any size is played in bounded memory).
struct SavedRange {
  std::uint64_t offset = 0;
  std::uint64_t at = 0;
  std::uint64_t size = 0;
};

struct JournalFile {
  std::string name;
  bool created = false;
  std::uint64_t size = 0;
  mode_t mode = 0600;  // as the writer found it; never applied
  std::vector<SavedRange> ranges;
  std::uint64_t saved = 0;  // bytes of all ranges
};

// No data file of the program comes near this; a journal that says more is no journal of it,
// and every offset below it is one the system calls take.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 40;
// A journal lists each file once, and only the program's names: a thousand and a few.
constexpr std::size_t kMostFiles = 1100;
// Saved ranges are kept as places in the journal, 24 bytes each: this many take 12 MB.
constexpr std::size_t kMostRanges = std::size_t{1} << 19;

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
         name.find('\0') == name.npos;
}

bool digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_summary_temp_name(std::string_view name) {
  return name.starts_with(kSummaryTempPrefix) && digits(name.substr(kSummaryTempPrefix.size()));
}

// A name as a line may show it: printable ASCII as is, any other byte as \xHH.
std::string shown_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f && c != '\\' && c != '"') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    }
  }
  return out + "\"";
}

// Reads a journal front to back through a small buffer.
class JournalStream {
 public:
  explicit JournalStream(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t at() const { return at_; }
  std::uint64_t left() const { return size_ - at_; }
  // `n` bytes into `out` (nullptr: only through the CRC), false at a read error (errno).
  bool take(std::uint8_t* out, std::uint64_t n, std::uint32_t& crc) {
    while (n > 0) {
      if (pos_ == end_) {
        const ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(at_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          if (got == 0) errno = EIO;
          return false;
        }
        pos_ = 0;
        end_ = static_cast<std::size_t>(got);
      }
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - pos_));
      crc = fmt::crc32_more(crc, buffer_.data() + pos_, step);
      if (out) {
        std::memcpy(out, buffer_.data() + pos_, step);
        out += step;
      }
      pos_ += step;
      at_ += step;
      n -= step;
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
  std::array<std::uint8_t, 64 * 1024> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// Parses the good records; a reason when the journal is damaged beyond a torn tail (a record
// naming no listed file, a name twice, more files or ranges than any change makes). `torn` when
// not even its first record is whole; `error` when it could not be read.
std::string parse_journal(int fd, std::uint64_t journal_size,
                          std::map<std::uint32_t, JournalFile>& files, bool& torn, int& error) {
  JournalStream in(fd, journal_size);
  bool first = true;
  torn = false;
  std::set<std::string> names;
  std::size_t ranges = 0;
  std::uint8_t head[fmt::kHeadSize];
  std::uint8_t fixed[fmt::kFileFixed + fmt::kLongestName];
  while (in.left() >= fmt::kHeadSize + fmt::kCrcSize) {
    std::uint32_t crc = fmt::kCrcStart;
    if (!in.take(head, sizeof head, crc)) break;
    const fmt::RecordHead h = fmt::decode_head(head);
    const std::uint64_t n = h.length;
    if (n + fmt::kCrcSize > in.left()) break;  // torn
    // What a record keeps in memory is read; the saved bytes only pass through the CRC.
    const std::uint64_t kept = h.kind == fmt::kRangeKind
                                   ? std::min<std::uint64_t>(n, fmt::kRangeFixed)
                                   : std::min<std::uint64_t>(n, sizeof fixed);
    const std::uint64_t payload_at = in.at();
    if (!in.take(fixed, kept, crc)) {
      error = errno;
      return {};
    }
    const std::optional<fmt::RangeHead> range = fmt::decode_range(h, fixed);
    // A range is judged by its head before its bytes are read: one that claims gigabytes of a
    // small file is refused at once.
    if (!first && range) {
      const auto it = files.find(range->id);
      if (it != files.end() &&
          (range->offset > kLargestFile || range->size > kLargestFile - range->offset ||
           it->second.saved + range->size > it->second.size)) {
        return "it saves bytes of " + shown_name(it->second.name) +
               " past the size it gives the file";
      }
    }
    if (!in.take(nullptr, n - kept, crc)) {
      error = errno;
      return {};
    }
    std::uint8_t stored[fmt::kCrcSize];
    std::uint32_t ignored = fmt::kCrcStart;
    if (!in.take(stored, sizeof stored, ignored)) {
      error = errno;
      return {};
    }
    if (fmt::crc_end(crc) != fmt::decode_crc(stored)) break;
    const std::uint8_t* payload = fixed;
    if (first) {
      // Whole and sound, so not torn: a journal of another version (or none of the program's),
      // which only its writer can play back. Deleting it would keep a half-made change.
      if (fmt::decode_header(h, payload) == fmt::Version::another) {
        const std::string header(reinterpret_cast<const char*>(payload),
                                 static_cast<std::size_t>(std::min<std::uint64_t>(kept, 16)));
        return "it is no journal this version of the program can read (its first record, kind " +
               shown_name(std::string(1, h.kind)) + ", reads " + shown_name(header) + ", not \"" +
               std::string(fmt::kMagic) +
               "\"); roll it back with the version of the program that wrote it";
      }
      first = false;
      continue;
    }
    if (const std::optional<fmt::FileEntry> entry = fmt::decode_file(h, payload)) {
      if (files.size() >= kMostFiles) {
        return "it lists more than " + std::to_string(kMostFiles) + " files, which no change makes";
      }
      JournalFile f;
      const std::uint32_t id = entry->id;
      f.created = entry->created;
      f.size = entry->size;
      f.mode = static_cast<mode_t>(entry->mode);
      f.name = entry->name;
      if (files.contains(id)) return "it lists file number " + std::to_string(id) + " twice";
      if (!names.insert(f.name).second) return "it lists " + shown_name(f.name) + " twice";
      files[id] = std::move(f);
    } else if (h.kind == fmt::kFileKind && n > sizeof fixed) {
      return "it is damaged: a file record longer than any name";
    } else if (range) {
      const auto it = files.find(range->id);
      if (it == files.end()) return "it is damaged: a saved range names no file listed before it";
      if (++ranges > kMostRanges) {
        return "it saves more than " + std::to_string(kMostRanges) +
               " ranges, which no change makes";
      }
      JournalFile& f = it->second;
      const SavedRange r{range->offset, payload_at + fmt::kRangeFixed, range->size};
      // Disjoint ranges inside the size before: their bytes add up to no more than it.
      if (r.offset > kLargestFile || r.size > kLargestFile - r.offset ||
          f.saved + r.size > f.size) {
        return "it saves bytes of " + shown_name(f.name) + " past the size it gives the file";
      }
      f.saved += r.size;
      f.ranges.push_back(r);
    } else {
      return "it is damaged: a record of an unknown kind";
    }
  }
  torn = first;
  return {};
}

// A file as play-back will touch it, checked before anything is written.
struct Planned {
  const JournalFile* f = nullptr;
  int fd = -1;  // the plain file to restore; -1 with `recreate` or for a created file
  bool recreate = false;
};

// Whether the writer of the journal, its owner and group, could have written the file `st`:
// play-back writes only what the change it undoes could have written.
bool writer_could_write(const struct stat& journal, const struct stat& st) {
  if (journal.st_uid == 0) return true;
  if (journal.st_uid == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
  if (journal.st_gid == st.st_gid) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// Why play-back must not touch `f` (empty when it may), or -1 in `error` with errno when the
// file cannot be opened now for another reason (the journal waits for the next try).
std::string plan_file(const Folder& folder, const struct stat& journal, const JournalFile& f,
                      Planned& p, int& error, int access) {
  const std::string name = shown_name(f.name);
  p.f = &f;
  if (!plain_name(f.name) || !(is_program_file_name(f.name) || is_summary_temp_name(f.name))) {
    return "it names " + name + ", which is not a file of the program in this folder";
  }
  if ((f.mode & 07000) != 0) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(f.mode & 07777));
    return "it gives " + name + " the mode " + mode +
           " (setuid, setgid or sticky), which the program never gives a file";
  }
  if (f.size > kLargestFile) {
    return "it gives " + name + " a size of " + std::to_string(f.size) +
           " bytes, which no data file has";
  }
  if (is_summary_temp_name(f.name) && (!f.created || !f.ranges.empty())) {
    return "it says the temporary file " + name + " was there before the change";
  }
  std::uint64_t restored = 0;
  for (const SavedRange& r : f.ranges) restored = std::max(restored, r.offset + r.size);
  struct stat st;
  if (f.created) {
    // The change made the file; it goes again. The password and master files are made only by
    // init, in a folder without users, and a history file with its header only.
    struct stat master;
    const bool users = master_stat(folder, master) &&
                       master.st_size >= static_cast<off_t>(MasterRecord::kSize);
    const bool main_file = f.name == kPasswordFile || f.name == kMasterFile;
    if (main_file && users) {
      return "it says " + name + " was made by the change, but kelvmast.dat holds users";
    }
    const std::uint64_t limit =
        f.name.starts_with("hist") ? HistoryRecord::kSize : ~std::uint64_t{0};
    int open_error = 0;
    const int fd = folder.open_plain(f.name, O_PATH, open_error, &st);
    if (fd >= 0) {
      ::close(fd);
      if (static_cast<std::uint64_t>(st.st_size) > limit) {
        return "it says " + name + " was made by the change, but it holds " +
               std::to_string(st.st_size) + " bytes of entries";
      }
      // Who made a file owns it: the password and master files go only with a journal of
      // their own owner (a killed init), whoever else wrote it.
      if (main_file ? st.st_uid != journal.st_uid : !writer_could_write(journal, st)) {
        return "it says " + name + " was made by the change, but the journal's owner did " +
               "not make it";
      }
    }
    return {};
  }
  p.fd = ::openat(folder.fd(), f.name.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (p.fd < 0 && errno == ENOENT) {
    p.recreate = true;  // erased by the change
    if (f.size > restored) return "it would make " + name + " longer than the bytes it saved";
    return {};
  }
  if (p.fd < 0 && errno == ELOOP) return name + " is a symbolic link";
  if (p.fd < 0) {
    error = errno;
    return {};
  }
  if (::fstat(p.fd, &st) != 0) {
    error = errno;
    return {};
  }
  if (!S_ISREG(st.st_mode)) return name + " is not a plain file (a pipe, a device or a folder)";
  if (st.st_nlink != 1) {
    return name + " has " + std::to_string(st.st_nlink) +
           " hard links; a data file must be a file of its own";
  }
  if (!writer_could_write(journal, st)) {
    return "its owner could not have written " + name +
           " (the journal is a member's, the file another's and not theirs to write)";
  }
  if (f.size > std::max<std::uint64_t>(restored, static_cast<std::uint64_t>(st.st_size))) {
    return "it would make " + name + " longer than the bytes it saved";
  }
  return {};
}

struct JournalPlan {
  bool present = false;
  bool torn = false;
  std::string problem;  // why it is not played; empty when it is
  int error = 0;        // it cannot be played now (errno), when no problem was found
  int fd = -1;          // the journal, whose saved bytes play-back reads
  std::map<std::uint32_t, JournalFile> files;
  std::vector<Planned> planned;

  JournalPlan() = default;
  JournalPlan(const JournalPlan&) = delete;
  JournalPlan& operator=(const JournalPlan&) = delete;
  ~JournalPlan() {
    for (const Planned& p : planned) {
      if (p.fd >= 0) ::close(p.fd);
    }
    if (fd >= 0) ::close(fd);
  }
};

// Reads and judges the journal of `folder` without writing anything; `access` is how the files
// to restore are opened.
void plan_play_back(const Folder& folder, JournalPlan& plan, int access = O_RDWR) {
  const int fd = ::openat(folder.fd(), std::string(kJournalFile).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return;
  plan.present = true;
  if (fd < 0 && errno == ELOOP) {
    plan.problem = "it is a symbolic link";
    return;
  }
  if (fd < 0) {
    plan.error = errno;
    return;
  }
  plan.fd = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    plan.error = errno;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    plan.problem = "it is not a plain file (a pipe, a device or a folder)";
    return;
  }
  if (st.st_nlink != 1) {
    plan.problem = "it has " + std::to_string(st.st_nlink) + " hard links";
    return;
  }
  plan.problem = parse_journal(fd, static_cast<std::uint64_t>(st.st_size), plan.files, plan.torn,
                               plan.error);
  // A torn first record: its flush never ended, so no data byte was written after it.
  if (!plan.problem.empty() || plan.error != 0 || plan.torn) return;
  for (const auto& [id, f] : plan.files) {
    Planned& p = plan.planned.emplace_back();
    plan.problem = plan_file(folder, st, f, p, plan.error, access);
    if (!plan.problem.empty() || plan.error != 0) return;
  }
}

// Copies the saved range `r` from the journal back into `fd`, a block at a time.
bool put_back(int journal, int fd, const SavedRange& r) {
  std::array<std::uint8_t, 64 * 1024> block;
  for (std::uint64_t done = 0; done < r.size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), r.size - done));
    if (!read_all(journal, block.data(), n, static_cast<off_t>(r.at + done)) ||
        !write_all(fd, block.data(), n, static_cast<off_t>(r.offset + done))) {
      return false;
    }
    done += n;
  }
  return true;
}

bool restore_file(const Folder& folder, int journal, const Planned& p) {
  const JournalFile& f = *p.f;
  if (f.created) {
    return folder.erase(f.name) == 0 || errno == ENOENT;
  }
  int fd = p.fd;
  if (p.recreate) {
    // Made again as any new file of the folder is; the journal's mode and owner are not used.
    const mode_t mode = new_file_mode(folder.dir());
    fd = folder.create(f.name, O_RDWR, mode);
    if (fd < 0) return false;
    give_mode(fd, folder, mode);
  }
  bool ok = true;
  for (const SavedRange& r : f.ranges) ok = ok && put_back(journal, fd, r);
  ok = ok && file_ops::ftruncate(fd, static_cast<off_t>(f.size)) == 0;
  ok = ok && file_ops::fsync(fd) == 0;
  if (p.recreate) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return ok;
}

std::string bad_journal_line(std::string_view dir, const std::string& problem) {
  const std::string folder = folder_path(dir);
  return path_in(dir, kJournalFile) + " is not rolled back: " + problem +
         ". Nothing was changed. The person in charge can look at it with \"kelvtool journal " +
         folder + "\" and set it aside with \"kelvtool journal --set-aside " + folder + "\"";
}

// Plays the journal of `dir` back and deletes it; the caller holds the exclusive lock. False
// with errno set when it cannot be done now; the journal then stays for the next try. A journal
// that must not be played is the error stop.
bool play_back(const Folder& folder) {
  const std::string dir = folder.dir();
  JournalPlan plan;
  plan_play_back(folder, plan);
  if (!plan.present) return true;
  if (!plan.problem.empty())
    values::fatal_stop(bad_journal_line(dir, plan.problem), values::kBadJournal);
  if (plan.error != 0) {
    errno = plan.error;
    return false;
  }
  if (!plan.torn) {
    for (const Planned& p : plan.planned) {
      if (!restore_file(folder, plan.fd, p)) return false;
    }
    if (sync_folder(dir) != 0) return false;
  }
  if (folder.erase(kJournalFile) != 0 && errno != ENOENT) return false;
  sync_folder_quietly(dir);
  return true;
}

// ---- the active change ----------------------------------------------------------------------

struct TxFile {
  std::uint32_t id = 0;
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  long long size = 0;  // before the change
  bool created = false;
  std::vector<std::pair<long long, long long>> saved;  // sorted, disjoint [from, to)
};

struct ActiveTx {
  std::string dir;
  FolderId folder;
  long serial = 0;
  int journal_fd = -1;
  long long journal_end = 0;
  Bytes pending;           // records not yet written
  bool unflushed = false;  // records written but not flushed yet
  bool listed = false;     // the journal's own name is flushed in the folder
  bool renamed = false;    // a name of the folder was made, erased or moved (not the journal's)
  std::deque<TxFile> files;
  std::map<std::pair<dev_t, ino_t>, TxFile*> by_id;
  std::unordered_map<std::string, TxFile*> by_name;
  // The listing each descriptor led to, and what the open of a descriptor found, valid while
  // g_fd_epoch keeps the value it had then: a change of a thousand files finds each again
  // without asking the system.
  std::unordered_map<int, TxFile*> by_fd;
  std::unordered_map<int, struct stat> opened;
  long by_fd_epoch = 0;
  std::map<std::string, bool> folders;  // a path's folder part: is it this folder

  std::string journal_path() const { return path_in(dir, kJournalFile); }
};

std::unique_ptr<ActiveTx> g_tx;
long g_serial = 0;
// Moves on whenever a descriptor may come to stand for another file (a close, an erasure, a
// rename, a creation), so that a descriptor seen before still names the same listing.
long g_fd_epoch = 0;

void on_error_stop();

// The name of `path` when it lies in the change's folder.
std::optional<std::string> name_in_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string part = slash == path.npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == path.npos ? path : path.substr(slash + 1);
  auto [it, fresh] = g_tx->folders.try_emplace(part, false);
  if (fresh) {
    const std::optional<FolderId> id = folder_id(part);
    it->second = id && *id == g_tx->folder;
  }
  if (!it->second || !plain_name(name)) return std::nullopt;
  // Nothing else of the folder is the program's to restore, so a journal never names it.
  if (!is_program_file_name(name) && !is_summary_temp_name(name)) return std::nullopt;
  return name;
}

// The journal's records, the header first.
Bytes& pending_records() {
  if (g_tx->journal_end == 0 && g_tx->pending.empty()) fmt::append_header(g_tx->pending);
  return g_tx->pending;
}

TxFile& list_file(const std::string& name, bool created, long long size, mode_t mode, uid_t uid,
                  gid_t gid) {
  TxFile& f = g_tx->files.emplace_back();
  f.id = static_cast<std::uint32_t>(g_tx->files.size() - 1);
  f.name = name;
  f.size = size;
  f.created = created;
  fmt::append_file(
      pending_records(),
      fmt::FileEntry{f.id, created, static_cast<std::uint64_t>(size),
                     static_cast<std::uint32_t>(mode & 0777), static_cast<std::uint32_t>(uid),
                     static_cast<std::uint32_t>(gid), name});
  g_tx->by_name.emplace(name, &f);
  return f;
}

TxFile* find_by_name(const std::string& name) {
  const auto it = g_tx->by_name.find(name);
  return it == g_tx->by_name.end() ? nullptr : it->second;
}

void set_identity(TxFile& f, dev_t dev, ino_t ino) {
  if (f.dev != 0 || f.ino != 0) {
    const auto it = g_tx->by_id.find({f.dev, f.ino});
    if (it != g_tx->by_id.end() && it->second == &f) g_tx->by_id.erase(it);
  }
  f.dev = dev;
  f.ino = ino;
  g_tx->by_id[{dev, ino}] = &f;
}

void check_fd_epoch() {
  ActiveTx& t = *g_tx;
  if (t.by_fd_epoch != g_fd_epoch) {
    t.by_fd.clear();
    t.opened.clear();
    t.by_fd_epoch = g_fd_epoch;
  }
}

// The listing of the open file `fd` at `path`, made on its first touch; nothing for a file
// outside the folder.
TxFile* file_for(const std::string& path, int fd) {
  ActiveTx& t = *g_tx;
  check_fd_epoch();
  if (const auto known = t.by_fd.find(fd); known != t.by_fd.end()) return known->second;
  const std::optional<std::string> name = name_in_folder(path);
  if (!name) return nullptr;
  struct stat st;
  if (const auto seen = t.opened.find(fd); seen != t.opened.end()) {
    st = seen->second;  // opened inside the change, and unwritten since: still so
  } else if (::fstat(fd, &st) != 0) {
    values::fatal_file_error(path, "stat", errno);
  }
  auto found = [&](TxFile* f) { return t.by_fd[fd] = f; };
  if (const auto it = t.by_id.find({st.st_dev, st.st_ino}); it != t.by_id.end()) {
    return found(it->second);
  }
  // The same name over another file: one renamed into its place during the change.
  if (TxFile* f = find_by_name(*name)) {
    set_identity(*f, st.st_dev, st.st_ino);
    return found(f);
  }
  TxFile& f = list_file(*name, false, st.st_size, st.st_mode, st.st_uid, st.st_gid);
  set_identity(f, st.st_dev, st.st_ino);
  return found(&f);
}

void write_journal(bool flush);
void open_journal();

// A saved range of `size` bytes the caller holds, written to the journal straight from them
// (after the records pending before it): a shifted tail is megabytes, not copied again.
void write_range_record(std::uint32_t id, long long offset, const std::uint8_t* bytes,
                        std::size_t size) {
  ActiveTx& t = *g_tx;
  write_journal(false);
  open_journal();
  const auto head = fmt::range_head({id, static_cast<std::uint64_t>(offset), size});
  const auto crc = fmt::range_crc(head, bytes);
  const std::string path = t.journal_path();
  long long at = t.journal_end;
  using Piece = std::pair<const std::uint8_t*, std::size_t>;
  for (const auto& [p, n] :
       {Piece{head.data(), head.size()}, Piece{bytes, size}, Piece{crc.data(), crc.size()}}) {
    if (!write_all(t.journal_fd, p, n, at)) values::fatal_file_error(path, "write", errno);
    at += static_cast<long long>(n);
  }
  t.journal_end = at;
  t.unflushed = true;
}

// Journals the original bytes of [from, to) that are not saved yet: read from the file, or
// taken from `original` (the file's bytes from `from` on, read by the caller).
void save_range(TxFile& f, const std::string& path, int fd, long long from, long long to,
                const std::uint8_t* original = nullptr) {
  if (f.created) return;
  to = std::min(to, f.size);
  if (from >= to) return;
  long long at = from;
  auto save_gap = [&](long long a, long long b) {
    if (a >= b) return;
    // Built in place in the pending records: a shifted tail saves megabytes at once.
    Bytes& out = pending_records();
    const auto size = static_cast<std::size_t>(b - a);
    constexpr std::size_t kCopied = 64 * 1024;  // a larger range the caller holds goes straight
    if (original && size > kCopied) {
      write_range_record(f.id, a, original + (a - from), size);
      return;
    }
    const std::size_t start = out.size();
    std::uint8_t* bytes = fmt::begin_range(out, {f.id, static_cast<std::uint64_t>(a), size});
    if (original) {
      std::copy_n(original + (a - from), size, bytes);
    } else if (!read_all(fd, bytes, size, static_cast<off_t>(a))) {
      values::fatal_file_error(path, "read", errno);
    }
    fmt::end_range(out, start);
  };
  // The ranges saved so far that reach `from` or beyond; a long change saves thousands, in
  // order, so each save looks only at its neighbours.
  auto& saved = f.saved;
  auto first = std::lower_bound(saved.begin(), saved.end(), from,
                                [](const auto& r, long long v) { return r.second < v; });
  if (first != saved.end() && first->first <= from && to <= first->second) return;
  for (auto r = first; r != saved.end() && r->first < to && at < to; ++r) {
    save_gap(at, std::min(r->first, to));
    at = std::max(at, r->second);
  }
  save_gap(at, to);
  long long a = from;
  long long b = to;
  auto last = first;
  for (; last != saved.end() && last->first <= b; ++last) {
    a = std::min(a, last->first);
    b = std::max(b, last->second);
  }
  if (first == last) {
    saved.insert(first, {a, b});
  } else {
    *first = {a, b};
    saved.erase(first + 1, last);
  }
}

// Writes the pending records, and with `flush` makes them durable before the data write they
// guard. Without it (a change saving much ahead) they only leave memory: nothing they guard is
// written before the flush.
void open_journal() {
  ActiveTx& t = *g_tx;
  if (t.journal_fd >= 0) return;
  const Folder folder = locked_folder(t.folder, t.dir);
  const mode_t mode = new_file_mode(t.dir);
  t.journal_fd = folder.create(kJournalFile, O_WRONLY, mode);
  if (t.journal_fd < 0) values::fatal_file_error(t.journal_path(), "create", errno);
  give_mode(t.journal_fd, folder, mode);
}

void write_journal(bool flush) {
  ActiveTx& t = *g_tx;
  if (t.pending.empty() && !(flush && t.unflushed)) return;
  const std::string path = t.journal_path();
  open_journal();
  if (!t.pending.empty()) {
    if (!write_all(t.journal_fd, t.pending.data(), t.pending.size(), t.journal_end)) {
      values::fatal_file_error(path, "write", errno);
    }
    t.journal_end += static_cast<long long>(t.pending.size());
    t.pending.clear();
    t.unflushed = true;
  }
  if (!flush) return;
  if (file_ops::fdatasync(t.journal_fd) != 0) values::fatal_file_error(path, "flush", errno);
  t.unflushed = false;
  if (!t.listed && sync_folder(t.dir) != 0)
    values::fatal_file_error(folder_path(t.dir), "flush", errno);
  t.listed = true;
}

void flush_journal() {
  write_journal(true);
}

bool is_current(long serial) {
  return g_tx && g_tx->serial == serial;
}

// Ends the active change without committing it: the journal is played back at once. False
// when that failed (the journal then waits for the next start).
bool roll_back_active() {
  ActiveTx& t = *g_tx;
  t.pending.clear();
  if (t.journal_fd >= 0) {
    ::close(t.journal_fd);
    t.journal_fd = -1;
  }
  return play_back(locked_folder(t.folder, t.dir));
}

void end_active() {
  const FolderId id = g_tx->folder;
  g_tx.reset();
  release(id, true);
  ++g_generation;
}

void say_not_undone(const std::string& journal, int error) {
  std::fprintf(stderr, "%s: %s: the change could not be undone now (%s); the next start does it\n",
               values::error_stop_program(), journal.c_str(), std::strerror(error));
}

void on_error_stop() {
  if (!g_tx) return;
  const std::string dir = folder_path(g_tx->dir);
  if (roll_back_active()) {
    std::fprintf(stderr, "%s: the change was not made; %s is as it was\n",
                 values::error_stop_program(), dir.c_str());
  } else {
    say_not_undone(g_tx->journal_path(), errno);
  }
  std::fflush(stderr);
}

bool journal_exists(std::string_view dir) {
  struct stat st;
  return Folder(dir).look(kJournalFile, st);
}

}  // namespace

// ---- public ---------------------------------------------------------------------------------

bool is_program_file_name(std::string_view name) {
  if (name == kPasswordFile || name == kMasterFile || name == kSummaryFile) return true;
  return name.size() == 11 && name.starts_with("hist") && name.ends_with(".dat") &&
         digits(name.substr(4, 3)) && name.substr(4, 3) != "000";
}

JournalReport inspect_journal(std::string_view dir) {
  JournalReport report;
  JournalPlan plan;
  plan_play_back(Folder(dir), plan, O_RDONLY);
  report.present = plan.present;
  report.problem = plan.problem;
  if (plan.problem.empty() && plan.error != 0) {
    report.problem = std::string("it cannot be read now: ") + std::strerror(plan.error);
  }
  if (plan.torn) report.files.push_back("(torn before its first record: nothing to roll back)");
  for (const auto& [id, f] : plan.files) {
    std::string line = shown_name(f.name) + ": ";
    if (f.created) {
      line += "made by the change; rolling back removes it";
    } else {
      line += std::to_string(f.ranges.size()) + " saved range(s), " + std::to_string(f.saved) +
              " byte(s); rolling back cuts it to " + std::to_string(f.size) + " byte(s)";
    }
    report.files.push_back(std::move(line));
  }
  return report;
}

std::string set_journal_aside(std::string_view dir) {
  if (g_tx) return "a change of this process is in progress";
  const FolderId id = acquire(dir, true);
  const std::string from = path_in(dir, kJournalFile);
  const std::string to = path_in(dir, kSetAsideJournalFile);
  std::string failure;
  const Folder folder = locked_folder(id, dir);
  struct stat st;
  if (!folder.look(kJournalFile, st)) {
    failure = from + ": " + std::strerror(errno);
  } else if (::renameat2(folder.fd(), std::string(kJournalFile).c_str(), folder.fd(),
                         std::string(kSetAsideJournalFile).c_str(), RENAME_NOREPLACE) != 0) {
    failure = errno == EEXIST ? to + " exists already; move it away first"
                              : from + ": " + std::strerror(errno);
  } else if (sync_folder(dir) != 0) {
    failure = folder_path(dir) + ": set aside, but not yet safe on disk: " + std::strerror(errno);
  }
  release(id, true);
  return failure;
}

Transaction::Transaction(std::string_view dir) {
  if (g_tx) {
    const std::optional<FolderId> id = folder_id(dir);
    if (!id || !(*id == g_tx->folder))
      values::fatal_file_error(folder_path(dir), "transaction", EBUSY);
    serial_ = g_tx->serial;
    joined_ = true;
    return;
  }
  const FolderId id = acquire(dir, true);
  if (!play_back(locked_folder(id, dir))) {
    const int error = errno;
    release(id, true);
    values::fatal_file_error(path_in(dir, kJournalFile), "roll back", error);
  }
  g_tx = std::make_unique<ActiveTx>();
  g_tx->dir = std::string(dir);
  g_tx->folder = id;
  g_tx->serial = serial_ = ++g_serial;
  values::set_failure_hook(&on_error_stop);
}

Transaction::~Transaction() {
  if (done_ || !is_current(serial_)) return;
  // A part of a change given up while the change goes on: the error stop, which undoes all of
  // it, before any later write of the outer change could go unguarded. Left by an exception,
  // the outer change is being left too: the whole change goes at once.
  if (joined_ && std::uncaught_exceptions() == 0) {
    values::fatal_file_error(g_tx->journal_path(), "commit", EINVAL);
  }
  const bool undone = roll_back_active();
  const std::string journal = g_tx->journal_path();
  const int error = errno;
  end_active();
  if (!undone) say_not_undone(journal, error);
}

void Transaction::commit() {
  if (done_ || !is_current(serial_)) return;
  if (joined_) {
    done_ = true;
    return;
  }
  ActiveTx& t = *g_tx;
  t.pending.clear();  // saved ranges that no write followed
  if (t.journal_fd >= 0) {
    // A change of a few files flushes each and the folder. One of many (an import) flushes the
    // file system once instead of the device once per file: far quicker, though it waits for
    // what others wrote meanwhile too, which a small change should not. Before Linux 5.8
    // syncfs reports no write-back error, so there each file is flushed after it as well: clean
    // by then, but each flush still empties the device's cache (on ext4 about a millisecond a
    // file), so where syncfs reports the errors of the file system's write-back since the
    // journal was opened, which covers every write of the change, it is not repeated.
    constexpr std::size_t kFewFiles = 8;
    const bool many = t.files.size() > kFewFiles;
    if (many && file_ops::syncfs(t.journal_fd) != 0) {
      values::fatal_file_error(folder_path(t.dir), "flush", errno);
    }
    const Folder folder = locked_folder(t.folder, t.dir);
    for (const TxFile& f : t.files) {
      if (many && file_ops::syncfs_reports_write_errors()) break;
      const std::string path = path_in(t.dir, f.name);
      const int fd = ::openat(folder.fd(), f.name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0 && errno == ENOENT) continue;  // erased by the change
      if (fd < 0) values::fatal_file_error(path, "open", errno);
      struct stat st;
      // Another file put under the name by someone else is none of the change's to flush.
      if (f.dev != 0 && (::fstat(fd, &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino)) {
        ::close(fd);
        continue;
      }
      if (file_ops::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        values::fatal_file_error(path, "flush", error);
      }
      ::close(fd);
    }
    // The journal's own name was flushed before the first write it guards: a change that made,
    // erased and moved no name leaves the folder nothing else to flush before the commit.
    if ((t.renamed || many) && sync_folder(t.dir) != 0)
      values::fatal_file_error(folder_path(t.dir), "flush", errno);
    const std::string journal = t.journal_path();
    // The change happens here.
    if (folder.erase(kJournalFile) != 0) values::fatal_file_error(journal, "erase", errno);
    ::close(t.journal_fd);
    t.journal_fd = -1;
    if (sync_folder_after_commit(t.dir) != 0) {
      // Made: nothing may roll it back now, but a power loss could still bring the journal back.
      const int error = errno;
      const std::string shown = folder_path(t.dir);
      end_active();
      values::fatal_stop(shown +
                             ": the change was made, but not yet safe on disk (flushing the folder "
                             "failed: " +
                             std::strerror(error) + ")",
                         error);
    }
  }
  end_active();
  // Only now: a commit that failed short of its end and was left by an exception (a trapped
  // failure) leaves the change to the destructor, which rolls it back.
  done_ = true;
}

ReadLock::ReadLock(std::string_view dir, bool roll_back_leftover) {
  for (;;) {
    const FolderId id = acquire(dir, false);
    held_ = true;
    dev_ = id.dev;
    ino_ = id.ino;
    // Under a shared lock no writer is at work: a journal now is a leftover. One of this
    // process's own change is not.
    const bool own_change = g_tx && g_tx->folder == id;
    if (!roll_back_leftover || own_change || !journal_exists(dir)) return;
    release(id, false);
    held_ = false;
    recover_folder(dir);
  }
}

ReadLock::~ReadLock() {
  if (held_) release(FolderId{static_cast<dev_t>(dev_), static_cast<ino_t>(ino_)}, false);
}

bool recover_folder(std::string_view dir) {
  if (!journal_exists(dir)) return false;
  if (g_tx) return false;  // this process's own change is in progress
  const FolderId id = acquire(dir, true);
  const bool found = journal_exists(dir);
  if (!play_back(locked_folder(id, dir))) {
    const int error = errno;
    release(id, true);
    values::fatal_file_error(path_in(dir, kJournalFile), "roll back", error);
  }
  release(id, true);
  return found;
}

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

void set_lock_wait_limit(double seconds, int exit_code) {
  g_wait_limit = seconds;
  g_wait_exit = exit_code;
}

void guard_process() {
  std::signal(SIGXFSZ, SIG_IGN);
  const struct rlimit none = {0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  // A core_pattern that pipes to a collector does not heed the limit; this it does.
  ::prctl(PR_SET_DUMPABLE, 0);
}

void give_new_file_mode(int fd, std::string_view dir) {
  give_mode(fd, Folder(dir), static_cast<mode_t>(new_file_mode(dir)));
}

unsigned new_file_mode(std::string_view dir) {
  struct stat st;
  if (master_stat(Folder(dir), st)) return st.st_mode & 0666;
  return 0600;
}

namespace journal {

bool active() {
  return g_tx != nullptr;
}

void closing(int) {
  ++g_fd_epoch;
}

long generation() {
  return g_generation;
}

void bump_generation() {
  ++g_generation;
}

void before_write(const std::string& path, int fd, long long offset, long long size) {
  if (!g_tx) return;
  TxFile* f = file_for(path, fd);
  if (!f) return;
  save_range(*f, path, fd, offset, offset + size);
  flush_journal();
}

void save_ahead(const std::string& path, int fd, long long offset, long long size,
                const std::uint8_t* original) {
  if (!g_tx) return;
  if (TxFile* f = file_for(path, fd)) save_range(*f, path, fd, offset, offset + size, original);
  constexpr std::size_t kHeld = 1 << 20;  // what a long run of saves keeps in memory at most
  if (g_tx->pending.size() >= kHeld) write_journal(false);
}

bool before_create(const std::string& path) {
  const PathParts parts = split_path(path);
  struct stat st;
  if (Folder(parts.dir).look(parts.name, st)) return true;
  if (!g_tx) return false;
  const std::optional<std::string> name = name_in_folder(path);
  if (!name || find_by_name(*name)) return false;
  list_file(*name, true, 0, 0, 0, 0);
  g_tx->renamed = true;
  flush_journal();
  return false;
}

void after_create(const std::string& path, int fd, unsigned mode) {
  ++g_fd_epoch;
  give_mode(fd, Folder(split_path(path).dir), static_cast<mode_t>(mode));
  if (!g_tx) return;
  const std::optional<std::string> name = name_in_folder(path);
  if (!name) return;
  TxFile* f = find_by_name(*name);
  struct stat st;
  if (f && ::fstat(fd, &st) == 0) set_identity(*f, st.st_dev, st.st_ino);
}

void opened(int fd, const struct stat& st) {
  if (!g_tx) return;
  check_fd_epoch();
  g_tx->opened[fd] = st;
}

namespace {

// The plain file `name` of `folder`, read-only, or -1 when there is none; a link, a second name,
// a pipe, a device or a folder is the error stop.
int open_existing(const Folder& folder, const std::string& name, const std::string& path,
                  std::string_view what, struct stat& st) {
  int error = 0;
  const int fd = folder.open_plain(name, O_RDONLY, error, &st);
  if (fd < 0 && error == ENOENT) return -1;
  if (fd < 0) values::fatal_file_error(path, what, error == EISDIR ? EINVAL : error);
  return fd;
}

}  // namespace

void erase(const std::string& path) {
  const PathParts parts = split_path(path);
  const Folder folder(parts.dir);
  struct stat st;
  const int fd = open_existing(folder, parts.name, path, "erase", st);
  if (fd < 0) return;
  if (g_tx) {
    if (TxFile* f = file_for(path, fd)) {
      save_range(*f, path, fd, 0, static_cast<long long>(st.st_size));
      flush_journal();
    }
  }
  if (g_tx) g_tx->renamed = true;
  closing(fd);
  ::close(fd);
  if (folder.erase(parts.name) != 0 && errno != ENOENT) {
    values::fatal_file_error(path, "erase", errno);
  }
}

void rename(const std::string& from, int from_fd, const std::string& to,
            const Folder* from_folder_given) {
  const PathParts source = split_path(from);
  const PathParts target = split_path(to);
  std::optional<Folder> own_from_folder;
  if (!from_folder_given) own_from_folder.emplace(source.dir);
  const Folder& from_folder = from_folder_given ? *from_folder_given : *own_from_folder;
  const Folder to_folder(target.dir);
  // The file to move, opened once: what takes its mode and owner, and what must still be
  // under its name when it is moved.
  int held = from_fd;
  struct stat st;
  if (held < 0) {
    int error = 0;
    held = from_folder.open_plain(source.name, O_RDONLY, error, &st);
    if (held < 0) values::fatal_file_error(from, "rename", error == EISDIR ? EINVAL : error);
  } else if (::fstat(held, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    values::fatal_file_error(from, "rename", values::kSymlinkRefused);
  }
  const auto close_held = [&] {
    if (from_fd < 0) ::close(held);
  };
  struct stat old;
  const int fd = open_existing(to_folder, target.name, to, "rename", old);
  if (fd >= 0) {
    if (g_tx) {
      if (TxFile* f = file_for(to, fd)) {
        save_range(*f, to, fd, 0, static_cast<long long>(old.st_size));
        flush_journal();
      }
    }
    // The file that takes the place keeps the mode (never more than read and write) and the
    // owner of the one it replaces: given on the descriptor, never on a name.
    ::fchmod(held, old.st_mode & 0666);
    [[maybe_unused]] const int ignored = ::fchown(held, old.st_uid, old.st_gid);
    closing(fd);
    ::close(fd);
  } else {
    // A name the change brings into being: a roll-back removes it again.
    before_create(to);
  }
  if (g_tx) g_tx->renamed = true;
  if (!from_folder.holds(source.name, held)) {
    close_held();
    values::fatal_file_error(from, "rename", values::kSymlinkRefused);
  }
  if (from_folder.rename(source.name, to_folder, target.name) != 0) {
    const int error = errno;
    close_held();
    values::fatal_file_error(from + " to " + to, "rename", error);
  }
  if (g_tx) {
    // The name now stands for the moved file: that is what the commit flushes under it.
    if (const std::optional<std::string> name = name_in_folder(to)) {
      if (TxFile* f = find_by_name(*name)) set_identity(*f, st.st_dev, st.st_ino);
    }
  }
  close_held();
  ++g_fd_epoch;
}

}  // namespace journal

}  // namespace kelv::data
