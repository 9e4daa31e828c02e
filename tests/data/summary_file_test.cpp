/*
 * Checks reading single fields straight out of encoded master records, and fetching whole records
 * by position from a file of them. The tests fill records in memory, encode them into a buffer or
 * a file in a temporary folder, read them back through MasterFields or a reader, and compare with
 * the originals. Positions, months and codes count from 1, while the arrays they are compared with
 * count from 0. Cases that must stop the program run in a child process and are matched on exit
 * code and file name.
 */
#include "data/summary_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"
#include "support/temp_folder.h"
#include "values/fatal.h"

namespace kelv::data {
namespace {

using kelv::testing::TempFolder;
using kelv::testing::write_bytes;

// Every month and code array holds a value of its own, so a wrong offset reads a wrong value.
MasterRecord distinct_record(int seed) {
  MasterRecord r = new_master_record(seed);
  r.name = values::LStr<20>::from("NAME " + std::to_string(seed));
  r.personal_password = values::LStr<9>::from("secret");
  for (int m = 1; m <= kMonths; ++m) {
    const std::size_t i = static_cast<std::size_t>(m - 1);
    r.fitness_level[i] = static_cast<std::int16_t>(seed + m);
    // The fractions .25, .5 and .125 are exact in binary and differ by kind of field, so points,
    // calories and amounts can't be mistaken for one another.
    r.points[i] = values::Real6::from_double(seed * 100 + m + 0.25);
    r.calories[i] = values::Real6::from_double(seed * 1000 + m + 0.5);
    // The same marker in each month: with seeds from 0 up, points and calories are positive, so a
    // read straying into this array shows.
    r.prev_points[i] = values::Real6::from_double(-1);
    for (int code = 1; code <= kCodes; ++code) {
      CodeTotals& t = r.totals(code);
      // Seed 2, code 49, month 12 gives 24912. Larger seeds pass the 16-bit range and wrap: seed 6
      // gives 64912, stored as -624.
      t.minutes[i] = static_cast<std::int16_t>(seed * 10000 + code * 100 + m);
      // Only the kind of amount that the code stores is filled; the other array stays as
      // new_master_record left it.
      if (stored_amount(code) == StoredAmount::real) {
        t.real_amount[i] = values::Real6::from_double(code * 100 + m + 0.125);
      }
      if (stored_amount(code) == StoredAmount::whole) {
        // Negative, so that the sign is checked too: code 3, month 2 gives -302.
        t.whole_amount[i] = static_cast<std::int16_t>(-(code * 100 + m));
      }
    }
  }
  return r;
}

std::vector<std::uint8_t> bytes_of(const std::vector<MasterRecord>& records) {
  std::vector<std::uint8_t> all(records.size() * MasterRecord::kSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    encode(records[i], all.data() + i * MasterRecord::kSize);
  }
  return all;
}

TEST(MasterFields, ReadsEachFieldWhereTheCodecPutsIt) {
  const MasterRecord r = distinct_record(2);
  std::vector<std::uint8_t> b(MasterRecord::kSize);
  encode(r, b.data());
  const MasterFields f(b.data());
  EXPECT_EQ(f.name().view(), "NAME 2");
  for (int m = 1; m <= kMonths; ++m) {
    const std::size_t i = static_cast<std::size_t>(m - 1);
    EXPECT_EQ(f.fitness_level(m), r.fitness_level[i]);
    EXPECT_EQ(f.points(m), r.points[i]);
    EXPECT_EQ(f.calories(m), r.calories[i]);
    for (int code = 1; code <= kCodes; ++code) {
      SCOPED_TRACE("code " + std::to_string(code) + " month " + std::to_string(m));
      EXPECT_EQ(f.minutes(code, m), r.totals(code).minutes[i]);
      // Both amounts are compared for each code, so the one a code doesn't store must also read as
      // the record holds it.
      EXPECT_EQ(f.real_amount(code, m), r.totals(code).real_amount[i]);
      EXPECT_EQ(f.whole_amount(code, m), r.totals(code).whole_amount[i]);
    }
  }
}

TEST(MasterRecordReader, ReadsByPositionAndNotATornLastRecord) {
  TempFolder dir;
  // Stored IDs out of order and repeated: only the position counts.
  std::vector<MasterRecord> records;
  for (int i = 0; i < 300; ++i) {
    // Seeds run from 0 to 6 and start over, so a read that is one to six records off meets another
    // seed.
    records.push_back(distinct_record(i % 7));
    records.back().user_id = 5;
  }
  std::vector<std::uint8_t> bytes = bytes_of(records);
  // One byte short of a whole record, the longest tail that must still not be counted.
  bytes.resize(bytes.size() + MasterRecord::kSize - 1, 0xff);  // a torn record at the end
  write_bytes(dir.file("kelvmast.sum"), bytes);

  auto reader = try_open_summary_reader(dir.path());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->count(), 300);
  // Forward, then in a rank-like order that jumps about, then forward again.
  for (long u = 1; u <= 300; ++u) {
    ASSERT_EQ(reader->read(u).points(3), records[u - 1].points[2]) << u;
  }
  // Includes both ends, 1 and 300, and steps backwards as well as forwards.
  for (long u : {250L, 3L, 299L, 300L, 1L, 128L, 129L, 130L}) {
    EXPECT_EQ(reader->read(u).name(), records[u - 1].name) << u;
  }
  for (long u = 1; u <= 300; ++u) {
    ASSERT_EQ(reader->read(u).minutes(49, 12), records[u - 1].totals(49).minutes[11]) << u;
  }
}

TEST(MasterRecordReader, EmptyMissingAndNotAFile) {
  TempFolder dir;
  // A missing summary gives no reader, whereas an empty one below gives a reader with a count of
  // 0.
  EXPECT_FALSE(try_open_summary_reader(dir.path()));
  write_bytes(dir.file("kelvmast.sum"), {});
  auto empty = try_open_summary_reader(dir.path());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->count(), 0);

