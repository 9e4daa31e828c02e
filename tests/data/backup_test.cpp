#include "data/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/temp_dir.h"

namespace kelv::data {
namespace {

namespace fs = std::filesystem;
using kelv::testing::read_bytes;
using kelv::testing::TempDir;
using kelv::testing::write_bytes;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Backup, CopiesEveryDataFileAndNothingElse) {
  TempDir dir;
  for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist001.dat", "hist120.dat", "hist01.dat",
                           "hist0001.dat", "histabc.dat", "temp001.dat", "notes.txt"}) {
    write_bytes(dir.file(name), {static_cast<std::uint8_t>(name[4]), 7});
  }
  ::chmod(dir.file("kelvpw.dat").c_str(), 0600);

  const Backup b = back_up_data_files(dir.path(), std::time(nullptr));
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(b.folder.substr(0, 7), "backup/");
  const std::string copy = dir.file(b.folder);
  EXPECT_EQ(names_in(copy),
            (std::vector<std::string>{"hist001.dat", "hist120.dat", "kelvmast.dat", "kelvpw.dat"}));
  for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist001.dat", "hist120.dat"}) {
    EXPECT_EQ(read_bytes(copy + "/" + name), read_bytes(dir.file(name))) << name;
  }
  // The password file's copy is as private as the file.
  struct stat st;
  ASSERT_EQ(::stat((copy + "/kelvpw.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  write_bytes(dir.file("kelvmast.sum"), {1});
  const Backup again = back_up_data_files(dir.path(), std::time(nullptr));
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_NE(again.folder, b.folder);
  EXPECT_EQ(names_in(dir.file(again.folder)).size(), 5u);
}

TEST(Backup, ASecondBackupInTheSameSecondGetsItsOwnFolder) {
  TempDir dir;
  write_bytes(dir.file("kelvpw.dat"), {1});
  const std::time_t when = 1'000'000'000;
  const Backup first = back_up_data_files(dir.path(), when);
  const Backup second = back_up_data_files(dir.path(), when);
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(second.folder, first.folder + "-2");
  EXPECT_EQ(read_bytes(dir.file(first.folder + "/kelvpw.dat")), std::vector<std::uint8_t>{1});
}

TEST(Backup, AFailedCopyLeavesNoPartialFolder) {
  TempDir dir;
  write_bytes(dir.file("kelvpw.dat"), {1});
  fs::create_directory(dir.file("hist002.dat"));  // opens, but cannot be read
  const Backup b = back_up_data_files(dir.path(), std::time(nullptr));
  EXPECT_FALSE(b.ok);
  EXPECT_NE(b.error.find("hist002.dat"), std::string::npos) << b.error;
  EXPECT_TRUE(fs::is_empty(dir.file("backup")));

  fs::remove(dir.file("backup"));
  fs::remove(dir.file("hist002.dat"));
  write_bytes(dir.file("backup"), {0});  // not a folder: nothing can go in
  EXPECT_FALSE(back_up_data_files(dir.path(), std::time(nullptr)).ok);
}

}  // namespace
}  // namespace kelv::data
