// Many users' files rewritten inside one change (transaction.h) at the cost of a few journal
// flushes instead of one a file: each rewrite is journaled ahead as it is given, without a
// flush, and the writes are made in batches, each after one flush of the journal. A rewrite
// that changes nothing writes nothing.
//
//   {
//     data::Transaction change;
//     data::FolderRewrite rewrite(master);
//     for (int u = 1; u <= n; ++u) {
//       const auto history = rewrite.read_history(u);
//       rewrite.write_master(u, new_master);
//       if (history) rewrite.rewrite_history(u, new_history);
//     }
//     rewrite.finish();
//     change.commit();
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"

namespace kelv::data {

class FolderRewrite {
 public:
  // What a batch holds in memory at most before its writes are made.
  static constexpr std::size_t kBatchBytes = 16 << 20;

  // Inside a Transaction of `dir`; `master` is that folder's master file.
  explicit FolderRewrite(RecordFile& master, std::string_view dir = {},
                         std::size_t batch_bytes = kBatchBytes);
  FolderRewrite(const FolderRewrite&) = delete;
  FolderRewrite& operator=(const FolderRewrite&) = delete;

  // The user's history file as it is on file; nothing when the user has none. It stays open
  // for the rewrite_history of the same user that may follow.
  std::optional<std::vector<HistoryRecord>> read_history(int user);
  // The user's history file to hold `records`, header included: the history read last.
  void rewrite_history(int user, std::span<const HistoryRecord> records);
  // The user's master record to become `r`; only the bytes that differ are written.
  void write_master(int user, const MasterRecord& r);
  // Makes the writes not made yet; the caller commits the change after it.
  void finish();

 private:
  struct HistoryWrite {
    int user;
    long first;                      // the first record that differs
    long count;                      // the records of the new file
    std::vector<std::uint8_t> tail;  // records first .. count - 1
  };
  struct MasterWrite {
    int user;
    std::vector<std::uint8_t> stored;
    std::vector<std::uint8_t> bytes;
  };
  void add_bytes(std::size_t size);
  void apply();  // the batch's writes

  RecordFile& master_;
  std::string dir_;
  int read_user_ = 0;
  std::optional<RecordFile> read_file_;
  std::vector<std::uint8_t> read_bytes_;  // the file read, as it is on file
  std::vector<HistoryWrite> histories_;
  std::vector<MasterWrite> masters_;
  std::size_t batch_bytes_;
  std::size_t held_ = 0;  // bytes the batch holds
};

}  // namespace kelv::data
