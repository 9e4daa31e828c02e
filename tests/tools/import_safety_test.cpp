// A whole import is one change: killed, failing or racing another copy, it leaves the folder
// exactly before or after itself, and check sees every state in between that a kill leaves.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/file_ops.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "support/change_harness.h"
#include "support/fault_model.h"
#include "support/kelvtool_binary.h"
#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "tools/run_tool.h"
#include "values/fatal.h"

extern char** environ;

namespace kelv::tools {
namespace {

using kelv::testing::copy_folder;
using kelv::testing::folder_files;
using kelv::testing::read_bytes;
using kelv::testing::reset_folder;
using kelv::testing::TempFolder;
using kelv::testing::wait_exit;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using namespace kelv::tools::testing;
using Folder = std::map<std::string, Bytes>;

// `users` users with empty histories, and a password file.
void make_folder(const std::string& dir, int users) {
  write_bytes(dir + "/kelvpw.dat", Bytes(48, 0));
  data::RecordFile master =
      data::RecordFile::create(data::path_in(dir, data::kMasterFile), data::MasterRecord::kSize);
  for (int u = 1; u <= users; ++u) {
    data::MasterRecord m = data::new_master_record(u);
    // Odd users get M and even ones F, and the weight is 120 plus the user number, so user 3 is M
    // at 123. The records differ from each other, so one put back in the wrong place shows up in
    // the byte comparisons.
    m.sex = values::LStr<1>::from(u % 2 ? "M" : "F");
    m.weight = static_cast<std::int16_t>(120 + u);
    data::write_master(master, u, m);
    // A live user without a history file is something check reports, so each user gets one even
    // before there is an entry.
    data::create_history_file(u, dir);
  }
}

// Rows in no date order, so that imports shift entries on file; `salt` makes two files differ.
std::string csv_rows(int rows, int users, unsigned salt) {
  // Within one build the same salt gives the same rows on each run, so a failing call number can
  // be tried again.
  std::mt19937 random(salt);
  std::string text = "user_id,date,code,time,amount,elevation\n";
  for (int i = 0; i < rows; ++i) {
    char line[80];
    // Days stop at 28, so the date is valid in each month. The time is 1 to 90, and the two empty
    // fields at the end are amount and elevation.
    std::snprintf(line, sizeof line, "%d,1991-%02d-%02d,4,%d,,\n",
                  static_cast<int>(random() % users) + 1, static_cast<int>(random() % 12) + 1,
                  static_cast<int>(random() % 28) + 1, static_cast<int>(random() % 90) + 1);
    text += line;
  }
  return text;
}

// Returns while the program is still running, which is what lets the tests race two copies or kill
// one. The caller has to deal with the pid, by wait_exit or by passing it to whole_run or
// kill_after_writes.
pid_t spawn_tool(const std::vector<std::string>& args, const std::string& err_path) {
  return kelv::testing::start_kelvtool(args, {.err = err_path});
}

// Runs the real program in a process of its own and gives its exit status, where run() works
// inside the test process and returns a Result.
int run_tool(const std::vector<std::string>& args, const std::string& err_path = "/dev/null") {
  return wait_exit(spawn_tool(args, err_path));
}

std::string text_of(const std::string& path) {
  const Bytes b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

// The folder before and after one import of `rows` rows.
class ImportChange : public ::testing::Test {
 protected:
  // `existing` entries per user in 1992 before the import, which the rows of 1991 all shift.
  void prepare(int rows, int users, int existing = 0) {
    // Leaves the untouched folder in before_dir and imports into a copy of it in after_dir, so a
    // test can take as many fresh copies of the starting state as it needs. The ASSERT macros
    // return from the function they stand in, so prepare has to return void.
    make_folder(before_dir.path(), users);
    if (existing > 0) {
      std::string text = "user_id,date,code,time,amount,elevation\n";
      for (int u = 1; u <= users; ++u) {
        for (int k = 0; k < existing; ++k) {
          char line[64];
          // The months are spread evenly and the days cycle. With 2500 entries, k = 208 gives 1 +
          // 2496 / 2500 = month 1, k = 209 gives month 2 and k = 2499 gives month 12. After k = 27
          // on day 28, k = 28 falls on day 1 of the same month, so these rows are not in date
          // order either.
          std::snprintf(line, sizeof line, "%d,1992-%02d-%02d,4,30,,\n", u, 1 + k * 12 / existing,
                        1 + k % 28);
          text += line;
        }
      }
      write_bytes(work.file("existing.csv"), Bytes(text.begin(), text.end()));
      const Result r = run({"import", work.file("existing.csv"), before_dir.path()});
      ASSERT_EQ(r.code, kExitOk) << r.err;
    }
    write_bytes(csv_path, [&] {
      const std::string t = csv_rows(rows, users, 1);
      return Bytes(t.begin(), t.end());
    }());
    before = folder_files(before_dir.path());
    copy_folder(before_dir.path(), after_dir.path());
    // Arming at 0 lets the import run through without a fault while its file calls are counted.
    // Only this one run may stand between arm and calls(), because the tests use the count as the
    // upper bound of their fault loops, with calls numbered from 1.
    data::file_ops::arm(0);
    const Result r = run({"import", csv_path, after_dir.path()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    calls = data::file_ops::calls();
    after = folder_files(after_dir.path());
    // If the import changed nothing, before and after would be the same folder and comparing
    // against them would prove nothing.
    ASSERT_NE(before, after);
  }
  TempFolder before_dir;
  TempFolder after_dir;
  TempFolder work;
  // Members are initialised in the order of their declaration, so work has to stay above csv_path,
  // which is built from it.
  std::string csv_path = work.file("in.csv");
  Folder before;
  Folder after;
  // The number of file calls in one undisturbed import of csv_path; it stays 0 until prepare has
  // run that import.
  long calls = 0;
};

// Runs one in-process kelvtool command in a child with a fault armed at call `n`.
int run_with_fault(const std::vector<std::string>& args, long n, data::file_ops::Fault fault,
                   const std::string& err_path) {
  // The fault is armed in a forked child, so a simulated crash ends only that child and the
  // parent's own call counter and error handling stay as they were. The parent gets the command's
  // exit code, 77 when a crash or power loss struck, or 99 when stderr could not be redirected.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Redirected before anything else, so that both a message printed at a fatal stop and the
    // r.err text written below end up in err_path. Mode "w" empties the file, so a loop can use
    // one path for each of its runs.
    if (!std::freopen(err_path.c_str(), "w", stderr)) std::_Exit(99);
    values::set_error_stop_exit("kelvtool", kExitData);
    data::file_ops::arm(n, fault, 77);
    const Result r = run(args);
    std::fputs(r.err.c_str(), stderr);
    // _Exit leaves without running exit handlers or destructors, which matters because the child
    // holds copies of the parent's objects, its temporary folders among them.
    std::_Exit(r.code);
  }
  return wait_exit(pid);
}

int import_with_fault(const std::string& csv, const std::string& dir, long n,
                      data::file_ops::Fault fault, const std::string& err_path) {
  return run_with_fault({"import", csv, dir}, n, fault, err_path);
}

TEST_F(ImportChange, AFailureAtAnyCallIsReportedAndImportsNothing) {
  prepare(60, 5);
  // A count of 0 would leave the loop below with nothing to run, and the test would pass without
  // trying a fault.
  ASSERT_GT(calls, 5);
  for (long n = 1; n <= calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    TempFolder dir;
    // Each fault gets a fresh copy of the folder, so what one run leaves cannot hide or cause a
    // difference in the next.
    copy_folder(before_dir.path(), dir.path());
    const std::string err = work.file("err.txt");
    EXPECT_EQ(import_with_fault(csv_path, dir.path(), n, data::file_ops::Fault::fail, err),
              kExitData);
    // The first line has to name what the failing call worked on: the journal, a .dat file, or the
    // folder itself, which is the case of a path ending in kelv-test- and its suffix. The second
    // line has to say that nothing was changed.
    EXPECT_THAT(text_of(err),
                ::testing::MatchesRegex("kelvtool: .*(kelv.jnl|\\.dat|kelv-test-[^/]*): "
                                        "[a-z]+ failed: .*\nkelvtool: the change was not made; "
                                        ".* is as it was\n"));
    // This holds for the last counted call too: if that one fails, the import must still count as
    // not made. A counted call added after the point where the change becomes final would break
    // this.
    EXPECT_EQ(folder_files(dir.path()), before);
  }
}

TEST_F(ImportChange, ACrashOrPowerLossAtAnyCallIsUndoneByTheNextCommand) {
  prepare(60, 5);
  for (const auto fault : {data::file_ops::Fault::crash, data::file_ops::Fault::power_loss}) {
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE(
          (fault == data::file_ops::Fault::crash ? "crash at call " : "power lost at call ") +
          std::to_string(n));
      TempFolder dir;
      copy_folder(before_dir.path(), dir.path());
      // 77 is the status handed to arm, so it shows that the fault really struck and the import
      // did not end in some other way.
      EXPECT_EQ(import_with_fault(csv_path, dir.path(), n, fault, "/dev/null"), 77);
      // Looked up before any other command runs, because the export below removes the journal as
      // it undoes the change. A fault before the journal exists leaves none, so both cases occur.
      const bool leftover = std::filesystem::exists(dir.file("kelv.jnl"));
      const Result check = run({"check", dir.path()});
      if (leftover) {
        EXPECT_THAT(check.out, HasSubstr("kelv.jnl: the journal of a change"));
      }
      // check only reports the half-done state. A leftover journal makes it end with kExitData,
      // and without one the folder has to pass.
      EXPECT_EQ(check.code, leftover ? kExitData : kExitOk) << check.out;
      // Even a command that only reads has to undo the unfinished change first, and has to succeed
      // after doing so.
      EXPECT_EQ(run({"export", "users", dir.path()}).code, kExitOk);
      EXPECT_EQ(folder_files(dir.path()), before);
    }
  }
}

// The member import and the restore of stored entries are one change each, like the import.
TEST(ImportUsersChange, AFailureCrashOrPowerLossAtAnyCallLeavesTheFolderAsItWas) {
  TempFolder work;
  const std::string users_csv = work.file("users.csv");
  const std::string stored_csv = work.file("stored.csv");
  // One user is changed, one is marked deleted with an empty name, and two rows have no user_id,
  // so a single change covers edits as well as additions.
  const std::string users_text =
      "user_id,name,sex,weight,age,deleted\n"
      "1,Ann Changed,F,131,36,false\n2,,M,180,40,true\n,New One,M,170,30,false\n"
      ",New Two,F,120,25,false\n";
  write_bytes(users_csv, Bytes(users_text.begin(), users_text.end()));
  // These rows carry their own record numbers, points and calories, and touch users 1 and 3 but
  // not user 2, so the change spans more than one history file.
  const std::string stored_text =
      "user_id,record,date,code,time,amount,elevation,points,calories\n"
      "1,9,1991-03-02,1,30,2,0,5,113.5\n3,9,1991-03-03,9,45,12,0,6.75,348.75\n";
  write_bytes(stored_csv, Bytes(stored_text.begin(), stored_text.end()));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import", "users", users_csv},
        std::vector<std::string>{"import", stored_csv, "--as-stored"}}) {
    TempFolder before_dir;
    make_folder(before_dir.path(), 3);
    const Folder before = folder_files(before_dir.path());
    TempFolder after_dir;
    copy_folder(before_dir.path(), after_dir.path());
    std::vector<std::string> with_dir = args;
    // The folder is the last argument, which lets the loop below swap in a new copy through
    // with_dir.back() while the rest of the command stays the same.
    with_dir.push_back(after_dir.path());
    data::file_ops::arm(0);
    const Result ok = run(with_dir);
    ASSERT_EQ(ok.code, kExitOk) << ok.err;
    const long calls = data::file_ops::calls();
    ASSERT_NE(folder_files(after_dir.path()), before);
    for (long n = 1; n <= calls; ++n) {
      for (data::file_ops::Fault fault : {data::file_ops::Fault::fail, data::file_ops::Fault::crash,
                                          data::file_ops::Fault::power_loss}) {
        SCOPED_TRACE(args[1] + " with a fault at call " + std::to_string(n));
        TempFolder dir;
        copy_folder(before_dir.path(), dir.path());
        with_dir.back() = dir.path();
        run_with_fault(with_dir, n, fault, "/dev/null");
        EXPECT_EQ(run({"export", "users", dir.path()}).code, kExitOk);  // rolls a leftover back
        EXPECT_EQ(folder_files(dir.path()), before);
      }
    }
  }
}

// Shifted records of more than the journal holds in memory: it is written ahead in pieces,
// flushed once before the first data write; and files enough for the commit's one flush of
// the whole file system.
TEST_F(ImportChange, ALargeShiftFailingCrashingOrLosingPowerAtAnyCallLeavesTheFolderAsItWas) {
  // The 60 rows of 1991 go in front of 12 x 2500 = 30000 entries of 1992, so a few new rows make
  // the import move a great many records.
  prepare(60, 12, 2500);
  for (const auto fault : {data::file_ops::Fault::fail, data::file_ops::Fault::crash,
                           data::file_ops::Fault::power_loss}) {
    for (long n = 1; n <= calls; ++n) {
      SCOPED_TRACE("fault at call " + std::to_string(n));
      TempFolder dir;
      copy_folder(before_dir.path(), dir.path());
      // A failed call is reported by the tool itself, which ends with kExitData; a crash or power
      // loss ends the process on the spot with the armed status 77.
      EXPECT_EQ(import_with_fault(csv_path, dir.path(), n, fault, "/dev/null"),
                fault == data::file_ops::Fault::fail ? kExitData : 77);
      EXPECT_EQ(run({"export", "users", dir.path()}).code, kExitOk);
      EXPECT_EQ(folder_files(dir.path()), before);
    }
  }
}

// SIGKILL at random moments of the real program, enough of the kills inside the import (a
// journal left behind). KELV_CRASH_ROWS and KELV_CRASH_KILLS set the size and the number of
// kills (the full proof is 50000 rows and 200 kills); the defaults keep the test short under
// the sanitizers.
TEST_F(ImportChange, KilledAtRandomMomentsTheNextCommandRecoversBeforeOrAfter) {
  const char* rows_text = std::getenv("KELV_CRASH_ROWS");
  const int rows = rows_text ? std::atoi(rows_text) : 4000;
  prepare(rows, 40);
  TempFolder dir;
  copy_folder(before_dir.path(), dir.path());
  // One undisturbed run of the real program gives the number of its write calls, which sets the
  // range for the kills below.
  const auto [writes, status] =
      kelv::testing::whole_run(spawn_tool({"import", csv_path, dir.path()}, "/dev/null"));
  ASSERT_EQ(status, 0);
  ASSERT_GT(writes, 0) << "the write calls of a run cannot be read";
  // The separate process has to produce the same bytes as the in-process import that made `after`;
  // otherwise a kill that came too late could not be recognised as a finished import.
  ASSERT_EQ(folder_files(dir.path()), after);
  // Draws the write count at which each kill is aimed. With 1000 writes in a whole run the draw is
  // 0 to 1000 + 200, so roughly one kill in six is aimed past the end. The seed is fixed, so the
  // sequence of draws is the same each time.
  std::mt19937 random(7);
  int befores = 0;
  int afters = 0;
  kelv::testing::KillCount kills(40);
  while (kills.more()) {
    SCOPED_TRACE("trial " + std::to_string(kills.kills));
    // The previous trial may have ended with the import complete, so each one starts again from
    // `before`.
    reset_folder(dir.path(), before);
    // A little past the whole run's writes, so that some kills come after it.
    kelv::testing::kill_after_writes(
        spawn_tool({"import", csv_path, dir.path()}, "/dev/null"),
        static_cast<long>(random() % static_cast<unsigned long>(writes + writes / 5 + 1)));
    // Has to be read before the next commands: it decides what check should return and whether
    // this kill counts as one inside the import.
    const bool leftover = std::filesystem::exists(dir.file("kelv.jnl"));
    kills.count(leftover);
    // check sees the half-done state and leaves it; the next other command undoes it.
    EXPECT_EQ(run_tool({"check", dir.path()}), leftover ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(dir.file("kelv.jnl")), leftover);
    EXPECT_EQ(run_tool({"export", "entries", dir.path()}), 0);
    const Folder got = folder_files(dir.path());
    // After a random kill either state is right, but a mixture never is.
    EXPECT_TRUE(got == before || got == after);
    // Each comparison adds 0 or 1. prepare made sure that before and after differ, so a trial adds
    // to at most one of the two tallies.
    befores += got == before;
    afters += got == after;
    // After recovery check has to pass, so the export must have left neither a journal nor damage
    // behind.
    EXPECT_EQ(run_tool({"check", dir.path()}), 0);
  }
  kills.expect_enough("found " + std::to_string(befores) + " before and " + std::to_string(afters) +
                      " after the import of " + std::to_string(rows) + " rows");
}

TEST(ImportTogether, TwoImportsAtOnceGiveEveryEntryOfBothOnce) {
  TempFolder dir;
  TempFolder work;
  make_folder(dir.path(), 6);
  // The two salts give different rows, so entries lost from one file are not made up for by the
  // other.
  const std::string a = csv_rows(1500, 6, 11);
  const std::string b = csv_rows(1500, 6, 12);
  write_bytes(work.file("a.csv"), Bytes(a.begin(), a.end()));
  write_bytes(work.file("b.csv"), Bytes(b.begin(), b.end()));
  for (int round = 1; round <= 3; ++round) {
    // The same rows each round: logged again on purpose.
    const pid_t first =
        spawn_tool({"import", "--again", work.file("a.csv"), dir.path()}, "/dev/null");
    const pid_t second =
        spawn_tool({"import", "--again", work.file("b.csv"), dir.path()}, "/dev/null");
    // Both copies are already running before the first wait, so they compete for the folder, and
    // both have ended before the export counts.
    EXPECT_EQ(wait_exit(first), 0);
    EXPECT_EQ(wait_exit(second), 0);
    const Result entries = run({"export", "entries", dir.path()});
    long lines = 0;
    for (char c : entries.out) lines += c == '\n';
    // One line is the header. Each round adds 1500 + 1500 entries to the same folder, so the count
    // is 3000, 6000 and then 9000; an overwritten or doubled entry would change it.
    EXPECT_EQ(lines - 1, round * 3000L);
  }
  EXPECT_EQ(run({"check", dir.path()}).code, kExitOk);
}

TEST(ImportTogether, AWriterThatWaitsSaysSo) {
  TempFolder dir;
  TempFolder work;
  make_folder(dir.path(), 2);
  const std::string a = csv_rows(10, 2, 3);
  write_bytes(work.file("a.csv"), Bytes(a.begin(), a.end()));
  // An flock lock belongs to the open file description, so a descriptor inherited by the spawned
  // tool would keep the lock held after the close below, and the import would wait for itself.
  // O_CLOEXEC prevents that.
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // a reader at work
  // stderr goes to a file so that the test can read the message while the import is still waiting.
  const pid_t pid = spawn_tool({"import", work.file("a.csv"), dir.path()}, work.file("err"));
  // The reader finishes once the import has said that it waits.
  while (text_of(work.file("err")).find("waiting for another copy") == std::string::npos &&
         !kelv::testing::ended(pid)) {
    // The loop also stops when the process has ended, so an import that never prints the message
    // fails the checks below instead of keeping the test here forever.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fd);
  EXPECT_EQ(wait_exit(pid), 0);
  // The holder named is this test process, which took the shared lock. The space after the pid
  // ends the number, so 123 does not match 1234.
  EXPECT_THAT(text_of(work.file("err")),
              HasSubstr("kelvtool: waiting for another copy to finish reading... (held by pid " +
                        std::to_string(::getpid()) + " "));
}

// ---- other people's files -----------------------------------------------------------------

TEST(ImportFiles, PlantedLinksAreNeverWrittenThroughNorCopied) {
  TempFolder dir;
  TempFolder elsewhere;
  make_folder(dir.path(), 2);
  const std::string victim = elsewhere.file("victim");
  const std::string secret = elsewhere.file("secret");
  write_bytes(victim, Bytes(100, 0x11));
  write_bytes(secret, Bytes(41, 0x22));
  ::chmod(victim.c_str(), 0600);
  ::chmod(secret.c_str(), 0600);
  // The link has the name of a temporary file and points outside the folder, so an import that
  // opened that name for writing would overwrite the victim.
  std::filesystem::create_symlink(victim, dir.file("temp001.dat"));
  const std::string csv = "user_id,date,code,time,amount,elevation\n1,1991-01-05,4,30,,\n";
  write_bytes(dir.file("in.csv"), Bytes(csv.begin(), csv.end()));
  EXPECT_EQ(run({"import", dir.file("in.csv"), dir.path()}).code, kExitOk);
  EXPECT_EQ(read_bytes(victim), Bytes(100, 0x11));
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("hist001.dat")));
  // The record at the start of the file plus the one imported entry, in a regular file.
  EXPECT_EQ(read_bytes(dir.file("hist001.dat")).size(), 2 * kHistory);

