/*
 * Checks that saving and deleting a user keep the master record and the user's history file in
 * step. Each fixture test starts with an empty master file in its own temporary folder, calls
 * save_user or delete_user, then looks at the record and at the history file on disk. A user's ID
 * is the record's position from 1, so the next free ID is the count plus one.
 */
#include "data/users.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "data/history_file.h"
#include "support/temp_folder.h"

namespace kelv::data {
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;

class UsersTest : public ::testing::Test {
 protected:
  // The master file has to exist before master() opens it; being empty, it makes 1 the first free
  // ID.
  void SetUp() override { write_bytes(dir.file("kelvmast.dat"), {}); }
  RecordFile master() { return open_master_file(dir.path()); }
  std::string history(int user) const { return dir.file(history_file_name(user)); }

  static MasterRecord typed(int user, const char* name) {
    MasterRecord r = new_master_record(user);
    r.name = values::LStr<20>::from(name);
    r.sex = values::LStr<1>::from("f");
    r.weight = 130;
    return r;
  }

  TempFolder dir;
};

TEST_F(UsersTest, SavingTheNextFreeIdAppendsTheRecordAndCreatesTheHistoryWithItsHeader) {
  RecordFile m = master();
  save_user(m, typed(1, "Ann"), dir.path());
  // The order matters: ID 2 is the next free one only once record 1 is there.
  save_user(m, typed(2, "Bea"), dir.path());
  ASSERT_EQ(m.count(), 2);
  EXPECT_EQ(read_master(m, 2).name, "Bea");
  std::uint8_t header[HistoryRecord::kSize];
  encode(history_header(), header);
  for (int u : {1, 2}) {
    // Comparing all bytes also proves that nothing follows the header.
    EXPECT_EQ(read_bytes(history(u)), std::vector<std::uint8_t>(header, header + sizeof header));
  }
}

TEST_F(UsersTest, SavingAnExistingUserLeavesTheHistoryFileAsItIs) {
  RecordFile m = master();
  save_user(m, typed(1, "Ann"), dir.path());
  // Filler instead of real entries: had the second save created the history again, these bytes
  // would be gone.
  const std::vector<std::uint8_t> entries(3 * HistoryRecord::kSize, 0x5a);
  write_bytes(history(1), entries);
  save_user(m, typed(1, "Anne"), dir.path());
  EXPECT_EQ(m.count(), 1);
  EXPECT_EQ(read_master(m, 1).name, "Anne");
  EXPECT_EQ(read_bytes(history(1)), entries);
}

TEST_F(UsersTest, DeletingBlanksTheRecordErasesTheHistoryAndKeepsTheId) {
  RecordFile m = master();
  MasterRecord r = typed(1, "Ann");
  // Gives the record totals as well, so the deletion has more to blank than the typed fields.
  r.points[3] = values::Real6::from_double(12.5);
  r.totals(1).real_amount[3] = values::Real6::from_double(3.1);
  save_user(m, r, dir.path());
  delete_user(m, 1, dir.path());
  EXPECT_FALSE(file_exists(history(1)));
  EXPECT_TRUE(is_deleted_form(read_master(m, 1)));
  delete_user(m, 1, dir.path());  // no history file left: still fine
  // The next free ID deleted at once appends a deleted record and no history file.
  delete_user(m, 2, dir.path());
  ASSERT_EQ(m.count(), 2);
  EXPECT_TRUE(is_deleted_form(read_master(m, 2)));
  EXPECT_EQ(read_master(m, 2).user_id, 2);
  EXPECT_FALSE(file_exists(history(2)));
  // A deleted ID filled in again gets a fresh, empty history.
  save_user(m, typed(1, "Cleo"), dir.path());
  RecordFile h = RecordFile::open(history(1), HistoryRecord::kSize);
  // The one record is the header.
  EXPECT_EQ(h.count(), 1);
}

TEST_F(UsersTest, AHistoryFileThatWillNotGoDoesNotStopTheDeletion) {
  RecordFile m = master();
  save_user(m, typed(1, "Ann"), dir.path());
  std::filesystem::remove(history(1));
  // A folder that isn't empty can't be removed like a file, which makes the erasing fail.
  std::filesystem::create_directories(history(1) + "/inside");
  delete_user(m, 1, dir.path());
  EXPECT_TRUE(is_deleted_form(read_master(m, 1)));
}

TEST_F(UsersTest, AHistoryFileThatCannotBeCreatedStopsTheProgramBeforeTheRecordIsWritten) {
  std::filesystem::create_directories(history(1));  // a folder where the file should be
  EXPECT_EXIT(
      {
        RecordFile m = master();
        save_user(m, typed(1, "Ann"), dir.path());
      },
      ::testing::ExitedWithCode(EISDIR), "hist001.dat");
  // The save above ran in a child process, so the file is opened afresh; a count of 0 shows that
  // the history is created before the record is appended.
  RecordFile m = master();
  EXPECT_EQ(m.count(), 0);
}

TEST(UserFields, SexIsOneOfFourLettersAsTyped) {
  // Either case passes, but empty text, a blank or two letters do not.
  for (const char* ok : {"M", "F", "m", "f"}) EXPECT_TRUE(is_sex(ok)) << ok;
  for (const char* bad : {"", " ", "x", "MF", "W"}) EXPECT_FALSE(is_sex(bad)) << bad;
}

}  // namespace
}  // namespace kelv::data
