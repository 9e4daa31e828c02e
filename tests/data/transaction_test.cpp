// One change of a folder: every failure point and every crash point leaves the folder exactly
// as before, a commit leaves it exactly as after, and a change in progress is never mistaken
// for a leftover.
#include "data/transaction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/file_ops.h"
#include "data/history_file.h"
#include "data/journal_format.h"
#include "data/record_file.h"
#include "data/records.h"
#include "support/change_harness.h"
#include "support/fault_model.h"
#include "support/temp_folder.h"
#include "values/fatal.h"

namespace kelv::data {
namespace {

using kelv::testing::folder_state;
using kelv::testing::in_child;
using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using Bytes = std::vector<std::uint8_t>;

using Folder = kelv::testing::FolderModes;

Bytes pattern(std::size_t n, int seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return b;
}

HistoryRecord entry(const std::string& yymmdd, int code) {
  HistoryRecord e;
  e.date = values::LStr<6>::from(yymmdd);
  e.code = static_cast<std::int16_t>(code);
  e.points = values::Real6::from_double(code);
  return e;
}

// A folder of data files with bytes that no codec would write, and modes of their own.
void make_folder(const TempFolder& dir) {
  write_bytes(dir.file("kelvmast.dat"), pattern(3 * MasterRecord::kSize + 5, 1));
  ::chmod(dir.file("kelvmast.dat").c_str(), 0640);
  std::vector<HistoryRecord> h1 = {history_header(), entry("910101", 1), entry("910301", 3),
                                   entry("910401", 4)};
  Bytes b;
  for (const HistoryRecord& r : h1) {
    std::uint8_t rec[HistoryRecord::kSize];
    encode(r, rec);
    b.insert(b.end(), rec, rec + sizeof rec);
  }
  write_bytes(dir.file("hist001.dat"), b);
  ::chmod(dir.file("hist001.dat").c_str(), 0604);
  write_bytes(dir.file("hist002.dat"), pattern(4 * HistoryRecord::kSize, 2));
  // Erased by the change: a roll-back makes it again as the program makes any new file, with
  // the master file's mode, never one read from the journal.
  write_bytes(dir.file("hist003.dat"), pattern(2 * HistoryRecord::kSize, 3));
  ::chmod(dir.file("hist003.dat").c_str(), 0640);
  write_bytes(dir.file("kelvmast.sum"), pattern(100, 4));
  ::chmod(dir.file("kelvmast.sum").c_str(), 0660);
}

// How the change below commits: made by its journal, its first writes wait, a read of one of
// their files writes them through, and the first write the journal cannot take makes it go on
// in place. Either way it comes out the same.
Commit g_commit = Commit::in_place;

// Every kind of write the file layer has, in one change.
void change(const TempFolder& dir, bool commit = true) {
  Transaction tx(dir.path(), g_commit);
  {
    RecordFile master = open_master_file(dir.path());
    write_master(master, 2, new_master_record(2));  // overwrite
    write_master(master, 4, new_master_record(4));  // append over the partial record
    // A few scattered bytes of records 0 and 2, journaled ahead like an import's.
    Bytes stored(3 * MasterRecord::kSize);
    master.read_run(0, stored.data(), 3);
    Bytes changed = stored;
    for (const std::size_t at :
         {std::size_t{3}, std::size_t{100}, std::size_t{1500}, 2 * MasterRecord::kSize + 2038}) {
      changed[at] ^= 0x5A;
    }
    std::copy_n(stored.begin() + MasterRecord::kSize, MasterRecord::kSize,
                changed.begin() + MasterRecord::kSize);
    master.will_write_changes(0, stored.data(), changed.data(), 3);
    master.write_changes(0, stored.data(), changed.data(), 3);
  }
  {
    RecordFile h = *try_open_history(1, dir.path());
    insert_entry(h, entry("910201", 2));  // shifts two records
    insert_entry(h, entry("910501", 5));  // appends
  }
  const HistoryRecord shorter[] = {history_header(), entry("920101", 9)};
  rewrite_history(2, shorter, dir.path());
  create_history_file(4, dir.path());
  erase_file(dir.file("hist003.dat"));
  {
    RecordFile created = RecordFile::create(dir.file("hist005.dat"), 10);
    created.write(0, pattern(10, 5).data());
    RecordFile temp = RecordFile::create(dir.file("kelvmast.sum.tmp-1"), 10);
    temp.write_run(0, pattern(30, 6).data(), 3);
  }
  rename_file(dir.file("kelvmast.sum.tmp-1"), dir.file("kelvmast.sum"));
  if (commit) tx.commit();
}

// Writes `state` into the empty folder `dir`, modes included.
void reset(const TempFolder& dir, const Folder& state) {
  for (const auto& [name, f] : state) {
    write_bytes(dir.file(name), f.bytes);
    ::chmod(dir.file(name).c_str(), f.mode);
  }
}

class TransactionTest : public ::testing::TestWithParam<Commit> {
 protected:
  void SetUp() override {
    g_commit = GetParam();
    make_folder(before_dir);
    before = folder_state(before_dir.path());
    make_folder(after_dir);
    file_ops::arm(0);
    change(after_dir);
    calls = file_ops::calls();
    after = folder_state(after_dir.path());
  }
  void TearDown() override { g_commit = Commit::in_place; }
  TempFolder before_dir;
  TempFolder after_dir;
  Folder before;
  Folder after;
  long calls = 0;
};

TEST_P(TransactionTest, CommitGivesTheChangeWithModesKeptAndNothingLeft) {
  EXPECT_NE(before, after);
  {
    TempFolder in_place;
    make_folder(in_place);
    g_commit = Commit::in_place;
    change(in_place);
    EXPECT_EQ(folder_state(in_place.path()), after);
  }
  EXPECT_FALSE(after.contains("kelv.jnl"));
  EXPECT_FALSE(after.contains("hist003.dat"));
  EXPECT_EQ(after.at("hist001.dat").mode, 0604u);
  EXPECT_EQ(after.at("hist002.dat").bytes.size(), 2 * HistoryRecord::kSize);
  EXPECT_EQ(after.at("kelvmast.sum").mode, 0660u);  // the renamed file took the replaced one's
  EXPECT_EQ(after.at("kelvmast.sum").bytes, pattern(30, 6));
  EXPECT_EQ(after.at("hist005.dat").mode, 0640u);  // a new file takes the master file's mode
  EXPECT_EQ(after.at("hist004.dat").mode, 0640u);
}

TEST_P(TransactionTest, LeftWithoutCommitTheFolderIsAsBefore) {
  TempFolder dir;
  make_folder(dir);
  change(dir, false);
  EXPECT_EQ(folder_state(dir.path()), before);
}

TEST_P(TransactionTest, AFailureAtAnyCallIsRolledBackAndReported) {
  ASSERT_GT(calls, 10);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    TempFolder dir;
    make_folder(dir);
    const int code = in_child([&] {
      file_ops::arm(n, file_ops::Fault::fail, EIO);
      change(dir);
    });
    EXPECT_EQ(code, EIO);  // the error stop
    EXPECT_EQ(folder_state(dir.path()), before);
  }
}

// A power loss also takes what was written but not flushed yet, and tears the last write.
// The folder's flush after the journal's deletion comes after the commit point: failing, it
// changes nothing, but the change is said to be made and not yet safe on disk.
TEST_P(TransactionTest, AFolderFlushFailingAfterTheCommitSaysTheChangeIsMadeButNotYetSafe) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the folder made here is the one looked at
  TempFolder dir;
  make_folder(dir);
  EXPECT_EXIT(
      {
        file_ops::fail_after_commit(EIO);
        change(dir);
      },
      ::testing::ExitedWithCode(EIO), "the change was made, but not yet safe on disk");
  EXPECT_EQ(folder_state(dir.path()), after);
}

