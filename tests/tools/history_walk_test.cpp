#include "tools/history_walk.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "data/history_file.h"
#include "support/temp_folder.h"

namespace kelv::tools {
namespace {

using kelv::testing::TempFolder;

// User 1's history: the header and `entries` entries, entry k coded k.
void write_history_of(const TempFolder& dir, long entries) {
  data::RecordFile f = data::RecordFile::create(dir.file(data::history_file_name(1)),
                                                data::HistoryRecord::kSize);
  data::HistoryRecord header;
  header.reserved = 1;
  data::write_history(f, 0, header);
  for (long k = 1; k <= entries; ++k) {
    data::HistoryRecord e;
    e.code = static_cast<std::int16_t>(k);
    data::write_history(f, k, e);
  }
}

// Each visit's record number beside the code read from its bytes: where a run's bytes are
// misplaced the two part.
using Seen = std::vector<std::pair<long, int>>;

TEST(HistoryWalk, EveryEntryOnceAtItsPlaceAcrossRuns) {
  for (const long entries : {0L, 1L, 4095L, 4096L, 4097L, 9000L}) {
    TempFolder dir;
    write_history_of(dir, entries);
    auto history = open_history(dir.path(), 1);
    ASSERT_TRUE(history.has_value());
    Seen forward;
    for_each_entry(*history, [&](long k, const std::uint8_t* bytes) {
      forward.emplace_back(k, data::decode_history(bytes).code);
    });
    Seen back;
    for_each_entry_back(*history, 3, [&](long k, const std::uint8_t* bytes) {
      back.emplace_back(k, data::decode_history(bytes).code);
      return true;
    });
    Seen expected;
    for (long k = 1; k <= entries; ++k) expected.emplace_back(k, static_cast<int>(k));
    EXPECT_EQ(forward, expected) << entries;
    EXPECT_EQ(back, Seen(expected.rbegin(), expected.rend())) << entries;
  }
}

TEST(HistoryWalk, BackStopsWhereTheVisitSays) {
  TempFolder dir;
  write_history_of(dir, 10);
  auto history = open_history(dir.path(), 1);
  ASSERT_TRUE(history.has_value());
  std::vector<long> seen;
  for_each_entry_back(*history, 4, [&](long k, const std::uint8_t*) {
    seen.push_back(k);
    return k > 6;
  });
  EXPECT_EQ(seen, (std::vector<long>{10, 9, 8, 7, 6}));
  EXPECT_FALSE(open_history(dir.path(), 2).has_value());
}

}  // namespace
}  // namespace kelv::tools
