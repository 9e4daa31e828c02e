#include "data/history_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/transaction.h"
#include "support/change_harness.h"
#include "support/temp_folder.h"

namespace kelv::data {
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using Bytes = std::vector<std::uint8_t>;

TEST(HistoryFileNames, ThreeDigitsWithLeadingZeros) {
  EXPECT_EQ(user_id_text(7), "007");
  EXPECT_EQ(history_file_name(42), "hist042.dat");
  EXPECT_EQ(history_file_name(105), "hist105.dat");
  EXPECT_EQ(temp_file_name(7), "temp007.dat");
}

HistoryRecord entry(const char* date, int tag) {
  HistoryRecord r;
  r.date = values::LStr<6>::from(date);
  r.code = static_cast<std::int16_t>(tag);  // tells entries of one date apart
  return r;
}

// Every record of the file as "date/code"; the header shows as "H".
std::vector<std::string> contents(RecordFile& f) {
  std::vector<std::string> out;
  for (long k = 0; k < f.count(); ++k) {
    const HistoryRecord r = read_history(f, k);
    if (k == 0) {
      EXPECT_EQ(r.reserved, 1) << "header";
      EXPECT_TRUE(r.date.empty()) << "header";
      out.push_back("H");
    } else {
      out.push_back(r.date.str() + "/" + std::to_string(r.code));
    }
  }
  return out;
}

class HistoryFileTest : public ::testing::Test {
 protected:
  RecordFile open_user_1() {
    auto f = try_open_history(1, dir.path());
    EXPECT_TRUE(f.has_value());
    return std::move(*f);
  }
  TempFolder dir;
};

TEST_F(HistoryFileTest, CreateWritesTheHeaderOnlyOnce) {
  EXPECT_FALSE(try_open_history(1, dir.path()).has_value());
  EXPECT_TRUE(create_history_file(1, dir.path()));
  {
    RecordFile f = open_user_1();
    insert_entry(f, entry("910101", 1));
  }
  EXPECT_FALSE(create_history_file(1, dir.path()));  // an existing file is left unchanged
  RecordFile f = open_user_1();
  EXPECT_EQ(contents(f), (std::vector<std::string>{"H", "910101/1"}));
}

TEST_F(HistoryFileTest, InsertKeepsDateOrderAndLoggingOrderOfEqualDates) {
  struct Case {
    const char* name;
    std::vector<HistoryRecord> logged;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"first entry becomes record 1", {entry("910301", 1)}, {"H", "910301/1"}},
      {"earlier than every entry moves all",
       {entry("910301", 1), entry("910401", 2), entry("910101", 3)},
       {"H", "910101/3", "910301/1", "910401/2"}},
      {"equal dates keep logging order",
       {entry("910301", 1), entry("910301", 2), entry("910201", 3), entry("910301", 4)},
       {"H", "910201/3", "910301/1", "910301/2", "910301/4"}},
      {"later goes last", {entry("910301", 1), entry("911231", 2)}, {"H", "910301/1", "911231/2"}},
      {"middle",
       {entry("910101", 1), entry("910501", 2), entry("910301", 3)},
       {"H", "910101/1", "910301/3", "910501/2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    erase_file(dir.file(history_file_name(1)));
    create_history_file(1, dir.path());
    RecordFile f = open_user_1();
    for (const HistoryRecord& e : c.logged) insert_entry(f, e);
    EXPECT_EQ(contents(f), c.expected);
  }
}

TEST_F(HistoryFileTest, ManyInsertionsBeyondOneBuffer) {
  create_history_file(1, dir.path());
  RecordFile f = open_user_1();
  // Dates falling then rising, so shifts cross the read-ahead buffer in both directions.
  std::vector<std::string> dates;
  for (int i = 0; i < 3000; ++i) {
    const int day = i % 2 == 0 ? 3000 - i : i;
    char text[8];
    std::snprintf(text, sizeof text, "%06d", 900000 + day);
    dates.push_back(text);
    insert_entry(f, entry(text, 0));
  }
  std::sort(dates.begin(), dates.end());
  ASSERT_EQ(f.count(), 3001);
  EXPECT_EQ(read_history(f, 0).reserved, 1);
  for (long k = 1; k < f.count(); ++k) ASSERT_EQ(read_history(f, k).date, dates[k - 1]) << k;
}

TEST_F(HistoryFileTest, FileWithoutHeaderGetsOneBeforeTheEntry) {
  RecordFile::create(dir.file(history_file_name(1)), HistoryRecord::kSize);
  RecordFile f = open_user_1();
  insert_entry(f, entry("910101", 5));
  EXPECT_EQ(contents(f), (std::vector<std::string>{"H", "910101/5"}));
}

TEST_F(HistoryFileTest, RewriteByFilterReplacesInOneStep) {
  create_history_file(1, dir.path());
  {
    RecordFile f = open_user_1();
    for (int i = 1; i <= 4; ++i) insert_entry(f, entry("910101", i));
  }
  rewrite_history(
      1, [](long k, const HistoryRecord&) { return k != 2; }, dir.path());
  EXPECT_FALSE(file_exists(dir.file(temp_file_name(1))));
  RecordFile f = open_user_1();
  EXPECT_EQ(contents(f), (std::vector<std::string>{"H", "910101/1", "910101/3", "910101/4"}));
}

TEST_F(HistoryFileTest, RewriteFromRecordsAndAStaleTemporaryFile) {
  create_history_file(1, dir.path());
  kelv::testing::write_bytes(dir.file(temp_file_name(1)), std::vector<std::uint8_t>(500, 0xff));
  const HistoryRecord records[] = {history_header(), entry("920202", 9)};
  rewrite_history(1, records, dir.path());
  const auto bytes = read_bytes(dir.file(history_file_name(1)));
  EXPECT_EQ(bytes.size(), 2 * HistoryRecord::kSize);
  RecordFile f = open_user_1();
  EXPECT_EQ(contents(f), (std::vector<std::string>{"H", "920202/9"}));
}

// A history of `entries` entries over more than two blocks of the shift, with bytes no codec
// writes (text past a date's length, a real of exponent 0 with fraction bytes, a short record
// at the end), so that a shift that re-encodes differently or moves the wrong bytes shows.
Bytes long_history(long entries) {
  Bytes b(static_cast<std::size_t>(entries + 1) * HistoryRecord::kSize + 7, 0x5C);
  encode(history_header(), b.data());
  for (long k = 1; k <= entries; ++k) {
    std::uint8_t* r = b.data() + static_cast<std::size_t>(k) * HistoryRecord::kSize;
    char date[24];  // room for any long, though the dates take 6
    std::snprintf(date, sizeof date, "%02ld%02ld%02ld", 90 + k / 4500, 1 + k / 375 % 12,
                  1 + k % 375 * 28 / 375);
    r[0] = static_cast<std::uint8_t>(k);
    r[2] = 6;
    std::memcpy(r + 3, date, 6);
    if (k % 3 == 0) r[2] = 9;  // a length past the field: read as 6
    r[9] = static_cast<std::uint8_t>(1 + k % 49);
    r[10] = 0;
    r[11] = k % 5 == 0 ? 0 : 0x85;  // exponent 0: the value 0, whatever the fraction bytes hold
  }
  return b;
}

// The insertion as it was made before, one record at a time: the reference for the bytes.
void insert_one_by_one(RecordFile& f, const HistoryRecord& e) {
  long at = f.count();
  while (at > 1 && e.date.view() < read_history(f, at - 1).date.view()) --at;
  for (long k = f.count(); k > at; --k) write_history(f, k, read_history(f, k - 1));
  write_history(f, at, e);
}

TEST_F(HistoryFileTest, BlockShiftsWriteTheBytesOfTheOneRecordShift) {
  constexpr long kEntries = 40000;
  const Bytes stored = long_history(kEntries);
  TempFolder reference;
  const std::string path = dir.file(history_file_name(1));
  const std::string ref_path = reference.file(history_file_name(1));
  // Before every entry, inside the first and the last block, at a block's border, the end.
  for (const char* date : {"891231", "900512", "930712", "951010", "999999"}) {
    SCOPED_TRACE(date);
    write_bytes(path, stored);
    write_bytes(ref_path, stored);
    {
      RecordFile f = open_user_1();
      insert_entry(f, entry(date, 77));
      RecordFile r = *try_open_history(1, reference.path());
      insert_one_by_one(r, entry(date, 77));
    }
    EXPECT_EQ(read_bytes(path), read_bytes(ref_path));
  }
  for (const long r : {1L, 2L, 16385L, 23617L, kEntries}) {
    SCOPED_TRACE("delete " + std::to_string(r));
    write_bytes(path, stored);
    write_bytes(ref_path, stored);
    delete_entry(1, r, dir.path());
    rewrite_history(
        1, [&](long k, const HistoryRecord&) { return k != r; }, reference.path());
    EXPECT_EQ(read_bytes(path), read_bytes(ref_path));
  }
}

TEST_F(HistoryFileTest, OtherEntryMatchesLooksBeyondTheNeighbours) {
  create_history_file(1, dir.path());
  RecordFile f = open_user_1();
  for (int i = 1; i <= 6; ++i) insert_entry(f, entry("910101", i));
  auto code_is = [](int c) { return [c](const HistoryRecord& r) { return r.code == c; }; };
  EXPECT_TRUE(other_entry_matches(f, 3, code_is(2)));
  EXPECT_TRUE(other_entry_matches(f, 3, code_is(6)));
  EXPECT_FALSE(other_entry_matches(f, 3, code_is(3)));  // record 3 itself does not count
  EXPECT_FALSE(other_entry_matches(f, 6, code_is(0)));  // nor does the header
}

// A block shift and a deletion failed or killed at any file call leave the file as it was, at
// once or after the next start's recovery.
TEST_F(HistoryFileTest, ABlockShiftOrDeletionFailedOrKilledAtAnyCallIsUndone) {
  write_bytes(dir.file(std::string(kMasterFile)), Bytes(MasterRecord::kSize, 0));
  write_bytes(dir.file(history_file_name(1)), long_history(40000));
  const kelv::testing::Folder before = kelv::testing::folder_files(dir.path());
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"insertion",
       [&] {
         Transaction tx(dir.path());
         RecordFile f = *try_open_history(1, dir.path());
         insert_entry(f, entry("900301", 5));
         tx.commit();
       }},
      {"deletion", [&] { delete_entry(1, 3, dir.path()); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const kelv::testing::AllOrNothing proof{change, dir.path()};
    const kelv::testing::Folder after = proof.expect(before);
    EXPECT_EQ(after.at(history_file_name(1)).size(),
              before.at(history_file_name(1)).size() / HistoryRecord::kSize * HistoryRecord::kSize +
                  (std::string(name) == "insertion" ? 1 : -1) * HistoryRecord::kSize);
  }
}

}  // namespace
}  // namespace kelv::data
