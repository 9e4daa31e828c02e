#include "data/transaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/file_names.h"
#include "data/file_ops.h"
#include "data/journal.h"
#include "data/records.h"
#include "values/fatal.h"

namespace kelv::data {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kMagic[] = "KELVJNL1";
constexpr std::uint8_t kCreated = 1;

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

// ---- CRC-32 (the common polynomial, reflected) ----------------------------------------------

// Eight bytes a step (slicing-by-8): a large change journals megabytes.
constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrcTables = [] {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t s = 1; s < 8; ++s) {
    for (std::size_t i = 0; i < 256; ++i) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
  return t;
}();

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  const auto& t = kCrcTables;
  std::uint32_t c = 0xFFFFFFFFu;
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint32_t lo = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                  std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
        t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; ++p, --n) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put(Bytes& b, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t get(const std::uint8_t* p, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

void append_record(Bytes& out, char type, const Bytes& payload) {
  const std::size_t start = out.size();
  out.push_back(static_cast<std::uint8_t>(type));
  put(out, payload.size(), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  put(out, crc32(out.data() + start, out.size() - start), 4);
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

// Since Linux 5.8 syncfs returns the write-back errors the file system met since the file it
// is given was opened.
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

int sync_folder(std::string_view dir) {
  const int fd = ::open(folder_path(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int r = file_ops::fsync(fd);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return r;
}

// After the commit point: the change is made whatever this returns, but a failure is said.
int sync_folder_after_commit(std::string_view dir) {
  const int fd = ::open(folder_path(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int r = file_ops::fsync_after_commit(fd);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return r;
}

// After the commit point nothing may count as a failure of the change.
void sync_folder_quietly(std::string_view dir) {
  const int fd = ::open(folder_path(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  file_ops::fsync_after_commit(fd);
  ::close(fd);
}

// A created file gets its final mode at once; the umask may only have narrowed it, and the
// group of the master file keeps a shared folder shared.
void give_mode(int fd, std::string_view dir, mode_t mode) {
  ::fchmod(fd, mode & 0666);
  struct stat st;
  if (::lstat(path_in(dir, kMasterFile).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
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

// Says what a waiting lock waits for: a writer that could share the lock waits for readers.
bool take_flock(int fd, int operation) {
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
  if (g_wait_hook) g_wait_hook(true, what);
  int r;
  do {
    r = ::flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  const int saved = errno;
  if (g_wait_hook) g_wait_hook(false, what);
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
      if (!take_flock(h->fd, LOCK_EX)) values::fatal_file_error(folder, "lock", errno);
      ++g_generation;
    }
    ++(exclusive ? h->exclusive : h->shared);
    return id;
  }
  if (!take_flock(fd, exclusive ? LOCK_EX : LOCK_SH)) {
    const int error = errno;
    ::close(fd);
    values::fatal_file_error(folder, "lock", error);
  }
  ++g_generation;
  g_locks.push_back(HeldLock{id, fd, exclusive ? 0 : 1, exclusive ? 1 : 0});
  return id;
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

struct JournalFile {
  std::string name;
  bool created = false;
  std::uint64_t size = 0;
  mode_t mode = 0600;  // as the writer found it; never applied
  std::vector<std::pair<std::uint64_t, Bytes>> ranges;
};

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

// Parses the good records; a reason when the journal is damaged beyond a torn tail (a record
// naming no listed file, a name twice). `torn` when not even its first record is whole.
std::string parse_journal(const Bytes& b, std::map<std::uint32_t, JournalFile>& files, bool& torn) {
  std::size_t at = 0;
  bool first = true;
  torn = false;
  while (at + 9 <= b.size()) {
    const char type = static_cast<char>(b[at]);
    const std::uint64_t n = get(&b[at + 1], 4);
    if (n > b.size() || at + 9 + n > b.size()) break;
    const std::uint8_t* payload = &b[at + 5];
    if (crc32(&b[at], 5 + n) != get(payload + n, 4)) break;
    at += 9 + n;
    if (first) {
      if (type != 'H' || n != 8 || std::memcmp(payload, kMagic, 8) != 0) break;
      first = false;
      continue;
    }
    if (type == 'F' && n >= 25) {
      JournalFile f;
      const auto id = static_cast<std::uint32_t>(get(payload, 4));
      f.created = (payload[4] & kCreated) != 0;
      f.size = get(payload + 5, 8);
      f.mode = static_cast<mode_t>(get(payload + 13, 4));
      f.name.assign(reinterpret_cast<const char*>(payload + 25), n - 25);
      if (files.contains(id)) return "it lists file number " + std::to_string(id) + " twice";
      for (const auto& [other, g] : files) {
        if (g.name == f.name) return "it lists " + shown_name(f.name) + " twice";
      }
      files[id] = std::move(f);
    } else if (type == 'R' && n >= 12) {
      const auto it = files.find(static_cast<std::uint32_t>(get(payload, 4)));
      if (it == files.end()) return "it is damaged: a saved range names no file listed before it";
      it->second.ranges.emplace_back(get(payload + 4, 8), Bytes(payload + 12, payload + n));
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

// Why play-back must not touch `f` (empty when it may), or -1 in `error` with errno when the
// file cannot be opened now for another reason (the journal waits for the next try).
std::string plan_file(std::string_view dir, const JournalFile& f, Planned& p, int& error,
                      int access) {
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
  if (is_summary_temp_name(f.name) && (!f.created || !f.ranges.empty())) {
    return "it says the temporary file " + name + " was there before the change";
  }
  std::uint64_t restored = 0;
  for (const auto& [offset, bytes] : f.ranges) {
    if (offset > f.size || bytes.size() > f.size - offset) {
      return "it saves bytes of " + name + " past the size it gives the file";
    }
    restored = std::max<std::uint64_t>(restored, offset + bytes.size());
  }
  const std::string path = path_in(dir, f.name);
  struct stat st;
  if (f.created) {
    // The change made the file; it goes again. The password and master files are made only by
    // init, in a folder without users, and a history file with its header only.
    std::uint64_t limit = 0;
    struct stat master;
    const bool users = ::lstat(path_in(dir, kMasterFile).c_str(), &master) == 0 &&
                       master.st_size >= static_cast<off_t>(MasterRecord::kSize);
    if (f.name == kPasswordFile || f.name == kMasterFile) {
      if (users) {
        return "it says " + name + " was made by the change, but kelvmast.dat holds users";
      }
      limit = ~std::uint64_t{0};
    } else if (f.name.starts_with("hist")) {
      limit = HistoryRecord::kSize;
    } else {
      limit = ~std::uint64_t{0};
    }
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) > limit) {
      return "it says " + name + " was made by the change, but it holds " +
             std::to_string(st.st_size) + " bytes of entries";
    }
    return {};
  }
  p.fd = ::open(path.c_str(), access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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
  std::map<std::uint32_t, JournalFile> files;
  std::vector<Planned> planned;

  JournalPlan() = default;
  JournalPlan(const JournalPlan&) = delete;
  JournalPlan& operator=(const JournalPlan&) = delete;
  ~JournalPlan() {
    for (const Planned& p : planned) {
      if (p.fd >= 0) ::close(p.fd);
    }
  }
};

// Reads and judges the journal of `dir` without writing anything; `access` is how the files to
// restore are opened.
void plan_play_back(std::string_view dir, JournalPlan& plan, int access = O_RDWR) {
  const std::string path = path_in(dir, kJournalFile);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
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
  struct stat st;
  Bytes bytes;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    plan.problem = "it is not a plain file (a pipe, a device or a folder)";
  } else if (ok && st.st_nlink != 1) {
    plan.problem = "it has " + std::to_string(st.st_nlink) + " hard links";
  } else if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    ok = read_all(fd, bytes.data(), bytes.size(), 0);
  }
  if (!ok) plan.error = errno;
  ::close(fd);
  if (!ok || !plan.problem.empty()) return;
  plan.problem = parse_journal(bytes, plan.files, plan.torn);
  // A torn first record: its flush never ended, so no data byte was written after it.
  if (!plan.problem.empty() || plan.torn) return;
  for (const auto& [id, f] : plan.files) {
    Planned& p = plan.planned.emplace_back();
    plan.problem = plan_file(dir, f, p, plan.error, access);
    if (!plan.problem.empty() || plan.error != 0) return;
  }
}

bool restore_file(std::string_view dir, const Planned& p) {
  const JournalFile& f = *p.f;
  const std::string path = path_in(dir, f.name);
  if (f.created) return file_ops::unlink(path.c_str()) == 0 || errno == ENOENT;
  int fd = p.fd;
  if (p.recreate) {
    // Made again as any new file of the folder is; the journal's mode and owner are not used.
    const mode_t mode = new_file_mode(dir);
    fd = file_ops::open_create(path.c_str(), O_RDWR | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    give_mode(fd, dir, mode);
  }
  bool ok = true;
  for (const auto& [offset, bytes] : f.ranges) {
    ok = ok && write_all(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  }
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
bool play_back(std::string_view dir) {
  const std::string path = path_in(dir, kJournalFile);
  JournalPlan plan;
  plan_play_back(dir, plan);
  if (!plan.present) return true;
  if (!plan.problem.empty())
    values::fatal_stop(bad_journal_line(dir, plan.problem), values::kBadJournal);
  if (plan.error != 0) {
    errno = plan.error;
    return false;
  }
  if (!plan.torn) {
    for (const Planned& p : plan.planned) {
      if (!restore_file(dir, p)) return false;
    }
    if (sync_folder(dir) != 0) return false;
  }
  if (file_ops::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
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

void add_record(char type, const Bytes& payload) {
  if (g_tx->journal_end == 0 && g_tx->pending.empty()) {
    append_record(g_tx->pending, 'H', Bytes(kMagic, kMagic + 8));
  }
  append_record(g_tx->pending, type, payload);
}

TxFile& list_file(const std::string& name, bool created, long long size, mode_t mode, uid_t uid,
                  gid_t gid) {
  TxFile& f = g_tx->files.emplace_back();
  f.id = static_cast<std::uint32_t>(g_tx->files.size() - 1);
  f.name = name;
  f.size = size;
  f.created = created;
  Bytes p;
  put(p, f.id, 4);
  p.push_back(created ? kCreated : 0);
  put(p, static_cast<std::uint64_t>(size), 8);
  put(p, mode & 0777, 4);
  put(p, uid, 4);
  put(p, gid, 4);
  p.insert(p.end(), name.begin(), name.end());
  add_record('F', p);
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
    if (g_tx->journal_end == 0 && g_tx->pending.empty()) {
      append_record(g_tx->pending, 'H', Bytes(kMagic, kMagic + 8));
    }
    Bytes& out = g_tx->pending;
    const std::size_t start = out.size();
    const auto size = static_cast<std::size_t>(b - a);
    out.push_back(static_cast<std::uint8_t>('R'));
    put(out, 12 + size, 4);
    put(out, f.id, 4);
    put(out, static_cast<std::uint64_t>(a), 8);
    const std::size_t head = out.size();
    out.resize(head + size);
    if (original) {
      std::copy_n(original + (a - from), size, out.data() + head);
    } else if (!read_all(fd, out.data() + head, size, static_cast<off_t>(a))) {
      values::fatal_file_error(path, "read", errno);
    }
    put(out, crc32(out.data() + start, out.size() - start), 4);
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
void write_journal(bool flush) {
  ActiveTx& t = *g_tx;
  if (t.pending.empty() && !(flush && t.unflushed)) return;
  const std::string path = t.journal_path();
  if (t.journal_fd < 0) {
    const mode_t mode = new_file_mode(t.dir);
    t.journal_fd =
        file_ops::open_create(path.c_str(), O_WRONLY | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (t.journal_fd < 0) values::fatal_file_error(path, "create", errno);
    give_mode(t.journal_fd, t.dir, mode);
  }
  if (!t.pending.empty()) {
    if (!write_all(t.journal_fd, t.pending.data(), t.pending.size(), t.journal_end)) {
      values::fatal_file_error(path, "write", errno);
    }
    t.journal_end += static_cast<long long>(t.pending.size());
    t.pending.clear();
    t.unflushed = true;
  }
  if (!flush) return;
  if (file_ops::fsync(t.journal_fd) != 0) values::fatal_file_error(path, "flush", errno);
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
  return play_back(t.dir);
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
  return ::lstat(path_in(dir, kJournalFile).c_str(), &st) == 0;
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
  plan_play_back(dir, plan, O_RDONLY);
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
      std::uint64_t bytes = 0;
      for (const auto& r : f.ranges) bytes += r.second.size();
      line += std::to_string(f.ranges.size()) + " saved range(s), " + std::to_string(bytes) +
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
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    failure = from + ": " + std::strerror(errno);
  } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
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
  if (!play_back(dir)) {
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
    for (const TxFile& f : t.files) {
      if (many && syncfs_reports_write_errors()) break;
      const std::string path = path_in(t.dir, f.name);
      const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0 && errno == ENOENT) continue;  // erased by the change
      if (fd < 0) values::fatal_file_error(path, "open", errno);
      if (file_ops::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        values::fatal_file_error(path, "flush", error);
      }
      ::close(fd);
    }
    if (sync_folder(t.dir) != 0) values::fatal_file_error(folder_path(t.dir), "flush", errno);
    const std::string journal = t.journal_path();
    // The change happens here.
    if (file_ops::unlink(journal.c_str()) != 0) values::fatal_file_error(journal, "erase", errno);
    ::close(t.journal_fd);
    t.journal_fd = -1;
    if (sync_folder_after_commit(t.dir) != 0) {
      // Made: nothing may roll it back now, but a power loss could still bring the journal back.
      const int error = errno;
      const std::string folder = folder_path(t.dir);
      end_active();
      values::fatal_stop(folder +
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
  if (!play_back(dir)) {
    const int error = errno;
    release(id, true);
    values::fatal_file_error(path_in(dir, kJournalFile), "roll back", error);
  }
  release(id, true);
  return found;
}

void set_lock_wait_hook(LockWaitHook hook) {
  g_wait_hook = hook;
}

void guard_process() {
  std::signal(SIGXFSZ, SIG_IGN);
  const struct rlimit none = {0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  // A core_pattern that pipes to a collector does not heed the limit; this it does.
  ::prctl(PR_SET_DUMPABLE, 0);
}

unsigned new_file_mode(std::string_view dir) {
  struct stat st;
  if (::lstat(path_in(dir, kMasterFile).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    return st.st_mode & 0666;
  }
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
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (!g_tx) return false;
  const std::optional<std::string> name = name_in_folder(path);
  if (!name || find_by_name(*name)) return false;
  list_file(*name, true, 0, 0, 0, 0);
  flush_journal();
  return false;
}

void after_create(const std::string& path, int fd, unsigned mode) {
  ++g_fd_epoch;
  const std::size_t slash = path.rfind('/');
  give_mode(fd,
            slash == path.npos ? std::string_view{} : std::string_view(path).substr(0, slash + 1),
            static_cast<mode_t>(mode));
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

// The plain file at `path`, read-only, or -1 (errno ENOENT when there is none).
int open_existing(const std::string& path, std::string_view what) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) return -1;
  if (fd < 0)
    values::fatal_file_error(path, what, errno == ELOOP ? values::kSymlinkRefused : errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    values::fatal_file_error(path, what, EINVAL);
  }
  return fd;
}

long long file_size(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace

void erase(const std::string& path) {
  const int fd = open_existing(path, "erase");
  if (fd < 0) return;
  if (g_tx) {
    if (TxFile* f = file_for(path, fd)) {
      save_range(*f, path, fd, 0, file_size(fd));
      flush_journal();
    }
  }
  closing(fd);
  ::close(fd);
  if (file_ops::unlink(path.c_str()) != 0 && errno != ENOENT) {
    values::fatal_file_error(path, "erase", errno);
  }
}

void rename(const std::string& from, const std::string& to) {
  struct stat from_st;
  if (::lstat(from.c_str(), &from_st) == 0 && S_ISLNK(from_st.st_mode)) {
    values::fatal_file_error(from, "rename", values::kSymlinkRefused);
  }
  const int fd = open_existing(to, "rename");
  if (fd >= 0) {
    if (g_tx) {
      if (TxFile* f = file_for(to, fd)) {
        save_range(*f, to, fd, 0, file_size(fd));
        flush_journal();
      }
    }
    // The file that takes the place keeps the mode and owner of the one it replaces.
    struct stat st;
    const int from_fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (::fstat(fd, &st) == 0 && from_fd >= 0) {
      ::fchmod(from_fd, st.st_mode & 07777);
      [[maybe_unused]] const int ignored = ::fchown(from_fd, st.st_uid, st.st_gid);
    }
    if (from_fd >= 0) ::close(from_fd);
    closing(fd);
    ::close(fd);
  } else {
    // A name the change brings into being: a roll-back removes it again.
    before_create(to);
  }
  if (file_ops::rename(from.c_str(), to.c_str()) != 0) {
    values::fatal_file_error(from + " to " + to, "rename", errno);
  }
}

}  // namespace journal

}  // namespace kelv::data
