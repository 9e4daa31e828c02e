/*
 * Collects new contents for history files and master records, has the old bytes journaled as each
 * is given, and makes the writes later in batches. read_history keeps a user's file open and its
 * bytes in memory; rewrite_history for that same user compares against them and queues the tail
 * from the first record that differs. Queued sizes add up in held_ until add_bytes calls apply,
 * and finish must come last, as it writes what is still queued.
 */
#include "data/folder_rewrite.h"

#include <algorithm>
#include <cerrno>

#include "data/history_file.h"
#include "data/journal.h"
#include "values/fatal.h"

namespace kelv::data {

FolderRewrite::FolderRewrite(RecordFile& master, std::string_view dir, std::size_t batch_bytes)
    : master_(master), dir_(dir), batch_bytes_(batch_bytes) {
  if (!journal::active()) values::fatal_file_error(master.path(), "rewrite", EINVAL);
}

std::optional<std::vector<HistoryRecord>> FolderRewrite::read_history(int user) {
  // Dropped before the range check, so that no early return leaves an earlier user's file in place
  // for rewrite_history to accept.
  read_file_.reset();
  read_bytes_.clear();
  read_user_ = 0;
  if (user < 1 || user > kHighestUser) return std::nullopt;
  const std::string path = path_in(dir_, history_file_name(user));
  int error = 0;
  read_file_ = RecordFile::try_open(path, HistoryRecord::kSize, Access::read_write, &error);
  if (!read_file_) {
    if (error == ENOENT) return std::nullopt;
    values::fatal_file_error(path, "open", error);
  }
  read_user_ = user;
  const long n = read_file_->count();
  read_bytes_.resize(static_cast<std::size_t>(n) * HistoryRecord::kSize);
  read_file_->read_run(0, read_bytes_.data(), n);
  std::vector<HistoryRecord> records;
  records.reserve(static_cast<std::size_t>(n));
  for (long k = 0; k < n; ++k) {
    records.push_back(decode_history(read_bytes_.data() + k * HistoryRecord::kSize));
  }
  return records;
}

void FolderRewrite::rewrite_history(int user, std::span<const HistoryRecord> records) {
  if (user != read_user_ || !read_file_)
    values::fatal_file_error(history_file_name(user), "rewrite", EINVAL);
  constexpr std::size_t size = HistoryRecord::kSize;
  std::vector<std::uint8_t> bytes(records.size() * size);
  for (std::size_t k = 0; k < records.size(); ++k) encode(records[k], bytes.data() + k * size);
  const auto mismatch =
      std::mismatch(bytes.begin(), bytes.end(), read_bytes_.begin(), read_bytes_.end());
  // The division rounds down to the record holding the first differing byte: if 10 records lose
  // record 4 and the next one differs from it, first is 4, the tail is 5 records and will_write
  // covers 7 places.
  const long first = static_cast<long>((mismatch.first - bytes.begin()) / static_cast<long>(size));
  const long count = static_cast<long>(records.size());
  const long old_count = read_file_->count();
  // first == count alone also holds when the new records are just the start of the old ones, and
  // then the file still has to be cut.
  if (count == old_count && first == count) {
    read_file_.reset();
    return;
  }
  // What the writes overwrite and what the cut takes (a partial record after the last too).
  read_file_->will_write(first, old_count + 1 - first);
  // Closed before queuing, since add_bytes may apply at once and apply opens the file by its name.
  read_file_.reset();
  histories_.push_back(
      {user, first, count,
       std::vector<std::uint8_t>(bytes.begin() + first * static_cast<long>(size), bytes.end())});
  add_bytes(histories_.back().tail.size());
}

void FolderRewrite::write_master(int user, const MasterRecord& r) {
  MasterWrite w{user, std::vector<std::uint8_t>(MasterRecord::kSize),
                std::vector<std::uint8_t>(MasterRecord::kSize)};
  master_.read(user - 1, w.stored.data());
  encode(r, w.bytes.data());
  if (w.stored == w.bytes) return;
  master_.will_write_changes(user - 1, w.stored.data(), w.bytes.data(), 1);
  masters_.push_back(std::move(w));
  add_bytes(2 * MasterRecord::kSize);
}

void FolderRewrite::add_bytes(std::size_t size) {
  held_ += size;
  if (held_ >= batch_bytes_) apply();
}

void FolderRewrite::finish() {
  read_file_.reset();
  read_user_ = 0;
  apply();
}

void FolderRewrite::apply() {
  // The first write flushes the journal; every later one finds its originals saved already.
  for (const MasterWrite& w : masters_) {
    master_.write_changes(w.user - 1, w.stored.data(), w.bytes.data(), 1);
  }
  for (const HistoryWrite& w : histories_) {
    RecordFile file =
        RecordFile::open(path_in(dir_, history_file_name(w.user)), HistoryRecord::kSize);
    // The tail is empty when records were only dropped from the end; the cut then does all the
    // work.
    file.write_run(w.first, w.tail.data(), w.count - w.first);
    file.truncate(w.count);
  }
  if (!histories_.empty()) journal::bump_generation();  // other handles read the files again
  masters_.clear();
  histories_.clear();
  held_ = 0;
}

}  // namespace kelv::data
