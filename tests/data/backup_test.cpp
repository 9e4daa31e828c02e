/*
 * Runs back_up_data_files on temporary folders and compares what appears under backup/ with the
 * data files: names, bytes, permission bits and group. The refusal tests put something unfit in
 * the folder first and check that no file is copied. The caller passes in the time that names the
 * snapshot, so a test can ask for the same name twice by repeating one second. The last test runs
 * the backup in child processes and kills them on the way, then inspects what each one left.
 */
#include "data/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/change_harness.h"
#include "support/temp_folder.h"

namespace kelv::data {
namespace {

namespace fs = std::filesystem;
using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;

// Sorted because a directory walk has no fixed order, and the callers compare with sorted lists.
// Subfolders are listed by name but not entered.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Backup, CopiesEveryDataFileAndNothingElse) {
  TempFolder dir;
  // The near misses have too few or too many digits, letters for digits, or another prefix, so a
  // looser name match would show up as an extra name in the copy.
  for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist001.dat", "hist120.dat", "hist01.dat",
                           "hist0001.dat", "histabc.dat", "temp001.dat", "notes.txt"}) {
    // The fifth character differs among the four files that get copied (p, m, 0 and 1), so
    // contents copied under the wrong name are noticed.
    write_bytes(dir.file(name), {static_cast<std::uint8_t>(name[4]), 7});
  }
  ::chmod(dir.file("kelvpw.dat").c_str(), 0600);

  const Backup b = back_up_data_files(dir.path(), std::time(nullptr));
  ASSERT_TRUE(b.ok) << b.error;
  // The folder is returned relative to the data folder, which is why it goes through dir.file
  // before it is opened.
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

  // Once present, kelvmast.sum belongs to the snapshot too: four files before, five now. The first
  // snapshot's folder is not copied into the second.
  write_bytes(dir.file("kelvmast.sum"), {1});
  const Backup again = back_up_data_files(dir.path(), std::time(nullptr));
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_NE(again.folder, b.folder);
  EXPECT_EQ(names_in(dir.file(again.folder)).size(), 5u);
}

TEST(Backup, ASecondBackupInTheSameSecondGetsItsOwnFolder) {
  TempFolder dir;
  write_bytes(dir.file("kelvpw.dat"), {1});
  // Any fixed second will do; passing it twice forces the name clash that the real clock would
  // give only by chance.
  const std::time_t when = 1'000'000'000;
  const Backup first = back_up_data_files(dir.path(), when);
  const Backup second = back_up_data_files(dir.path(), when);
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(second.folder, first.folder + "-2");
  // The clash must not be settled by writing into the first folder, so its file is read again
  // after the second run.
  EXPECT_EQ(read_bytes(dir.file(first.folder + "/kelvpw.dat")), std::vector<std::uint8_t>{1});
}

TEST(Backup, AFolderInADataFilesPlaceIsRefusedBeforeAnythingIsCopied) {
  TempFolder dir;
  write_bytes(dir.file("kelvpw.dat"), {1});
  fs::create_directory(dir.file("hist002.dat"));
  const Backup b = back_up_data_files(dir.path(), std::time(nullptr));
  EXPECT_FALSE(b.ok);
  EXPECT_NE(b.error.find("hist002.dat"), std::string::npos) << b.error;
  // Not even an empty backup folder may be left, so the data files have to be checked before any
  // folder is made.
  EXPECT_FALSE(fs::exists(dir.file("backup")));

  fs::remove(dir.file("hist002.dat"));
  write_bytes(dir.file("backup"), {0});  // not a folder: nothing can go in
  EXPECT_FALSE(back_up_data_files(dir.path(), std::time(nullptr)).ok);
}

