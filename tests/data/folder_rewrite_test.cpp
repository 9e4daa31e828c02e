#include "data/folder_rewrite.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "data/history_file.h"
#include "data/transaction.h"
#include "support/change_harness.h"
#include "support/temp_folder.h"

namespace kelv::data {
namespace {

using kelv::testing::TempFolder;

HistoryRecord entry(const char* date, int code) {
  HistoryRecord r;
  r.date = values::LStr<6>::from(date);
  r.code = static_cast<std::int16_t>(code);
  return r;
}

class FolderRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      RecordFile master =
          RecordFile::create(dir.file(std::string(kMasterFile)), MasterRecord::kSize);
      for (int u = 1; u <= 4; ++u) {
        MasterRecord r = new_master_record(u);
        r.weight = static_cast<std::int16_t>(100 + u);
        write_master(master, u, r);
      }
    }
    // User 3 has no history file.
    for (const int u : {1, 2, 4}) {
      RecordFile f = RecordFile::create(dir.file(history_file_name(u)), HistoryRecord::kSize);
      write_history(f, 0, history_header());
      for (int k = 1; k <= 3 * u; ++k) write_history(f, k, entry(k % 2 ? "900101" : "910101", k));
    }
  }

  // Every user's master record with `weight_up` added to its weight, and its history without
  // the odd codes; the same with nothing changed when `change` is false.
  void rewrite_all(std::size_t batch_bytes, bool change) {
    Transaction tx(dir.path());
    RecordFile master = open_master_file(dir.path());
    FolderRewrite rewrite(master, dir.path(), batch_bytes);
    for (int u = 1; u <= 4; ++u) {
      const auto history = rewrite.read_history(u);
      EXPECT_EQ(history.has_value(), u != 3);
      MasterRecord r = read_master(master, u);
      if (change) r.weight = static_cast<std::int16_t>(r.weight + 50);
      rewrite.write_master(u, r);
      if (!history) continue;
      std::vector<HistoryRecord> kept;
      for (const HistoryRecord& h : *history) {
        if (!change || h.code % 2 == 0) kept.push_back(h);
      }
      rewrite.rewrite_history(u, kept);
    }
    rewrite.finish();
    tx.commit();
  }

  TempFolder dir;
};

// However the writes fall into batches, the whole rewrite is one change: failed, killed or
// losing power at any file call, every file is as before or every file as after.
TEST_F(FolderRewriteTest, AllBatchesAreOneChange) {
  const testing::Folder before = testing::folder_files(dir.path());
  for (const std::size_t batch : {std::size_t{1}, std::size_t{200}, FolderRewrite::kBatchBytes}) {
    SCOPED_TRACE("batch of " + std::to_string(batch) + " bytes");
    const testing::AllOrNothing proof{[&] { rewrite_all(batch, true); }, dir.path()};
    const testing::Folder after = proof.expect(before);
    EXPECT_FALSE(after.contains(history_file_name(3)));
    testing::reset_folder(dir.path(), after);
    RecordFile master = open_master_file(dir.path());
    for (int u = 1; u <= 4; ++u) {
      EXPECT_EQ(read_master(master, u).weight, 150 + u);
      if (u == 3) continue;
      RecordFile f = *try_open_history(u, dir.path());
      ASSERT_EQ(f.count(), 1 + 3 * u / 2) << u;
      EXPECT_TRUE(is_history_header(read_history(f, 0)));
      for (long k = 1; k < f.count(); ++k) EXPECT_EQ(read_history(f, k).code, 2 * k) << u;
    }
    testing::reset_folder(dir.path(), before);
  }
}

TEST_F(FolderRewriteTest, ARewriteThatChangesNothingWritesNothing) {
  const testing::Folder before = testing::folder_files(dir.path());
  EXPECT_EQ(testing::file_calls_of([&] { rewrite_all(1, false); }), 0);
  EXPECT_EQ(testing::folder_files(dir.path()), before);
}

}  // namespace
}  // namespace kelv::data
