/*
 * Exercises files of fixed-size records numbered from 0, mostly with 5-byte records in a temporary
 * folder. Reads go through a read-ahead buffer, so several tests read first to fill it, then write
 * and read again to show that no old bytes come back. Results are checked through the record calls
 * and, in many tests, against the raw bytes of the file. Errors that end the process run in a
 * child process and are judged by its exit code and message. The last tests cover the typed
 * password and master records built on top.
 */
#include "data/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/temp_folder.h"
#include "values/fatal.h"

namespace kelv::data {
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;

constexpr std::size_t kSize = 5;

// One record with the same value in each byte, so a record read from the wrong place or only in
// part compares unequal.
std::vector<std::uint8_t> record(std::uint8_t fill) {
  return std::vector<std::uint8_t>(kSize, fill);
}

class RecordFileTest : public ::testing::Test {
 protected:
  // In this style the child of a death test starts the test program afresh and repeats the test up
  // to the tested statement, instead of going on from a bare fork.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  TempFolder dir;
  // Initialised from `dir`, so it must stay declared after it.
  std::string path = dir.file("f.dat");
};

TEST_F(RecordFileTest, WriteAppendReadBackAndCount) {
  {
    // The inner scope closes the file before its bytes are read back by path. Writing record i
    // while the count is i appends; the later write to record 1 replaces it and leaves the count
    // at 3.
    RecordFile f = RecordFile::create(path, kSize);
    EXPECT_EQ(f.count(), 0);
    for (std::uint8_t i = 0; i < 3; ++i) f.write(i, record(i).data());
    f.write(1, record(9).data());
    EXPECT_EQ(f.count(), 3);
  }
  EXPECT_EQ(read_bytes(path),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2}));
  RecordFile f = RecordFile::open(path, kSize);
  std::vector<std::uint8_t> got(kSize);
  f.read(1, got.data());
  EXPECT_EQ(got, record(9));
}

// Only the differing runs are written, with gaps of fewer than 4096 equal bytes (a page)
// written along: the file holds 0xEE where `stored` claims 0, so every byte written shows.
TEST_F(RecordFileTest, WriteChangesWritesTheDifferingRunsOnly) {
  constexpr std::size_t kRecord = 3000;
  // `differ` holds the offsets at which the new bytes differ from `stored`; both run over the two
  // records together, 0 to 5999.
  struct Case {
    std::vector<std::size_t> differ;
    std::vector<std::pair<std::size_t, std::size_t>> written;  // [from, to)
  };
  const Case cases[] = {
      {{}, {}},
      {{0}, {{0, 1}}},
      {{5, 4100}, {{5, 4101}}},             // 4094 equal bytes between: one write
      {{5, 4102}, {{5, 6}, {4102, 4103}}},  // 4096: two
      {{2999, 3000}, {{2999, 3001}}},       // across the records' border
      {{10, 11, 12, 5999}, {{10, 13}, {5999, 6000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.differ));
    // Filled anew for each case, so bytes written by the case before cannot pass for this one's.
    write_bytes(path, std::vector<std::uint8_t>(2 * kRecord, 0xEE));
    RecordFile f = RecordFile::open(path, kRecord);
    const std::vector<std::uint8_t> stored(2 * kRecord, 0);
    std::vector<std::uint8_t> bytes = stored;
    for (const std::size_t at : c.differ) bytes[at] = 1;
    std::vector<std::uint8_t> got(2 * kRecord);
    f.read(1, got.data());  // fills the read-ahead buffer, which the write must not leave stale
    f.write_changes(0, stored.data(), bytes.data(), 2);
    std::vector<std::uint8_t> want(2 * kRecord, 0xEE);
    // The expected bytes come from `bytes`, gaps included. For {5, 4100} offsets 5 and 4100 become
    // 1, the 4094 bytes between them become 0, and the rest stays 0xEE.
    for (const auto& [from, to] : c.written) {
      std::copy(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to),
                want.begin() + static_cast<long>(from));
    }
    f.read_run(0, got.data(), 2);
    EXPECT_EQ(got, want);
    // Record 1 was buffered before the write, so this single read shows whether the buffer was
    // dropped or updated.
    f.read(1, got.data());
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + kRecord, want.begin() + kRecord));
  }
}

TEST_F(RecordFileTest, TrailingPartialRecordIsNotCounted) {
  // 13 bytes are two records and 3 bytes over. Record 2 starts at offset 10, so writing it covers
  // those 3 bytes and ends the file at 15.
  write_bytes(path, std::vector<std::uint8_t>(2 * kSize + 3, 1));
  RecordFile f = RecordFile::open(path, kSize);
  EXPECT_EQ(f.count(), 2);
  f.write(2, record(7).data());  // the append overwrites the partial bytes
  EXPECT_EQ(f.count(), 3);
  EXPECT_EQ(read_bytes(path).size(), 3 * kSize);
}