  // A linked history file is refused: the row names it, nothing is copied or changed.
  std::filesystem::remove(dir.file("hist002.dat"));
  // User 2's history now leads to a file elsewhere, and the next import has a row for that user.
  std::filesystem::create_symlink(secret, dir.file("hist002.dat"));
  const Folder before = folder_files(dir.path());
  const std::string csv2 = "user_id,date,code,time,amount,elevation\n2,1991-01-05,4,30,,\n";
  write_bytes(dir.file("in.csv"), Bytes(csv2.begin(), csv2.end()));
  const Result r = run({"import", dir.file("in.csv"), dir.path()});
  EXPECT_EQ(r.code, kExitData);
  EXPECT_THAT(r.err, HasSubstr("hist002.dat cannot be opened"));
  // The link itself has to stay in place; replacing it with a regular file would also count as a
  // change.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("hist002.dat")));
  EXPECT_EQ(read_bytes(secret), Bytes(41, 0x22));
  const Result check = run({"check", dir.path()});
  EXPECT_THAT(check.out, HasSubstr("hist002.dat: is a symbolic link"));
  // The planted link is still there after both imports, and check lists it by its name.
  EXPECT_THAT(check.out, HasSubstr("temp001.dat: a temporary file"));
}

TEST(ImportFiles, HistoryFilesKeepTheirInodeModeAndOwner) {
  TempFolder dir;
  make_folder(dir.path(), 1);
  const std::string h = dir.file("hist001.dat");
  ::chmod(h.c_str(), 0640);
  // Only root may give a file to another owner. For other users the uid and gid checks below
  // compare the owner the file was created with.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(h.c_str(), 1234, 4321), 0);
  }
  struct stat was;
  ::stat(h.c_str(), &was);
  // March comes before January in the file, so the second row belongs in front of the first and
  // the entries have to be put in order.
  const std::string csv =
      "user_id,date,code,time,amount,elevation\n1,1991-03-05,4,30,,\n1,1991-01-05,4,30,,\n";
  write_bytes(dir.file("in.csv"), Bytes(csv.begin(), csv.end()));
  ASSERT_EQ(run({"import", dir.file("in.csv"), dir.path()}).code, kExitOk);
  struct stat now;
  ::stat(h.c_str(), &now);
  // The same inode means that the file was written in place. A new file renamed over it would have
  // another inode, and the owner and mode would have to be copied.
  EXPECT_EQ(now.st_ino, was.st_ino);
  EXPECT_EQ(now.st_mode, was.st_mode);
  EXPECT_EQ(now.st_uid, was.st_uid);
  EXPECT_EQ(now.st_gid, was.st_gid);
  // The record at the start and the two entries.
  EXPECT_EQ(now.st_size, static_cast<off_t>(3 * kHistory));
}

