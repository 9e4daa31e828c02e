#include "data/playback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/change_io.h"
#include "data/file_names.h"
#include "data/file_ops.h"
#include "data/folder_lock.h"
#include "data/journal.h"
#include "data/journal_format.h"
#include "data/records.h"
#include "data/transaction.h"
#include "values/fatal.h"

namespace kelv::data {

namespace detail {

namespace {

namespace fmt = journal_format;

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
  // A committed change's: its new bytes, in the order written, and the size after it.
  std::vector<SavedRange> new_ranges;
  std::uint64_t new_end = 0;  // past the last new byte
  std::optional<std::uint64_t> size_after;
};

// No data file of the program comes near this; a journal that says more is no journal of it,
// and every offset below it is one the system calls take.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 40;
// A journal lists each file once, and only the program's names: a thousand and a few.
constexpr std::size_t kMostFiles = 1100;
// Saved ranges are kept as places in the journal, 24 bytes each: this many take 12 MB.
constexpr std::size_t kMostRanges = std::size_t{1} << 19;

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
                          std::map<std::uint32_t, JournalFile>& files, bool& torn, bool& committed,
                          int& error) {
  JournalStream in(fd, journal_size);
  bool first = true;
  torn = false;
  committed = false;
  std::vector<std::uint8_t> commit_payload;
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
    const bool ranged = h.kind == fmt::kRangeKind || h.kind == fmt::kNewBytesKind;
    const bool commit = h.kind == fmt::kCommitKind;
    if (commit && n > kMostFiles * fmt::kCommitEntry) {
      return "it is damaged: a commit record of more files than any change makes";
    }
    if (commit) commit_payload.resize(static_cast<std::size_t>(n));
    const std::uint64_t kept = ranged   ? std::min<std::uint64_t>(n, fmt::kRangeFixed)
                               : commit ? n
                                        : std::min<std::uint64_t>(n, sizeof fixed);
    const std::uint64_t payload_at = in.at();
    if (!in.take(commit ? commit_payload.data() : fixed, kept, crc)) {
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
           (!range->new_bytes && it->second.saved + range->size > it->second.size))) {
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
    // Nothing follows a commit but what a torn write left.
    if (committed) return "it is damaged: a record follows its commit";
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
      if (range->new_bytes) {
        if (r.offset > kLargestFile || r.size > kLargestFile - r.offset) {
          return "it writes bytes of " + shown_name(f.name) + " past any data file's size";
        }
        f.new_end = std::max(f.new_end, r.offset + r.size);
        f.new_ranges.push_back(r);
        continue;
      }
      // Disjoint ranges inside the size before: their bytes add up to no more than it.
      if (r.offset > kLargestFile || r.size > kLargestFile - r.offset ||
          f.saved + r.size > f.size) {
        return "it saves bytes of " + shown_name(f.name) + " past the size it gives the file";
      }
      f.saved += r.size;
      f.ranges.push_back(r);
    } else if (const auto sizes = fmt::decode_commit(h, commit_payload.data())) {
      for (const fmt::SizeAfter& after : *sizes) {
        const auto it = files.find(after.id);
        if (it == files.end()) return "it is damaged: its commit names no file listed before it";
        JournalFile& f = it->second;
        if (f.size_after) return "its commit gives " + shown_name(f.name) + " two sizes";
        // Never longer than the file was or than its new bytes make it.
        if (after.size > std::max(f.size, f.new_end)) {
          return "its commit would make " + shown_name(f.name) +
                 " longer than the file and its new bytes";
        }
        f.size_after = after.size;
      }
      for (const auto& [id, f] : files) {
        if (!f.new_ranges.empty() && !f.size_after) {
          return "it is damaged: its commit gives no size to " + shown_name(f.name);
        }
      }
      committed = true;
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
                      Planned& p, int& error, int access, bool forward) {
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
  // A committed change is finished: only the files it gave new bytes are written.
  if (forward && !f.size_after) return {};
  if (f.created && !forward) {
    // The change made the file; it goes again. The password and master files are made only by
    // init, in a folder without users, and a history file with its header only.
    struct stat master;
    const bool users =
        master_stat(folder, master) && master.st_size >= static_cast<off_t>(MasterRecord::kSize);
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
  if (p.fd < 0 && errno == ENOENT && forward) {
    return "it finishes a change of " + name + ", which is not there";
  }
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
  if (!forward &&
      f.size > std::max<std::uint64_t>(restored, static_cast<std::uint64_t>(st.st_size))) {
    return "it would make " + name + " longer than the bytes it saved";
  }
  return {};
}

struct JournalPlan {
  bool present = false;
  bool torn = false;
  bool committed = false;  // finished by play-back, not undone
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
                               plan.committed, plan.error);
  // A torn first record: its flush never ended, so no data byte was written after it.
  if (!plan.problem.empty() || plan.error != 0 || plan.torn) return;
  for (const auto& [id, f] : plan.files) {
    Planned& p = plan.planned.emplace_back();
    plan.problem = plan_file(folder, st, f, p, plan.error, access, plan.committed);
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

// Writes a committed change's new bytes into the file and gives it its size after the change.
bool finish_file(int journal, const Planned& p) {
  const JournalFile& f = *p.f;
  if (!f.size_after) return true;
  bool ok = true;
  for (const SavedRange& r : f.new_ranges) ok = ok && put_back(journal, p.fd, r);
  ok = ok && file_ops::ftruncate(p.fd, static_cast<off_t>(*f.size_after)) == 0;
  return ok && file_ops::fsync(p.fd) == 0;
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

}  // namespace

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
      if (!(plan.committed ? finish_file(plan.fd, p) : restore_file(folder, plan.fd, p)))
        return false;
    }
    if (sync_folder(dir) != 0) return false;
  }
  if (folder.erase(kJournalFile) != 0 && errno != ENOENT) return false;
  sync_folder_quietly(dir);
  return true;
}

}  // namespace detail

using namespace detail;

JournalReport inspect_journal(std::string_view dir) {
  JournalReport report;
  JournalPlan plan;
  plan_play_back(Folder(dir), plan, O_RDONLY);
  report.present = plan.present;
  report.committed = plan.committed && plan.problem.empty();
  report.problem = plan.problem;
  if (plan.problem.empty() && plan.error != 0) {
    report.problem = std::string("it cannot be read now: ") + std::strerror(plan.error);
  }
  if (plan.torn) report.files.push_back("(torn before its first record: nothing to roll back)");
  for (const auto& [id, f] : plan.files) {
    std::string line = shown_name(f.name) + ": ";
    if (plan.committed) {
      line += f.size_after ? std::to_string(f.new_ranges.size()) +
                                 " range(s) of new bytes; playing the committed change writes "
                                 "them and cuts it to " +
                                 std::to_string(*f.size_after) + " byte(s)"
                           : "left as it is: the committed change gave it no new bytes";
    } else if (f.created) {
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
  if (journal::active()) return "a change of this process is in progress";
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

}  // namespace kelv::data
