#include "data/transaction.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

#include "data/change_io.h"
#include "data/file_names.h"
#include "data/file_ops.h"
#include "data/folder.h"
#include "data/folder_lock.h"
#include "data/journal.h"
#include "data/journal_format.h"
#include "data/playback.h"
#include "data/records.h"
#include "values/fatal.h"

namespace kelv::data {

namespace {

using Bytes = std::vector<std::uint8_t>;

namespace fmt = journal_format;
using namespace detail;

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

// A file whose writes wait in memory until the change is committed (Commit::by_journal).
struct WaitingWrite {
  long long offset = 0;
  std::shared_ptr<const std::uint8_t[]> owner;  // keeps `data` alive
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

struct Waiting {
  TxFile* file = nullptr;
  std::string path;
  int fd = -1;  // its own descriptor: the caller may close its file before the commit
  dev_t dev = 0;
  ino_t ino = 0;
  long long size_on_file = 0;
  long long size_after = 0;
  std::vector<WaitingWrite> writes;  // in order; none reaches past size_after
  bool written = false;              // the file holds them (their originals journaled first)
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
  // Commit::by_journal: writes wait in `waiting` until the commit puts them into the journal as
  // new bytes with its commit record, one flush, and only then into the files. A write the
  // journal cannot take so (a creation, an erasure, a rename, a write of unknown bytes) ends
  // the waiting: every waiting file is then written with its originals journaled, as any
  // change's files are.
  bool by_journal = false;
  bool committed = false;    // the journal holds the whole change; the files are being finished
  long long commit_at = -1;  // where the commit record begins in the journal, once written
  std::deque<Waiting> waiting;
  std::size_t waiting_bytes = 0;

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
                        std::size_t size, bool new_bytes = false) {
  ActiveTx& t = *g_tx;
  write_journal(false);
  open_journal();
  const auto head = fmt::range_head({id, static_cast<std::uint64_t>(offset), size, new_bytes});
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

// ---- writes that wait for the commit --------------------------------------------------------

Waiting* waiting_for(dev_t dev, ino_t ino) {
  for (Waiting& w : g_tx->waiting) {
    if (w.dev == dev && w.ino == ino) return &w;
  }
  return nullptr;
}

Waiting& wait_on(TxFile& f, const std::string& path, int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) values::fatal_file_error(path, "stat", errno);
  if (Waiting* w = waiting_for(st.st_dev, st.st_ino)) return *w;
  Waiting& w = g_tx->waiting.emplace_back();
  w.file = &f;
  w.path = path;
  w.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (w.fd < 0) values::fatal_file_error(path, "open", errno);
  w.dev = st.st_dev;
  w.ino = st.st_ino;
  w.size_on_file = w.size_after = static_cast<long long>(st.st_size);
  return w;
}

void put_write(const Waiting& w, const WaitingWrite& write) {
  if (!write_all(w.fd, write.data, write.size, static_cast<off_t>(write.offset)))
    values::fatal_file_error(w.path, "write", errno);
}

// Writes the waiting bytes into the file and gives it its size after the change.
void put_waiting(Waiting& w) {
  for (const WaitingWrite& write : w.writes) put_write(w, write);
  if (w.size_after != w.size_on_file &&
      file_ops::ftruncate(w.fd, static_cast<off_t>(w.size_after)) != 0) {
    values::fatal_file_error(w.path, "truncate", errno);
  }
  w.size_on_file = w.size_after;
  w.written = true;
}

// Before the commit: the originals of what the waiting writes cover journaled and flushed,
// then the writes made, as a change that does not wait makes them.
void write_through(Waiting& w) {
  for (const WaitingWrite& write : w.writes) {
    save_range(*w.file, w.path, w.fd, write.offset,
               write.offset + static_cast<long long>(write.size));
  }
  if (w.size_after < w.size_on_file)
    save_range(*w.file, w.path, w.fd, w.size_after, w.size_on_file);
  flush_journal();
  put_waiting(w);
}

void close_waiting() {
  for (Waiting& w : g_tx->waiting) {
    if (w.fd >= 0) ::close(w.fd);
    w.fd = -1;
  }
  g_tx->waiting.clear();
  g_tx->waiting_bytes = 0;
}

void stop_waiting() {
  ActiveTx& t = *g_tx;
  if (!t.by_journal) return;
  t.by_journal = false;
  for (Waiting& w : t.waiting) {
    if (!w.written) write_through(w);
  }
  close_waiting();
}

// A read of the file the descriptor `fd` stands for is about to be made: its waiting writes go
// in first.
void before_reading(int fd, struct stat* st = nullptr) {
  if (!g_tx || g_tx->waiting.empty()) return;
  struct stat own;
  struct stat& seen = st ? *st : own;
  if (!st && ::fstat(fd, &seen) != 0) return;
  Waiting* w = waiting_for(seen.st_dev, seen.st_ino);
  if (!w || w->written) return;
  if (g_tx->committed) {
    put_waiting(*w);  // the journal holds them: nothing to save first
  } else {
    write_through(*w);
  }
  if (st) ::fstat(fd, st);
}

// Commit::by_journal's commit: the waiting writes as new bytes and the commit record, one
// flush. The change is made once it returns.
void commit_by_journal() {
  ActiveTx& t = *g_tx;
  constexpr std::size_t kCopied = 64 * 1024;
  std::vector<fmt::SizeAfter> sizes;
  for (const Waiting& w : t.waiting) {
    for (const WaitingWrite& write : w.writes) {
      if (write.size > kCopied) {
        write_range_record(w.file->id, write.offset, write.data, write.size, true);
      } else {
        fmt::append_range(pending_records(),
                          {w.file->id, static_cast<std::uint64_t>(write.offset), write.size, true},
                          write.data);
      }
    }
    sizes.push_back({w.file->id, static_cast<std::uint64_t>(w.size_after)});
  }
  write_journal(false);
  t.commit_at = t.journal_end;
  fmt::append_commit(pending_records(), sizes);
  flush_journal();
  t.committed = true;
  t.by_journal = false;
}

bool g_finish_later = false;

bool is_current(long serial) {
  return g_tx && g_tx->serial == serial;
}

// Ends the active change without committing it: the journal is played back at once. False
// when that failed (the journal then waits for the next start).
bool roll_back_active() {
  ActiveTx& t = *g_tx;
  t.pending.clear();
  // A commit record whose flush failed is cut off again: the change is undone, as the error
  // stop then says.
  if (t.commit_at >= 0 && t.journal_fd >= 0 &&
      ::ftruncate(t.journal_fd, static_cast<off_t>(t.commit_at)) != 0) {
    return false;
  }
  if (t.journal_fd >= 0) {
    ::close(t.journal_fd);
    t.journal_fd = -1;
  }
  return play_back(locked_folder(t.folder, t.dir));
}

void end_active() {
  const FolderId id = g_tx->folder;
  close_waiting();
  g_tx.reset();
  release(id, true);
  journal::bump_generation();
}

// The change happens here: the journal's name goes. Made from then on, nothing may roll it
// back, but a power loss could still bring the journal back until the folder is flushed.
void remove_journal(ActiveTx& t, const Folder& folder) {
  if (folder.erase(kJournalFile) != 0) values::fatal_file_error(t.journal_path(), "erase", errno);
  ::close(t.journal_fd);
  t.journal_fd = -1;
  if (sync_folder_after_commit(t.dir) != 0) {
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

void say_not_undone(const std::string& journal, int error) {
  std::fprintf(stderr, "%s: %s: the change could not be undone now (%s); the next start does it\n",
               values::error_stop_program(), journal.c_str(), std::strerror(error));
}

void on_error_stop() {
  if (!g_tx) return;
  const std::string dir = folder_path(g_tx->dir);
  if (g_tx->committed) {
    // Made already: the journal holds it, and the next start writes what is missing.
    std::fprintf(stderr, "%s: the change was made; the next start finishes writing it into %s\n",
                 values::error_stop_program(), dir.c_str());
    std::fflush(stderr);
    return;
  }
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

using namespace detail;

// ---- public ---------------------------------------------------------------------------------

bool is_program_file_name(std::string_view name) {
  if (name == kPasswordFile || name == kMasterFile || name == kSummaryFile) return true;
  return name.size() == 11 && name.starts_with("hist") && name.ends_with(".dat") &&
         digits(name.substr(4, 3)) && name.substr(4, 3) != "000";
}

Transaction::Transaction(std::string_view dir, Commit commit) {
  finish_committed_change();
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
  g_tx->by_journal = commit == Commit::by_journal;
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
  if (t.by_journal && !t.waiting.empty()) {
    commit_by_journal();
    done_ = true;
    if (!g_finish_later) finish_committed_change();
    return;
  }
  stop_waiting();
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
    remove_journal(t, folder);
  }
  end_active();
  // Only now: a commit that failed short of its end and was left by an exception (a trapped
  // failure) leaves the change to the destructor, which rolls it back.
  done_ = true;
}

void finish_committed_change() {
  if (!g_tx || !g_tx->committed) return;
  ActiveTx& t = *g_tx;
  for (Waiting& w : t.waiting) {
    if (!w.written) put_waiting(w);
  }
  for (const Waiting& w : t.waiting) {
    if (file_ops::fdatasync(w.fd) != 0) values::fatal_file_error(w.path, "flush", errno);
  }
  remove_journal(t, locked_folder(t.folder, t.dir));
  end_active();
}

void set_finish_later(bool later) {
  g_finish_later = later;
}

ReadLock::ReadLock(std::string_view dir, bool roll_back_leftover) {
  finish_committed_change();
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
  finish_committed_change();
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

void before_write(const std::string& path, int fd, long long offset, long long size) {
  if (!g_tx) return;
  stop_waiting();
  TxFile* f = file_for(path, fd);
  if (!f) return;
  save_range(*f, path, fd, offset, offset + size);
  flush_journal();
}

void save_ahead(const std::string& path, int fd, long long offset, long long size,
                const std::uint8_t* original) {
  if (!g_tx) return;
  if (g_tx->by_journal) {
    file_for(path, fd);  // listed; its originals are saved only if its writes stop waiting
    return;
  }
  if (TxFile* f = file_for(path, fd)) save_range(*f, path, fd, offset, offset + size, original);
  constexpr std::size_t kHeld = 1 << 20;  // what a long run of saves keeps in memory at most
  if (g_tx->pending.size() >= kHeld) write_journal(false);
}

bool before_create(const std::string& path) {
  const PathParts parts = split_path(path);
  struct stat st;
  if (Folder(parts.dir).look(parts.name, st)) return true;
  if (!g_tx) return false;
  stop_waiting();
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

void opened(int fd, struct stat& st) {
  if (!g_tx) return;
  before_reading(fd, &st);
  check_fd_epoch();
  g_tx->opened[fd] = st;
}

void before_read(int fd) {
  before_reading(fd);
}

namespace {

// The waiting file a write or cut of `fd` joins; nothing when it is made as usual: no change
// that waits, a file outside the folder, or one the change created (which ends the waiting).
Waiting* waiting_file(const std::string& path, int fd) {
  if (!g_tx || !g_tx->by_journal) return nullptr;
  TxFile* f = file_for(path, fd);
  if (!f) return nullptr;
  if (f->created) {
    stop_waiting();
    return nullptr;
  }
  return &wait_on(*f, path, fd);
}

}  // namespace

bool wait_write(const std::string& path, int fd, long long offset, const std::uint8_t* bytes,
                std::size_t size, std::shared_ptr<const std::uint8_t[]> owner) {
  Waiting* const waiting = waiting_file(path, fd);
  if (!waiting) return false;
  Waiting& w = *waiting;
  if (!owner) {
    auto copy = std::make_shared_for_overwrite<std::uint8_t[]>(size);
    std::copy_n(bytes, size, copy.get());
    bytes = copy.get();
    owner = std::move(copy);
  }
  WaitingWrite& write = w.writes.emplace_back(WaitingWrite{offset, std::move(owner), bytes, size});
  w.size_after = std::max(w.size_after, offset + static_cast<long long>(size));
  if (w.written) {
    save_range(*w.file, w.path, w.fd, offset, offset + static_cast<long long>(size));
    flush_journal();
    put_write(w, write);
    w.size_on_file = std::max(w.size_on_file, w.size_after);
  }
  g_tx->waiting_bytes += size;
  // What waits is held in memory: a change that writes much writes through instead.
  constexpr std::size_t kMostWaiting = std::size_t{64} << 20;
  if (g_tx->waiting_bytes > kMostWaiting) stop_waiting();
  return true;
}

bool wait_truncate(const std::string& path, int fd, long long size) {
  Waiting* const waiting = waiting_file(path, fd);
  if (!waiting) return false;
  Waiting& w = *waiting;
  if (size >= w.size_after) return true;
  std::erase_if(w.writes, [&](const WaitingWrite& write) { return write.offset >= size; });
  for (WaitingWrite& write : w.writes) {
    const long long end = write.offset + static_cast<long long>(write.size);
    if (end > size) write.size = static_cast<std::size_t>(size - write.offset);
  }
  w.size_after = size;
  if (w.written) {
    save_range(*w.file, w.path, w.fd, size, w.size_on_file);
    flush_journal();
    if (file_ops::ftruncate(w.fd, static_cast<off_t>(size)) != 0)
      values::fatal_file_error(w.path, "truncate", errno);
    w.size_on_file = size;
  }
  return true;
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
  if (g_tx) stop_waiting();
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
  if (g_tx) stop_waiting();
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