TEST(ImportFiles, InitMakesAPrivateFolderAndPrivateFiles) {
  TempFolder dir;
  const std::string data_dir = dir.file("kelvdata");
  // With a umask of 0 the modes are exactly those the program asks for; a strict umask in the
  // test's environment could hide a mode that is too open. The umask belongs to the whole process,
  // so it is put back before the first ASSERT can leave the test.
  const mode_t old_mask = ::umask(0);
  const Result r = run({"init", data_dir}, "pw\n");
  ::umask(old_mask);
  ASSERT_EQ(r.code, kExitOk) << r.err;
  struct stat st;
  ::stat(data_dir.c_str(), &st);
  // The mask drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  for (const char* name : {"kelvpw.dat", "kelvmast.dat"}) {
    ::stat((data_dir + "/" + name).c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(data_dir + "/kelv.jnl"));
}

// ---- check --------------------------------------------------------------------------------

TEST(CheckDamage, ReportsWhatAChangeOrAnotherProgramLeft) {
  TempFolder dir;
  make_folder(dir.path(), 3);
  Bytes master = read_bytes(dir.file("kelvmast.dat"));
  // 1000 and -1 are the first values outside 0..999 at either end, and 7 is the first above 0..6,
  // so the limits themselves are tested.
  put_i16(master, 113, 1000);          // weight of user 1
  put_i16(master, 115, -1);            // age
  // The levels are 16-bit values that start at 117 with January, so May, at index 4, is at 117 + 8
  // = 125 and is reported as month 5.
  put_i16(master, 117 + 2 * 4, 7);     // fitness level of May
  // Records are counted from 0 and users from 1, so user 2 is record 1 and starts kMaster bytes
  // into the file.
  put_i16(master, kMaster + 285, -1);  // user 2's previous January
  write_bytes(dir.file("kelvmast.dat"), master);
  std::filesystem::remove(dir.file("hist003.dat"));  // a live user without one
  write_bytes(dir.file("temp002.dat"), Bytes(41, 0));
  write_bytes(dir.file("kelv.jnl"), Bytes(9, 0));
  const Result r = run({"check", dir.path()});
  EXPECT_EQ(r.code, kExitData);
  EXPECT_THAT(r.out, HasSubstr("kelv.jnl: the journal of a change that did not finish"));
  EXPECT_THAT(r.out, HasSubstr("temp002.dat: a temporary file that no change makes now"));
  EXPECT_THAT(r.out, HasSubstr("kelvmast.dat record 0: weight is 1000, outside 0..999\n"));
  EXPECT_THAT(r.out, HasSubstr("kelvmast.dat record 0: age is -1, outside 0..999\n"));
  EXPECT_THAT(r.out,
              HasSubstr("kelvmast.dat record 0: fitness_level of month 5 is 7, outside 0..6"));
  EXPECT_THAT(
      r.out, HasSubstr("kelvmast.dat record 1: prev_fitness_level of month 1 is -1, outside 0..6"));
  EXPECT_THAT(r.out, HasSubstr("kelvmast.dat record 2: user 3 has no history file hist003.dat"));
  EXPECT_EQ(read_bytes(dir.file("kelv.jnl")), Bytes(9, 0));  // left for the next writer
  // check must not leave a lock file of its own in the folder it examines.
  EXPECT_FALSE(std::filesystem::exists(dir.file("kelv.lck")));
}