// What a member of the group plants in the folder: year end copies nothing out of it.
TEST(Backup, LinksPipesAndSecondNamesAreRefusedBeforeAnythingIsCopied) {
  struct Case {
    const char* what;
    // Plain function pointers suffice because the lambdas capture nothing; both folders are handed
    // in, being new for each case.
    void (*plant)(const TempFolder& dir, const TempFolder& outside);
  };
  const Case cases[] = {
      {"a history file linked to a private file",
       [](const TempFolder& d, const TempFolder& o) {
         fs::create_symlink(o.file("secret"), d.file("hist003.dat"));
       }},
      {"a history file that is a second name of it",
       [](const TempFolder& d, const TempFolder& o) {
         // A hard link looks like an ordinary file and is not a symbolic link; its link count of 2
         // is what gives it away.
         fs::create_hard_link(o.file("secret"), d.file("hist003.dat"));
       }},
      {"a pipe", [](const TempFolder& d,
                    const TempFolder&) { ::mkfifo(d.file("hist003.dat").c_str(), 0666); }},
      {"backup linked to another folder",
       [](const TempFolder& d, const TempFolder& o) {
         fs::create_directory_symlink(o.path(), d.file("backup"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    // Stands for a place beyond the data folder: source of the private file in two cases, target
    // of the backup link in another.
    TempFolder outside;
    for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist001.dat"}) {
      write_bytes(dir.file(name), {1, 2, 3});
    }
    write_bytes(outside.file("secret"), {9, 9, 9});
    ::chmod(outside.file("secret").c_str(), 0640);
    c.plant(dir, outside);
    const Backup b = back_up_data_files(dir.path(), std::time(nullptr));
    EXPECT_FALSE(b.ok);
    EXPECT_NE(b.error.find("nothing was copied"), std::string::npos) << b.error;
    // With backup linked here, a snapshot written through the link would add a name beside secret.
    EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"secret"});
    // symlink_status does not follow links, so the planted backup link is passed over here and
    // left to the check above. A real backup folder may have been made before the refusal, but it
    // has to be empty.
    if (fs::is_directory(fs::symlink_status(dir.file("backup")))) {
      EXPECT_TRUE(fs::is_empty(dir.file("backup")));
    }
  }
}

// The README's group set-up: the next member's year end can write where this one's did.
TEST(Backup, BackupFoldersTakeTheDataFoldersGroupAndPermissionBits) {
  TempFolder dir;
  write_bytes(dir.file("kelvpw.dat"), {1});
  ::chmod(dir.path().c_str(), 02770);
  // Root can give the folder to any group, so it takes one that new folders would not get by
  // themselves. Other users can only choose a group they belong to.
  const gid_t group = ::geteuid() == 0 ? 100 : ::getegid();
  ASSERT_EQ(::chown(dir.path().c_str(), static_cast<uid_t>(-1), group), 0);
  // This mask takes group write away from a plain mkdir: 0770 would become 0750. The bits must
  // therefore be set explicitly to match. The mask belongs to the whole process, so it is restored
  // before an assertion can leave the test.
  const mode_t old_mask = ::umask(0022);
  const Backup b = back_up_data_files(dir.path(), std::time(nullptr));
  ::umask(old_mask);
  ASSERT_TRUE(b.ok) << b.error;
  for (const std::string& folder : {dir.file("backup"), dir.file(b.folder)}) {
    SCOPED_TRACE(folder);
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    EXPECT_EQ(st.st_gid, group);
  }
}

// Killed at any moment, year end leaves either no snapshot of that name or a whole one: the
// one being written is STAMP.partial until every file of it is on the disk. Enough of the kills
// land while it is written (a .partial left behind).
TEST(Backup, KilledOnItsWayItLeavesNoSnapshotThatLooksWhole) {
  TempFolder dir;
  // 4 MiB keeps the copy busy long enough for kills to land inside it, and the changing byte
  // pattern shows a cut or blank stretch.
  std::vector<std::uint8_t> big(4 << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31);
  write_bytes(dir.file("kelvpw.dat"), {1, 2});
  write_bytes(dir.file("kelvmast.dat"), big);
  for (int u = 1; u <= 20; ++u) {
    char name[16];
    std::snprintf(name, sizeof name, "hist%03d.dat", u);
    // Each history file is filled with its own number, so swapped copies differ.
    write_bytes(dir.file(name), std::vector<std::uint8_t>(41 * 50, static_cast<std::uint8_t>(u)));
  }
  // The expected names come from the same folder and are sorted to match names_in.
  std::vector<std::string> files = data_file_names(dir.path());
  std::sort(files.begin(), files.end());
  // A whole run has to succeed first, or the kills would prove nothing. Its result is removed so
  // that the later runs, given the same second, start without a name clash.
  ASSERT_TRUE(back_up_data_files(dir.path(), 1'000'000'000).ok);
  fs::remove_all(dir.file("backup"));
  const auto back_up = [&] {
    return testing::fork_child([&] { back_up_data_files(dir.path(), 1'000'000'000); });
  };
  const auto [writes, status] = testing::whole_run(back_up());
  ASSERT_EQ(status, 0);
  ASSERT_GT(writes, 0) << "the write calls of a run cannot be read";
  std::mt19937 random(19);
  testing::KillCount kills(40);
  while (kills.more()) {
    fs::remove_all(dir.file("backup"));
    // The remainder runs from 0 to writes inclusive: with 100 writes, 0 to 100, which takes in
    // both ends of the run. The fixed seed repeats the same random sequence.
    testing::kill_after_writes(
        back_up(), static_cast<long>(random() % static_cast<unsigned long>(writes + 1)));
    bool partial = false;
    // A kill before the first folder was made leaves nothing to inspect, which is a valid outcome.
    if (fs::exists(dir.file("backup"))) {
      for (const auto& e : fs::directory_iterator(dir.file("backup"))) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".partial")) {
          partial = true;
          continue;
        }
        SCOPED_TRACE("kill " + std::to_string(kills.kills) + ": " + name);
        // Any name without the .partial ending claims to be finished, so it must hold the full
        // list of files with equal bytes.
        EXPECT_EQ(names_in(e.path().string()), files);
        for (const std::string& f : files) {
          EXPECT_EQ(read_bytes(e.path().string() + "/" + f), read_bytes(dir.file(f))) << f;
        }
      }
    }
    kills.count(partial);
  }
  // Without this the test could pass with hardly a kill landing during the copy, the one stretch
  // it is about.
  kills.expect_enough("the kills landed before the snapshot was begun or after it was whole");
}

}  // namespace
}  // namespace kelv::data