TEST_P(TransactionTest, ACrashOrPowerLossAtAnyCallIsRolledBackByTheNextCopy) {
  for (const auto fault : {file_ops::Fault::crash, file_ops::Fault::power_loss}) {
    for (long n = 1; n <= calls + 1; ++n) {
      SCOPED_TRACE((fault == file_ops::Fault::crash ? "crash at call " : "power lost at call ") +
                   std::to_string(n));
      TempFolder dir;
      make_folder(dir);
      const int code = in_child([&] {
        file_ops::arm(n, fault, 77);
        change(dir);
        if (fault == file_ops::Fault::power_loss) file_ops::lose_power(0);
      });
      EXPECT_EQ(code, n <= calls ? 77 : 0);
      recover_folder(dir.path());
      const Folder got = folder_state(dir.path());
      EXPECT_TRUE(got == before || got == after);
      EXPECT_EQ(got == after, n > calls);
    }
  }
}

TEST_P(TransactionTest, ARollBackKilledOnItsWayIsDoneAgainByTheNextCopy) {
  TempFolder crashed;
  make_folder(crashed);
  // Killed just before the commit: every file changed, the journal complete.
  ASSERT_EQ(in_child([&] {
              file_ops::arm(calls, file_ops::Fault::crash, 77);
              change(crashed);
            }),
            77);
  const Folder half = folder_state(crashed.path());
  ASSERT_TRUE(half.contains("kelv.jnl"));
  file_ops::arm(0);
  TempFolder probe;
  reset(probe, half);
  recover_folder(probe.path());
  const long recovery_calls = file_ops::calls();
  ASSERT_GT(recovery_calls, 3);
  for (const auto fault : {file_ops::Fault::crash, file_ops::Fault::power_loss}) {
    // One past the last call: the roll-back is over, and must have been made durable.
    for (long m = 1; m <= recovery_calls + 1; ++m) {
      SCOPED_TRACE((fault == file_ops::Fault::crash ? "roll-back killed at call "
                                                    : "power lost in the roll-back at call ") +
                   std::to_string(m));
      TempFolder dir;
      reset(dir, half);
      EXPECT_EQ(in_child([&] {
                  file_ops::arm(m, fault, 78);
                  recover_folder(dir.path());
                  if (fault == file_ops::Fault::power_loss) file_ops::lose_power(78);
                  std::_Exit(78);
                }),
                78);
      recover_folder(dir.path());
      EXPECT_EQ(folder_state(dir.path()), before);
    }
  }
}