// Nor can it be opened, so it cannot be locked: check says so and reads nothing unlocked.
TEST(CheckDamage, AFolderThatCannotBeLockedStopsCheckWithALine) {
  TempFolder dir;
  make_folder(dir.path(), 1);
  // The child may run as another user, who has to be able to read these files. The lock is then
  // the only thing that can stop check.
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
    ::chmod(f.path().c_str(), 0644);
  }
  ::chmod(dir.path().c_str(), 0311);  // its files open by name, but it cannot be listed
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Root is not held back by permission bits, so the child gives up root or the folder would
    // open after all. It happens in the child because the test process could not take it back.
    if (::geteuid() == 0 && ::setuid(65534) != 0) std::_Exit(99);  // no root privileges
    ::dup2(out[1], STDERR_FILENO);
    values::set_error_stop_exit("kelvtool", kExitData);
    const Result r = run({"check", dir.path()});
    // The report goes into the same pipe as stderr, so the parent sees everything check said in
    // one text.
    [[maybe_unused]] auto n = ::write(out[1], r.out.data(), r.out.size());
    std::_Exit(r.code);
  }
  ::close(out[1]);
  std::string said;
  char buffer[512];
  // read returns 0 only when no write end is left open, which is why the parent closes its own
  // copy first. Everything is read before the wait, so a child with much to say cannot block on a
  // full pipe.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(out[0]);
  EXPECT_EQ(wait_exit(pid), kExitData);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_THAT(said,
              ::testing::MatchesRegex("kelvtool: .*: lock failed: Permission denied[^\n]*\n"));
}

