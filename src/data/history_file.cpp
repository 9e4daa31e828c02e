#include "data/history_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "data/journal.h"
#include "data/transaction.h"
#include "values/fatal.h"

namespace kelv::data {

std::string user_id_text(int user) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", user % 1000);
  return text;
}

std::string history_file_name(int user) {
  return "hist" + user_id_text(user) + ".dat";
}
std::string temp_file_name(int user) {
  return "temp" + user_id_text(user) + ".dat";
}

std::optional<RecordFile> try_open_history(int user, std::string_view dir) {
  if (user < 1 || user > kHighestUser) return std::nullopt;  // no name of its own
  return RecordFile::try_open(path_in(dir, history_file_name(user)), HistoryRecord::kSize);
}

bool create_history_file(int user, std::string_view dir) {
  if (user < 1 || user > kHighestUser)
    values::fatal_file_error(history_file_name(user), "create", EINVAL);
  auto file = RecordFile::create_new(path_in(dir, history_file_name(user)), HistoryRecord::kSize);
  if (!file) return false;
  write_history(*file, 0, history_header());
  return true;
}

void insert_entry(RecordFile& history, const HistoryRecord& entry) {
  long n = history.count();
  if (n == 0) {
    // A file without its header cannot come from the system itself; give it one back rather
    // than write the entry where the header belongs.
    write_history(history, 0, history_header());
    n = 1;
  }
  // Each record is read straight into its place after the shift, record k at (k + 1) records
  // into a buffer as long as the file, from the end many records a read until the entry's place
  // is found: what was read is the tail, read once, and no page before it is ever touched.
  constexpr long kChunk = 4096;
  constexpr std::size_t kSize = HistoryRecord::kSize;
  const std::shared_ptr<std::uint8_t[]> bytes =
      std::make_shared_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(n + 1) * kSize);
  auto place_of = [&](long k) { return bytes.get() + static_cast<std::size_t>(k + 1) * kSize; };
  long at = n;
  for (long end = n; end > 1 && at == end; end -= kChunk) {
    const long first = std::max(1L, end - kChunk);
    history.read_run(first, place_of(first), end - first);
    while (at > first && entry.date.view() < stored_history_date(place_of(at - 1))) --at;
  }
  // Journaled from the bytes as read (one journal flush for the whole shift), then each record
  // as decoding and encoding it again would write it, the entry in front.
  history.will_write(at, n - at, place_of(at));
  for (long k = at; k < n; ++k) reencode_history(place_of(k), place_of(k));
  std::uint8_t* const from = place_of(at - 1);
  encode(entry, from);
  history.write_run(at, bytes, from, n - at + 1);
}

void delete_entry(int user, long r, std::string_view dir) {
  if (user < 1 || user > kHighestUser)
    values::fatal_file_error(history_file_name(user), "delete", EINVAL);
  Transaction tx(dir);
  RecordFile file = RecordFile::open(path_in(dir, history_file_name(user)), HistoryRecord::kSize);
  const long n = file.count();
  if (r < 1 || r >= n) values::fatal_file_error(file.path(), "delete", EINVAL);
  // Everything that moves and the record cut off, read once, journaled from the same bytes in
  // one flush; the later records then move one place back as they are on file.
  const std::shared_ptr<std::uint8_t[]> tail = std::make_shared_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(n - r) * HistoryRecord::kSize);
  file.read_run(r, tail.get(), n - r);
  file.will_write(r, n - r, tail.get());
  file.write_run(r, tail, tail.get() + HistoryRecord::kSize, n - r - 1);
  file.truncate(n - 1);
  file.close();
  tx.commit();
  journal::bump_generation();  // other handles of the file read it again
}

bool other_entry_matches(RecordFile& history, long r,
                         const std::function<bool(const HistoryRecord&)>& match) {
  const long n = history.count();
  // Neighbours share a month far more often than not: they are looked at first.
  for (const long k : {r - 1, r + 1}) {
    if (k >= 1 && k < n && match(read_history(history, k))) return true;
  }
  for (long k = 1; k < n; ++k) {
    if (k != r && k != r - 1 && k != r + 1 && match(read_history(history, k))) return true;
  }
  return false;
}

bool history_record_is(RecordFile& history, long k, const HistoryRecord& shown) {
  if (k < 1 || k >= history.count()) return false;
  const HistoryRecord r = read_history(history, k);
  return r.date == shown.date && r.code == shown.code && r.time == shown.time &&
         r.amount == shown.amount && r.elevation == shown.elevation && r.points == shown.points &&
         r.calories == shown.calories;
}

namespace {

// Writes the new bytes over the file from the first record that differs and cuts what is left,
// inside a change (joined when the caller has one), so the file keeps its inode, mode and
// owner and a failure at any point leaves the old history.
void rewrite_in_place(int user, std::string_view dir, const std::vector<std::uint8_t>& bytes) {
  if (user < 1 || user > kHighestUser)
    values::fatal_file_error(history_file_name(user), "rewrite", EINVAL);
  Transaction tx(dir);
  const std::string path = path_in(dir, history_file_name(user));
  std::optional<RecordFile> existing = RecordFile::try_open(path, HistoryRecord::kSize);
  RecordFile file =
      existing ? std::move(*existing) : RecordFile::create(path, HistoryRecord::kSize);
  const long n = static_cast<long>(bytes.size() / HistoryRecord::kSize);
  const long old_n = file.count();
  long first = 0;
  std::uint8_t record[HistoryRecord::kSize];
  for (; first < std::min(n, old_n); ++first) {
    file.read(first, record);
    if (!std::equal(record, record + sizeof record, bytes.data() + first * HistoryRecord::kSize))
      break;
  }
  file.write_run(first, bytes.data() + first * HistoryRecord::kSize, n - first);
  file.truncate(n);
  file.close();
  tx.commit();
  journal::bump_generation();  // other handles of the file read it again
}

}  // namespace

void rewrite_history(int user, std::span<const HistoryRecord> records, std::string_view dir) {
  std::vector<std::uint8_t> bytes(records.size() * HistoryRecord::kSize);
  for (std::size_t k = 0; k < records.size(); ++k) {
    encode(records[k], bytes.data() + k * HistoryRecord::kSize);
  }
  rewrite_in_place(user, dir, bytes);
}

void rewrite_history(int user, const std::function<bool(long, const HistoryRecord&)>& keep,
                     std::string_view dir) {
  std::vector<std::uint8_t> bytes;
  {
    // Read inside the change: the records kept are those on file now.
    Transaction tx(dir);
    RecordFile history =
        RecordFile::open(path_in(dir, history_file_name(user)), HistoryRecord::kSize);
    const long n = history.count();
    std::uint8_t record[HistoryRecord::kSize];
    for (long k = 0; k < n; ++k) {
      // Kept records are copied as they are on file, so bytes no reader looks at survive too.
      history.read(k, record);
      if (keep(k, decode_history(record)))
        bytes.insert(bytes.end(), record, record + sizeof record);
    }
    history.close();
    rewrite_in_place(user, dir, bytes);
    tx.commit();
  }
}

}  // namespace kelv::data