TEST_F(RecordFileTest, ReadAfterWriteSeesTheNewBytes) {
  write_bytes(path, std::vector<std::uint8_t>(4 * kSize, 1));
  RecordFile f = RecordFile::open(path, kSize);
  std::vector<std::uint8_t> got(kSize);
  f.read(0, got.data());  // fills the read-ahead buffer with all four records
  f.write(3, record(8).data());
  f.read(3, got.data());
  EXPECT_EQ(got, record(8));
  // Record 4 lies just past the four buffered ones: the read must find the appended record and not
  // take the buffer's end for the file's.
  f.write(4, record(6).data());
  f.read(4, got.data());
  EXPECT_EQ(got, record(6));
}

TEST_F(RecordFileTest, RunWriteOverBufferedRecordsAndPastTheEnd) {
  write_bytes(path, std::vector<std::uint8_t>(3 * kSize, 1));
  RecordFile f = RecordFile::open(path, kSize);
  std::vector<std::uint8_t> got(kSize);
  f.read(0, got.data());
  std::vector<std::uint8_t> run;
  for (std::uint8_t fill : {4, 5, 6}) run.insert(run.end(), kSize, fill);
  f.write_run(2, run.data(), 3);  // replaces record 2, appends 3 and 4
  EXPECT_EQ(f.count(), 5);
  for (long k = 0; k < 5; ++k) {
    f.read(k, got.data());
    // Records 2, 3 and 4 hold the fills 4, 5 and 6, hence k + 2; records 0 and 1 keep their 1.
    EXPECT_EQ(got, record(k < 2 ? 1 : static_cast<std::uint8_t>(k + 2))) << "record " << k;
  }
}

TEST_F(RecordFileTest, RunReadSeesWritesAndStopsPastTheEnd) {
  write_bytes(path, std::vector<std::uint8_t>(4 * kSize, 1));
  RecordFile f = RecordFile::open(path, kSize);
  std::vector<std::uint8_t> got(kSize);
  f.read(0, got.data());  // the read-ahead buffer holds the old bytes
  f.write(2, record(7).data());
  f.write(4, record(8).data());
  std::vector<std::uint8_t> run(3 * kSize);
  f.read_run(2, run.data(), 3);
  // The run covers records 2 to 4: the rewritten 7, the untouched 1 and the appended 8.
  std::vector<std::uint8_t> expected = record(7);
  for (std::uint8_t fill : {1, 8}) {
    const std::vector<std::uint8_t> r = record(fill);
    expected.insert(expected.end(), r.begin(), r.end());
  }
  EXPECT_EQ(run, expected);
  // The file now has five records. A run of none at number 5, the very end, is allowed, while
  // three from number 3 would need record 5 and stop the program.
  f.read_run(5, run.data(), 0);
  EXPECT_EXIT(f.read_run(3, run.data(), 3), ::testing::ExitedWithCode(values::kReadPastEnd),
              "read past end");
}

TEST_F(RecordFileTest, BackwardWalkReadsEveryRecord) {
  // More records than one buffer holds, read from the last to the first.
  constexpr long kCount = 70000;
  std::vector<std::uint8_t> all(kCount * kSize);
  // 251 is no divisor of a power of two, so records a block of such a size apart carry different
  // marks and a read from the wrong block shows.
  for (long k = 0; k < kCount; ++k) all[k * kSize] = static_cast<std::uint8_t>(k % 251);
  write_bytes(path, all);
  RecordFile f = RecordFile::open(path, kSize);
  std::vector<std::uint8_t> got(kSize);
  for (long k = kCount - 1; k >= 0; --k) {
    f.read(k, got.data());
    ASSERT_EQ(got[0], k % 251) << "record " << k;
  }
}