TEST(CheckDamage, MoreThan999UsersAreReportedAndNeverAliased) {
  TempFolder dir;
  Bytes master(1001 * kMaster, 0);
  for (int u = 1; u <= 1001; ++u) {
    // Record u - 1 holds user u, so the last two records belong to users 1000 and 1001, whose
    // numbers need four digits.
    put_i16(master, (u - 1) * kMaster, u);
    put_text(master, (u - 1) * kMaster + 2, 1, " ");  // deleted form: no history file needed
    for (std::size_t at : {12u, 33u, 59u, 85u, 111u}) {
      put_text(master, (u - 1) * kMaster + at, 1, " ");
    }
  }
  write_bytes(dir.file("kelvmast.dat"), master);
  write_bytes(dir.file("kelvpw.dat"), Bytes(48, 0));
  // The only history file, with one entry for user 1. If the number 1001 were cut to three digits
  // it would become 001 and lead to this file.
  write_bytes(dir.file("hist001.dat"), join({history_record(1, "", 0, kZero, kZero),
                                             history_record(0, "910101", 4, kOne, kOne)}));
  const Result r = run({"check", dir.path()});
  EXPECT_THAT(r.out, HasSubstr("kelvmast.dat: holds 1001 records; history file names hold three "
                               "digits, so users above 999 cannot have one"));
  const Result entries = run({"export", "entries", dir.path()});
  EXPECT_EQ(entries.code, kExitOk);
  long lines = 0;
  for (char c : entries.out) lines += c == '\n';
  // The header and user 1's single entry; a third line would be the same entry given to a second
  // user.
  EXPECT_EQ(lines, 2) << "user 1001 was read from hist001.dat";
  EXPECT_THAT(entries.err, HasSubstr("users above 999 are left out"));
}

}  // namespace
}  // namespace kelv::tools