  TempFolder other;
  // A folder under the summary's name counts as no summary and doesn't stop the program.
  std::filesystem::create_directory(other.file("kelvmast.sum"));
  EXPECT_FALSE(try_open_summary_reader(other.path()));
}

TEST(MasterRecordReaderDeath, MissingMasterFileAndReadPastTheEndStop) {
  TempFolder dir;
  // Unlike the summary, the master file is required: its absence ends the program with ENOENT.
  EXPECT_EXIT(open_master_reader(dir.path()), ::testing::ExitedWithCode(ENOENT), "kelvmast.dat");
  // With one record in the file, position 2 is the first one past the end.
  write_bytes(dir.file("kelvmast.dat"), bytes_of({distinct_record(1)}));
  EXPECT_EXIT(
      {
        auto reader = open_master_reader(dir.path());
        reader.read(2);
      },
      ::testing::ExitedWithCode(EINVAL), "kelvmast.dat");
}

// A link in a data file's place is refused, not read through, and not taken for a missing file.
TEST(MasterRecordReaderDeath, LinksAreRefused) {
  TempFolder dir;
  // The links' target is a well-formed file of one record, so a refusal can't come from its
  // contents.
  write_bytes(dir.file("elsewhere.dat"), bytes_of({distinct_record(1)}));
  std::filesystem::create_symlink(dir.file("elsewhere.dat"), dir.file("kelvmast.sum"));
  std::filesystem::create_symlink(dir.file("elsewhere.dat"), dir.file("kelvmast.dat"));
  EXPECT_EXIT(try_open_summary_reader(dir.path()),
              ::testing::ExitedWithCode(values::kSymlinkRefused), "kelvmast.sum");
  EXPECT_EXIT(open_master_reader(dir.path()), ::testing::ExitedWithCode(values::kSymlinkRefused),
              "kelvmast.dat");
}

}  // namespace
}  // namespace kelv::data
