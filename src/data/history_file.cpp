#include "data/history_file.h"

#include <cstdint>
#include <cstdio>
#include <vector>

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
  return RecordFile::try_open(path_in(dir, history_file_name(user)), HistoryRecord::kSize);
}

bool create_history_file(int user, std::string_view dir) {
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
  while (n > 1) {
    const HistoryRecord last = read_history(history, n - 1);
    if (!(entry.date.view() < last.date.view())) break;
    write_history(history, n, last);
    --n;
  }
  write_history(history, n, entry);
}

namespace {

// Writes the temporary file through `write_all` and puts it in place of the history file.
template <class WriteAll>
void replace_through_temp(int user, std::string_view dir, WriteAll write_all) {
  const std::string temp_path = path_in(dir, temp_file_name(user));
  {
    RecordFile temp = RecordFile::create(temp_path, HistoryRecord::kSize);
    write_all(temp);
    temp.sync();
  }
  rename_file(temp_path, path_in(dir, history_file_name(user)));
}

}  // namespace

void rewrite_history(int user, std::span<const HistoryRecord> records, std::string_view dir) {
  replace_through_temp(user, dir, [&](RecordFile& temp) {
    std::vector<std::uint8_t> bytes(records.size() * HistoryRecord::kSize);
    for (std::size_t k = 0; k < records.size(); ++k) {
      encode(records[k], bytes.data() + k * HistoryRecord::kSize);
    }
    temp.write_run(0, bytes.data(), static_cast<long>(records.size()));
  });
}

void rewrite_history(int user, const std::function<bool(long, const HistoryRecord&)>& keep,
                     std::string_view dir) {
  RecordFile history =
      RecordFile::open(path_in(dir, history_file_name(user)), HistoryRecord::kSize);
  replace_through_temp(user, dir, [&](RecordFile& temp) {
    const long n = history.count();
    std::vector<std::uint8_t> bytes;
    std::uint8_t record[HistoryRecord::kSize];
    for (long k = 0; k < n; ++k) {
      // Kept records are copied as they are on file, so bytes no reader looks at survive too.
      history.read(k, record);
      if (keep(k, decode_history(record)))
        bytes.insert(bytes.end(), record, record + sizeof record);
    }
    temp.write_run(0, bytes.data(), static_cast<long>(bytes.size() / HistoryRecord::kSize));
  });
}

}  // namespace kelv::data