// Changed bytes of a run of many records, journaled ahead in pieces: also a change across the
// border of two pieces is undone whole, and committed whole.

INSTANTIATE_TEST_SUITE_P(Commits, TransactionTest,
                         ::testing::Values(Commit::in_place, Commit::by_journal),
                         [](const auto& param_info) {
                           return param_info.param == Commit::in_place ? "InPlace" : "ByJournal";
                         });

TEST(Journal, ChangedBytesOfManyRecordsAreUndoneOrCommittedWhole) {
  constexpr std::size_t kRecord = 10;
  constexpr long kRecords = 600;
  const Bytes stored = pattern(kRecords * kRecord, 7);
  Bytes changed = stored;
  for (const std::size_t at : {std::size_t{0}, 2555 - 3 * kRecord, std::size_t{2559},
                               std::size_t{2560}, std::size_t{5990}, kRecords * kRecord - 1}) {
    changed[at] ^= 0xFF;
  }
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "left");
    TempFolder dir;
    write_bytes(dir.file("hist009.dat"), stored);
    {
      Transaction tx(dir.path());
      RecordFile f = RecordFile::open(dir.file("hist009.dat"), kRecord);
      f.will_write_changes(0, stored.data(), changed.data(), kRecords);
      f.write_changes(0, stored.data(), changed.data(), kRecords);
      if (commit) tx.commit();
    }
    EXPECT_EQ(read_bytes(dir.file("hist009.dat")), commit ? changed : stored);
  }
}