TEST_F(RecordFileTest, HandledCases) {
  EXPECT_FALSE(RecordFile::try_open(dir.file("missing.dat"), kSize).has_value());
  // The system lets a folder be opened for reading, so the refusal cannot be left to the open call
  // alone.
  EXPECT_FALSE(RecordFile::try_open(dir.path(), kSize, Access::read_only).has_value());
  erase_file(dir.file("missing.dat"));  // ignored
  ASSERT_TRUE(RecordFile::create_new(path, kSize).has_value());
  // The file exists by now, and create_new must refuse it rather than empty it.
  EXPECT_FALSE(RecordFile::create_new(path, kSize).has_value());
  RecordFile f = RecordFile::open(path, kSize);
  f.close();
  // A second close must do nothing.
  f.close();
  // A pipe in a data file's place is no file; it must not wait for a writer either.
  ASSERT_EQ(::mkfifo(dir.file("pipe.dat").c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes. If that happens, the alarm
  // kills the child after 5 seconds, which is no exit with code 0; a pipe accepted as a file exits
  // with 1.
  EXPECT_EXIT(
      {
        ::alarm(5);
        const bool opened =
            RecordFile::try_open(dir.file("pipe.dat"), kSize, Access::read_only).has_value();
        std::_Exit(opened ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RecordFileTest, ReadOnlyOpenReads) {
  write_bytes(path, record(4));
  auto f = RecordFile::try_open(path, kSize, Access::read_only);
  ASSERT_TRUE(f.has_value());
  std::vector<std::uint8_t> got(kSize);
  f->read(0, got.data());
  EXPECT_EQ(got, record(4));
}

TEST_F(RecordFileTest, RenameReplacesTheTarget) {
  write_bytes(path, record(1));
  write_bytes(dir.file("new.dat"), record(2));
  // The target already exists: its old bytes must give way to the new ones, and the old name must
  // be gone.
  rename_file(dir.file("new.dat"), path);
  EXPECT_EQ(read_bytes(path), record(2));
  EXPECT_FALSE(file_exists(dir.file("new.dat")));
  erase_file(path);
  EXPECT_FALSE(file_exists(path));
}

TEST_F(RecordFileTest, FailuresAreTheErrorStop) {
  // The exit code is the system's error number where a file call failed, and kReadPastEnd where
  // the file was too short.
  EXPECT_EXIT(RecordFile::open(dir.file("missing.dat"), kSize), ::testing::ExitedWithCode(ENOENT),
              "missing.dat: open failed");
  // 7 bytes hold one whole record and 2 bytes of the next, so reading record 1 runs past the end.
  write_bytes(path, std::vector<std::uint8_t>(kSize + 2, 0));
  EXPECT_EXIT(
      {
        RecordFile f = RecordFile::open(path, kSize);
        std::vector<std::uint8_t> got(kSize);
        f.read(1, got.data());
      },
      ::testing::ExitedWithCode(values::kReadPastEnd), "read past end");
  // With one whole record stored, number 1 would append; number 3 would leave a gap and is
  // refused.
  EXPECT_EXIT(
      {
        RecordFile f = RecordFile::open(path, kSize);
        f.write(3, record(0).data());
      },
      ::testing::ExitedWithCode(EINVAL), "seek failed");
  EXPECT_EXIT(rename_file(dir.file("missing.dat"), path), ::testing::ExitedWithCode(ENOENT),
              "rename failed");
  // The read-only open succeeds, and the error comes from the write.
  EXPECT_EXIT(
      {
        RecordFile f = RecordFile::open(path, kSize, Access::read_only);
        f.write(0, record(0).data());
      },
      ::testing::ExitedWithCode(EBADF), "write failed");
}

TEST_F(RecordFileTest, PasswordFileOfOneRecordStopsTheRead) {
  // The password record is number 1, the second in the file, so a file with number 0 alone is too
  // short.
  write_bytes(dir.file("kelvpw.dat"), std::vector<std::uint8_t>(PasswordRecord::kSize, 0));
  EXPECT_EXIT(
      {
        RecordFile f = open_password_file(dir.path());
        read_password_record(f);
      },
      ::testing::ExitedWithCode(values::kReadPastEnd), "kelvpw.dat: read failed");
}

TEST_F(RecordFileTest, TypedRecordsAtTheirNumbers) {
  // The 0xaa fill makes any byte the write reaches stand out. The master file starts empty, so its
  // first write must land at its very beginning.
  write_bytes(dir.file("kelvpw.dat"), std::vector<std::uint8_t>(2 * PasswordRecord::kSize, 0xaa));
  write_bytes(dir.file("kelvmast.dat"), {});
  {
    RecordFile pw = open_password_file(dir.path());
    PasswordRecord r;
    r.system_password = values::LStr<9>::from("s");
    write_password_record(pw, r);
    EXPECT_EQ(read_password_record(pw).system_password, "s");
    RecordFile master = open_master_file(dir.path());
    write_master(master, 1, new_master_record(1));
    write_master(master, 2, new_master_record(2));
    EXPECT_EQ(read_master(master, 2).user_id, 2);
  }
  const auto pw_bytes = read_bytes(dir.file("kelvpw.dat"));
  EXPECT_EQ(pw_bytes[0], 0xaa);  // record 0 untouched
  EXPECT_EQ(pw_bytes[24], 1);
  // User 1 takes the first place in the master file and user 2 the second. Were users stored at
  // their own number, the file would need three records, not two.
  EXPECT_EQ(read_bytes(dir.file("kelvmast.dat")).size(), 2 * MasterRecord::kSize);
}

}  // namespace
}  // namespace kelv::data
