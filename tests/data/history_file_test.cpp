#include "data/history_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/temp_dir.h"

namespace kelv::data {
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempDir;

TEST(HistoryFileNames, ThreeDigitsWithLeadingZeros) {
  EXPECT_EQ(user_id_text(7), "007");
  EXPECT_EQ(history_file_name(42), "hist042.dat");
  EXPECT_EQ(history_file_name(105), "hist105.dat");
  EXPECT_EQ(temp_file_name(7), "temp007.dat");
}

HistoryRecord entry(const char* date, int tag) {
  HistoryRecord r;
  r.date = LStr<6>::from(date);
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
  TempDir dir;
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

}  // namespace
}  // namespace kelv::data