// The journal keeps exactly the changed bytes, runs apart by fewer than 32 equal bytes joined:
// at word borders, at the ends, and one byte either side of the join.
TEST(Journal, KeepsTheChangedRunsOfAChangeOfManyRecords) {
  constexpr std::size_t kRecord = 10;
  constexpr long kRecords = 200;
  constexpr std::size_t kSize = kRecords * kRecord;
  const std::vector<std::vector<std::size_t>> cases = {
      {0},
      {kSize - 1},
      {7, 8},
      {15, 47},           // 31 equal bytes between: one run
      {15, 48},           // 32: two
      {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 140, 200, 1999},
      {0, 31, 63, 95, 127, 160, 1024, 1032, 1040, 1063},
  };
  for (const std::vector<std::size_t>& differ : cases) {
    SCOPED_TRACE(::testing::PrintToString(differ));
    const Bytes stored = pattern(kSize, 3);
    Bytes changed = stored;
    for (const std::size_t at : differ) changed[at] ^= 0x41;
    std::vector<std::pair<std::size_t, std::size_t>> want;  // [from, to)
    for (const std::size_t at : differ) {
      if (!want.empty() && at - want.back().second < 32) {
        want.back().second = at + 1;
      } else {
        want.emplace_back(at, at + 1);
      }
    }
    TempFolder dir;
    write_bytes(dir.file("hist009.dat"), stored);
    Transaction tx(dir.path());
    RecordFile f = RecordFile::open(dir.file("hist009.dat"), kRecord);
    f.will_write_changes(0, stored.data(), changed.data(), kRecords);
    f.write_changes(0, stored.data(), changed.data(), kRecords);
    const Bytes journal = read_bytes(dir.file("kelv.jnl"));
    std::vector<std::pair<std::size_t, std::size_t>> got;
    const auto get = [&](std::size_t at, int width) {
      std::uint64_t v = 0;
      for (int i = 0; i < width; ++i) v |= std::uint64_t{journal.at(at + i)} << (8 * i);
      return static_cast<std::size_t>(v);
    };
    for (std::size_t at = 0; at < journal.size();) {
      const std::size_t n = get(at + 1, 4);
      if (journal[at] == 'R') {
        const std::size_t from = get(at + 9, 8);
        const std::size_t to = from + n - 12;
        EXPECT_TRUE(std::equal(stored.begin() + static_cast<long>(from),
                               stored.begin() + static_cast<long>(to),
                               journal.begin() + static_cast<long>(at + 17)));
        got.emplace_back(from, to);
      }
      at += 5 + n + 4;
    }
    EXPECT_EQ(got, want);
    tx.commit();
    EXPECT_EQ(read_bytes(dir.file("hist009.dat")), changed);
  }
}

TEST(Journal, TornJournalIsDeletedAndABadTailEndsIt) {
  TempFolder dir;
  write_bytes(dir.file("hist001.dat"), pattern(50, 1));
  // A change killed while its first journal record was being written.
  write_bytes(dir.file("kelv.jnl"), {'H', 8, 0, 0, 0, 'K', 'E', 'L'});
  EXPECT_TRUE(recover_folder(dir.path()));
  EXPECT_FALSE(file_exists(dir.file("kelv.jnl")));
  EXPECT_EQ(read_bytes(dir.file("hist001.dat")), pattern(50, 1));

  // A change killed after its first write: the journal, then garbage where a record was cut.
  const int code = in_child([&] {
    Transaction tx(dir.path());
    RecordFile f = RecordFile::open(dir.file("hist001.dat"), 10);
    f.write(1, pattern(10, 9).data());
    f.write(5, pattern(10, 9).data());  // appends
    std::_Exit(3);
  });
  ASSERT_EQ(code, 3);
  Bytes journal = read_bytes(dir.file("kelv.jnl"));
  journal.insert(journal.end(), {'R', 200, 0, 0, 0, 1, 2, 3});
  write_bytes(dir.file("kelv.jnl"), journal);
  EXPECT_TRUE(recover_folder(dir.path()));
  EXPECT_EQ(read_bytes(dir.file("hist001.dat")), pattern(50, 1));
  EXPECT_FALSE(file_exists(dir.file("kelv.jnl")));
}

int g_waiting_fd = -1;
void say_waiting(bool waiting, std::string_view) {
  if (waiting) [[maybe_unused]]
    auto n = ::write(g_waiting_fd, "w", 1);
}

TEST(Journal, AChangeInProgressIsNeverRolledBack) {
  TempFolder dir;
  write_bytes(dir.file("hist001.dat"), pattern(20, 1));
  int go[2];
  int ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    Transaction tx(dir.path());
    RecordFile f = RecordFile::open(dir.file("hist001.dat"), 10);
    f.write(0, pattern(10, 9).data());
    char c = 'r';
    [[maybe_unused]] auto w = ::write(ready[1], &c, 1);
    [[maybe_unused]] auto r = ::read(go[0], &c, 1);
    tx.commit();
    std::_Exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_TRUE(file_exists(dir.file("kelv.jnl")));
  // Another copy starting now waits for the writer instead of rolling its journal back; it
  // says so on `waiting` once it waits.
  int waiting[2];
  ASSERT_EQ(::pipe(waiting), 0);
  const pid_t starter = ::fork();
  if (starter == 0) {
    g_waiting_fd = waiting[1];
    set_lock_wait_hook(&say_waiting);
    recover_folder(dir.path());
    std::_Exit(read_bytes(dir.file("hist001.dat")) == pattern(20, 1) ? 1 : 0);
  }
  ASSERT_EQ(::read(waiting[0], &c, 1), 1) << "the starter never waited";
  int status = 0;
  EXPECT_EQ(::waitpid(starter, &status, WNOHANG), 0) << "did not wait for the lock";
  EXPECT_TRUE(file_exists(dir.file("kelv.jnl")));
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::waitpid(writer, &status, 0);
  ::waitpid(starter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the change was rolled back";
  Bytes want = pattern(20, 1);
  const Bytes first = pattern(10, 9);
  std::copy(first.begin(), first.end(), want.begin());
  EXPECT_EQ(read_bytes(dir.file("hist001.dat")), want);
}

// A change that waits names who holds the lock, and is left when its hook asks: the error stop,
// with nothing changed.
TEST(Journal, AWaitForTheLockNamesTheHolderAndCanBeLeft) {
  TempFolder dir;
  write_bytes(dir.file("hist001.dat"), pattern(20, 1));
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // a reader of another copy: this process
  set_lock_wait_hook([](bool waiting, std::string_view, std::string_view) {
    static int calls = 0;
    return waiting && ++calls == 3;  // the user presses Esc while the notice stands
  });
  EXPECT_EXIT(
      {
        Transaction tx(dir.path());
        write_bytes(dir.file("hist001.dat"), pattern(20, 2));
      },
      ::testing::ExitedWithCode(ECANCELED),
      dir.path() + ": left waiting for another copy to finish reading \\(pid " +
          std::to_string(::getpid()) + " .*\\); nothing was changed");
  set_lock_wait_hook(nullptr);
  ::close(fd);
  EXPECT_EQ(read_bytes(dir.file("hist001.dat")), pattern(20, 1));
}

TEST(Journal, InsideTheLockAFileOpenedEarlierReadsTheOtherCopysChange) {
  TempFolder dir;
  write_bytes(dir.file("hist001.dat"), pattern(20, 1));
  RecordFile f = RecordFile::open(dir.file("hist001.dat"), 10);
  Bytes got(10);
  f.read(0, got.data());  // now buffered
  ASSERT_EQ(in_child([&] {
              Transaction tx(dir.path());
              RecordFile other = RecordFile::open(dir.file("hist001.dat"), 10);
              other.write(0, pattern(10, 9).data());
              other.write(2, pattern(10, 8).data());
              tx.commit();
            }),
            0);
  Transaction tx(dir.path());
  f.read(0, got.data());
  EXPECT_EQ(got, pattern(10, 9));
  EXPECT_EQ(f.count(), 3);
  tx.commit();
}

// A joined part left without commit is the error stop: the whole change goes, and nothing the
// outer change would write after it reaches the file unjournaled.
TEST(Journal, JoinedChangesCommitOnceAndAnInnerOneLeftStopsAndUndoesAll) {
  TempFolder dir;
  write_bytes(dir.file("hist001.dat"), pattern(20, 1));
  EXPECT_EQ(in_child([&] {
              Transaction outer(dir.path());
              RecordFile f = RecordFile::open(dir.file("hist001.dat"), 10);
              f.write(0, pattern(10, 9).data());
              {
                Transaction inner(dir.path());
                f.write(1, pattern(10, 9).data());
              }  // no commit
              f.write(1, pattern(10, 8).data());
              outer.commit();
            }),
            EINVAL);
  EXPECT_EQ(read_bytes(dir.file("hist001.dat")), pattern(20, 1));
  EXPECT_FALSE(file_exists(dir.file("kelv.jnl")));
  {
    Transaction outer(dir.path());
    {
      Transaction inner(dir.path());
      RecordFile f = RecordFile::open(dir.file("hist001.dat"), 10);
      f.write(0, pattern(10, 9).data());
      inner.commit();
    }
    EXPECT_TRUE(file_exists(dir.file("kelv.jnl")));
    outer.commit();
  }
  EXPECT_FALSE(file_exists(dir.file("kelv.jnl")));
  EXPECT_EQ(read_bytes(dir.file("hist001.dat")).front(), pattern(10, 9).front());
}

// A file written under a temporary name and renamed to a name that was free: left without
// commit, neither name is there afterwards.
TEST(Journal, ARenameOntoAFreeNameIsUndoneToo) {
  TempFolder dir;
  write_bytes(dir.file("kelvmast.dat"), pattern(20, 1));
  {
    Transaction tx(dir.path());
    RecordFile temp = RecordFile::create(dir.file("kelvmast.sum.tmp-2"), 10);
    temp.write(0, pattern(10, 2).data());
    temp.close();
    rename_file(dir.file("kelvmast.sum.tmp-2"), dir.file("kelvmast.sum"));
  }
  EXPECT_FALSE(file_exists(dir.file("kelvmast.sum")));
  EXPECT_FALSE(file_exists(dir.file("kelvmast.sum.tmp-2")));
  EXPECT_FALSE(file_exists(dir.file("kelv.jnl")));
}

TEST(FileSafety, LinksInTheFolderAreRefusedAndNeverWrittenThrough) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder dir;
  TempFolder elsewhere;
  const std::string victim = elsewhere.file("victim");
  write_bytes(victim, pattern(30, 1));
  ::chmod(victim.c_str(), 0600);
  std::filesystem::create_symlink(victim, dir.file("hist001.dat"));
  std::filesystem::create_symlink(victim, dir.file("temp002.dat"));
  EXPECT_EXIT(RecordFile::open(dir.file("hist001.dat"), 10),
              ::testing::ExitedWithCode(values::kSymlinkRefused),
              "hist001.dat: open failed: .*link");
  EXPECT_FALSE(try_open_history(1, dir.path()).has_value());
  EXPECT_FALSE(create_history_file(1, dir.path()));  // something is there: not created
  EXPECT_EXIT(RecordFile::create(dir.file("temp002.dat"), 10),
              ::testing::ExitedWithCode(values::kSymlinkRefused), "temp002.dat: open failed");
  EXPECT_EXIT(rename_file(dir.file("temp002.dat"), dir.file("hist002.dat")),
              ::testing::ExitedWithCode(values::kSymlinkRefused), "rename failed");
  EXPECT_EQ(read_bytes(victim), pattern(30, 1));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("temp002.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("hist002.dat")));
}

TEST(FileSafety, NewFilesGetTheirModeAtOnceAndRewritesKeepTheirs) {
  TempFolder dir;
  const mode_t old_mask = ::umask(0077);  // a narrow umask must not make a shared file private
  EXPECT_TRUE(create_history_file(1, dir.path()));
  struct stat st;
  ::stat(dir.file("hist001.dat").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // no master file yet: the owner's only
  write_bytes(dir.file("kelvmast.dat"), {});
  ::chmod(dir.file("kelvmast.dat").c_str(), 0660);
  EXPECT_TRUE(create_history_file(2, dir.path()));
  ::stat(dir.file("hist002.dat").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  ::umask(old_mask);
  ::chmod(dir.file("hist001.dat").c_str(), 0640);
  struct stat was;
  ::stat(dir.file("hist001.dat").c_str(), &was);
  rewrite_history(
      1, [](long, const HistoryRecord&) { return true; }, dir.path());
  const HistoryRecord records[] = {history_header(), entry("910101", 1)};
  rewrite_history(1, records, dir.path());
  ::stat(dir.file("hist001.dat").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_ino, was.st_ino);
  EXPECT_EQ(st.st_uid, was.st_uid);
  EXPECT_EQ(st.st_size, 2 * static_cast<off_t>(HistoryRecord::kSize));
}

// The viewer's deletion: record r goes only while it still holds the entry the screen showed.
TEST(Journal, ADeletionChecksInsideTheChangeThatTheShownEntryIsStillThere) {
  TempFolder dir;
  create_history_file(1, dir.path());
  {
    RecordFile h = *try_open_history(1, dir.path());
    insert_entry(h, entry("910301", 3));
    insert_entry(h, entry("910401", 4));
  }
  RecordFile shown_file = *try_open_history(1, dir.path());
  const HistoryRecord shown = read_history(shown_file, 1);  // listed on the screen
  ASSERT_EQ(in_child([&] {  // another copy logs an earlier entry meanwhile
              Transaction tx(dir.path());
              RecordFile h = *try_open_history(1, dir.path());
              insert_entry(h, entry("910101", 1));
              tx.commit();
            }),
            0);
  const auto delete_shown = [&](long r) {
    Transaction tx(dir.path());
    if (!history_record_is(shown_file, r, shown)) return false;
    rewrite_history(
        1, [r](long k, const HistoryRecord&) { return k != r; }, dir.path());
    tx.commit();
    return true;
  };
  EXPECT_FALSE(delete_shown(1));  // record 1 is the other copy's entry now
  EXPECT_TRUE(delete_shown(2));
  RecordFile h = *try_open_history(1, dir.path());
  ASSERT_EQ(h.count(), 3);
  EXPECT_EQ(read_history(h, 1).date, values::LStr<6>::from("910101"));
  EXPECT_EQ(read_history(h, 2).date, values::LStr<6>::from("910401"));
}

// A journal with a commit record is finished by the next copy, not undone: its new bytes written
// in order and each file cut to the size the commit gives. One that would take a file further
// than its bytes, or that goes on after its commit, is refused with nothing written.
TEST(CommittedJournal, IsFinishedByTheNextCopyAndOneThatClaimsMoreIsRefused) {
  namespace fmt = journal_format;
  const Bytes old_bytes = pattern(4 * HistoryRecord::kSize, 1);
  const Bytes news = pattern(5 * HistoryRecord::kSize, 9);  // past the old end
  const std::uint64_t size = old_bytes.size();
  const std::uint64_t end = 41 + news.size();
  struct Case {
    const char* what;
    std::vector<fmt::SizeAfter> sizes;  // empty: no commit record
    bool record_after = false;
    int exit_code;
    std::size_t size_after;  // of hist001.dat, when played
  };
  const Case cases[] = {
      {"finished", {{0, end}}, false, 0, static_cast<std::size_t>(end)},
      {"cut", {{0, 100}}, false, 0, 100},
      {"no commit: undone", {}, false, 0, old_bytes.size()},
      {"longer than its bytes", {{0, end + 1}}, false, values::kBadJournal, 0},
      {"a file not listed", {{7, size}}, false, values::kBadJournal, 0},
      {"a record after it", {{0, size}}, true, values::kBadJournal, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    write_bytes(dir.file("hist001.dat"), old_bytes);
    fmt::Bytes j;
    fmt::append_header(j);
    fmt::append_file(j, {0, false, size, 0600, 0, 0, "hist001.dat"});
    fmt::append_range(j, {0, 41, news.size(), true}, news.data());
    if (!c.sizes.empty()) fmt::append_commit(j, c.sizes);
    if (c.record_after) fmt::append_range(j, {0, 0, 1, true}, news.data());
    write_bytes(dir.file("kelv.jnl"), j);
    const JournalReport shown = inspect_journal(dir.path());
    EXPECT_EQ(shown.committed, !c.sizes.empty() && c.exit_code == 0);
    EXPECT_EQ(shown.problem.empty(), c.exit_code == 0);
    EXPECT_EQ(in_child([&] { recover_folder(dir.path()); }), c.exit_code);
    const Bytes now = read_bytes(dir.file("hist001.dat"));
    if (c.exit_code != 0) {
      EXPECT_EQ(now, old_bytes);
      EXPECT_TRUE(std::filesystem::exists(dir.file("kelv.jnl")));
      continue;
    }
    Bytes expected = old_bytes;
    if (!c.sizes.empty()) {
      expected.resize(std::max(expected.size(), 41 + news.size()));
      std::copy(news.begin(), news.end(), expected.begin() + 41);
      expected.resize(c.size_after);
    }
    EXPECT_EQ(now, expected);
    EXPECT_FALSE(std::filesystem::exists(dir.file("kelv.jnl")));
  }
}

// A change made by its journal and finished later holds the folder's lock until it is finished:
// no other copy reads the files half written. Another change of the same process finishes it
// first.
TEST(CommittedJournal, AChangeFinishedLaterKeepsTheLockTillThen) {
  TempFolder dir;
  make_folder(dir);
  const Bytes master_before = read_bytes(dir.file("kelvmast.dat"));
  const auto locked_elsewhere = [&] {
    return in_child([&] {
             const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
             std::_Exit(::flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : 1);
           }) == 1;
  };
  set_finish_later(true);
  {
    Transaction tx(dir.path(), Commit::by_journal);
    RecordFile master = open_master_file(dir.path());
    write_master(master, 1, new_master_record(1));
    RecordFile h = *try_open_history(1, dir.path());
    insert_entry(h, entry("910201", 2));
    tx.commit();
  }
  EXPECT_TRUE(locked_elsewhere());
  EXPECT_TRUE(std::filesystem::exists(dir.file("kelv.jnl")));
  EXPECT_EQ(read_bytes(dir.file("kelvmast.dat")), master_before);  // not written yet
  {
    Transaction next(dir.path());  // finishes the one before
    next.commit();
  }
  set_finish_later(false);
  EXPECT_FALSE(locked_elsewhere());
  EXPECT_FALSE(std::filesystem::exists(dir.file("kelv.jnl")));
  RecordFile h = *try_open_history(1, dir.path());
  ASSERT_EQ(h.count(), 5);
  EXPECT_EQ(read_history(h, 2).date, values::LStr<6>::from("910201"));
  EXPECT_NE(read_bytes(dir.file("kelvmast.dat")), master_before);
}

}  // namespace
}  // namespace kelv::data
