// A folder that every member of a group may write, one of them hostile: what is planted there
// (a journal, links, pipes, a second name of a file) never gives a file more rights or another
// owner, never writes or copies anything outside the folder, and a journal that fails the checks
// stops the command with a line saying what to do, until the person in charge sets it aside.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/planted_journal.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "support/change_harness.h"
#include "support/kelvtool_binary.h"
#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "tools/run_tool.h"

namespace kelv::tools {
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::wait_exit;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using namespace kelv::tools::testing;

using kelv::testing::kKelvtoolBinary;
constexpr uid_t kOtherUid = 65534;  // nobody: a member who is not the file's owner

using kelv::testing::run_kelvtool_binary;
using ToolRun = kelv::testing::BinaryRun;

std::string text_of(const std::string& path) {
  const Bytes b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

// ---- journals as a hostile member writes them --------------------------------------------

using kelv::testing::planted_journal;
using kelv::testing::PlantedFile;

// Two users with a history each, files 0660 as the README's group set-up leaves them.
void make_folder(const TempFolder& dir) {
  // The file has 48 bytes: byte 24 holds the length 6, bytes 25 to 30 hold the text, and the rest
  // stays zero.
  Bytes password(48, 0);
  password[24] = 6;
  for (int i = 0; i < 6; ++i) password[25 + i] = static_cast<std::uint8_t>("secret"[i]);
  write_bytes(dir.file("kelvpw.dat"), password);
  {
    // The inner block ends this object's life before the modes are set and the tool runs on the
    // folder.
    data::RecordFile master = data::RecordFile::create(dir.file("kelvmast.dat"), 2039);
    for (int u = 1; u <= 2; ++u) {
      data::MasterRecord m = data::new_master_record(u);
      m.name = values::LStr<20>::from(u == 1 ? "Ann" : "Bob");
      data::write_master(master, u, m);
    }
  }
  // One record of 41 bytes, the header alone, so the user has no entries yet; the first entry
  // brings the file to 82 bytes.
  Bytes history(41, 0);
  history[0] = 1;
  write_bytes(dir.file("hist001.dat"), history);
  write_bytes(dir.file("hist002.dat"), history);
  for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist001.dat", "hist002.dat"}) {
    ::chmod(dir.file(name).c_str(), 0660);
  }
}

// Every entry of a folder: a plain file's bytes, mode and owner; of anything else its kind and
// mode (a pipe is never opened, a link never followed).
std::map<std::string, std::string> snapshot(const std::string& dir) {
  // Two snapshots are equal when names, kinds, modes, owners, link counts and the bytes of plain
  // files are. Times are left out, so merely reading a file makes no difference, and so are a
  // link's target and the contents of subfolders.
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                       std::to_string(st.st_gid) + " " + std::to_string(st.st_nlink);
    if (S_ISREG(st.st_mode)) what += " " + text_of(e.path().string());
    entries[e.path().filename().string()] = what;
  }
  return entries;
}

std::size_t size_of(const std::string& path) {
  return static_cast<std::size_t>(std::filesystem::file_size(path));
}

TEST(HostileJournal, OneThatFailsTheChecksIsNotPlayedAndStopsWithWhatToDo) {
  const Bytes program = read_bytes("/usr/bin/id");
  struct Case {
    const char* what;
    // Plants the journal (and whatever else the case needs) in the folder.
    std::function<void(const TempFolder& dir, const TempFolder& outside)> plant;
    const char* said;  // in the stop line
  };
  const Case cases[] = {
      {"a new setuid program",
       [&](const TempFolder& d, const TempFolder&) {
         write_bytes(d.file("kelv.jnl"), planted_journal({{"evil", false, program.size(), 04755,
                                                           kOtherUid, kOtherUid, program}}));
       },
       "it names \"evil\", which is not a file of the program"},
      {"an erased history file made again setuid",
       [&](const TempFolder& d, const TempFolder&) {
         write_bytes(d.file("kelv.jnl"), planted_journal({{"hist005.dat", false, program.size(),
                                                           04755, kOtherUid, kOtherUid, program}}));
       },
       "the mode 4755 (setuid, setgid or sticky)"},
      {"the master file 07777",
       [&](const TempFolder& d, const TempFolder&) {
         write_bytes(
             d.file("kelv.jnl"),
             planted_journal({{"kelvmast.dat", false, size_of(d.file("kelvmast.dat")), 07777}}));
       },
       "the mode 7777"},
      {"a name in the folder above",
       [&](const TempFolder& d, const TempFolder&) {
         write_bytes(d.file("kelv.jnl"),
                     planted_journal({{"../x", false, 4, 0644, 0, 0, {'i', 'd', '\n', 0}}}));
       },
       "it names \"../x\""},
      {"an absolute name",
       [&](const TempFolder& d, const TempFolder& o) {
         write_bytes(d.file("kelv.jnl"),
                     planted_journal({{o.file("x"), false, 3, 0644, 0, 0, {'i', 'd', '\n'}}}));
       },
       "which is not a file of the program"},
      {"a history file that is a link to a file outside",
       [&](const TempFolder& d, const TempFolder& o) {
         write_bytes(o.file("victim"), Bytes(41, 0x11));
         std::filesystem::remove(d.file("hist002.dat"));
         std::filesystem::create_symlink(o.file("victim"), d.file("hist002.dat"));
         write_bytes(d.file("kelv.jnl"),
                     planted_journal({{"hist002.dat", false, 41, 0600, 0, 0, Bytes(41, 0x22)}}));
       },
       "\"hist002.dat\" is a symbolic link"},
      {"a history file that is a second name of a file outside",
       [&](const TempFolder& d, const TempFolder& o) {
         write_bytes(o.file("victim"), Bytes(41, 0x11));
         std::filesystem::remove(d.file("hist002.dat"));
         std::filesystem::create_hard_link(o.file("victim"), d.file("hist002.dat"));
         write_bytes(d.file("kelv.jnl"),
                     planted_journal({{"hist002.dat", false, 41, 0600, 0, 0, Bytes(41, 0x22)}}));
       },
       "\"hist002.dat\" has 2 hard links"},
      {"the master file said to be made by the change",
       [&](const TempFolder& d, const TempFolder&) {
         write_bytes(d.file("kelv.jnl"), planted_journal({{"kelvmast.dat", true}}));
       },
       "\"kelvmast.dat\" was made by the change, but kelvmast.dat holds users"},
      {"a history file with entries said to be made by the change",
       [&](const TempFolder& d, const TempFolder&) {
         write_bytes(d.file("hist001.dat"), Bytes(3 * 41, 1));
         write_bytes(d.file("kelv.jnl"), planted_journal({{"hist001.dat", true}}));
       },
       "\"hist001.dat\" was made by the change, but it holds 123 bytes"},
      {"a size that grows the password file",
       [&](const TempFolder& d, const TempFolder&) {
         write_bytes(d.file("kelv.jnl"), planted_journal({{"kelvpw.dat", false, 1ull << 40}}));
       },
       "longer than the bytes it saved"},
      {"a journal that is a link",
       [&](const TempFolder& d, const TempFolder& o) {
         write_bytes(o.file("j"),
                     planted_journal({{"hist001.dat", false, 41, 0600, 0, 0, Bytes(41, 7)}}));
         std::filesystem::create_symlink(o.file("j"), d.file("kelv.jnl"));
       },
       "it is a symbolic link"},
      {"a whole journal of another version, which only it can play back",
       [&](const TempFolder& d, const TempFolder&) {
         write_bytes(
             d.file("kelv.jnl"),
             planted_journal({{"hist001.dat", false, 41, 0600, 0, 0, Bytes(41, 7)}}, "KELVJNL2"));
       },
       "reads \"KELVJNL2\", not \"KELVJNL1\"); roll it back with the version of the program "
       "that wrote it"},
      {"a journal that is a pipe",
       [&](const TempFolder& d, const TempFolder&) { ::mkfifo(d.file("kelv.jnl").c_str(), 0666); },
       "it is not a plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    TempFolder outside;
    make_folder(dir);
    c.plant(dir, outside);
    const auto before = snapshot(dir.path());
    const auto outside_before = snapshot(outside.path());
    TempFolder work;
    const std::string csv = "user_id,date,code,time,amount,elevation\n1,1991-01-05,4,30,,\n";
    write_bytes(work.file("in.csv"), Bytes(csv.begin(), csv.end()));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"export", "users", dir.path()},
          std::vector<std::string>{"import", work.file("in.csv"), dir.path()}}) {
      const ToolRun r = run_kelvtool_binary(command);
      EXPECT_EQ(r.code, kExitData) << command[0];
      EXPECT_THAT(r.err, HasSubstr("kelv.jnl is not rolled back: ")) << command[0];
      EXPECT_THAT(r.err, HasSubstr(c.said)) << command[0];
      EXPECT_THAT(r.err, HasSubstr("Nothing was changed. The person in charge can look at it "
                                   "with \"kelvtool journal " +
                                   dir.path() +
                                   "\" and set it aside with \"kelvtool journal "
                                   "--set-aside " +
                                   dir.path() + "\""));
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(snapshot(outside.path()), outside_before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("evil")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("hist005.dat")));

    const ToolRun check = run_kelvtool_binary({"check", dir.path()});
    EXPECT_EQ(check.code, kExitData);
    EXPECT_THAT(check.out, HasSubstr("kelv.jnl: the journal of a change that did not finish, and "
                                     "it is not rolled back: "));
    EXPECT_THAT(check.out, HasSubstr(c.said));

    const ToolRun shown = run_kelvtool_binary({"journal", dir.path()});
    EXPECT_EQ(shown.code, kExitOk);
    EXPECT_THAT(shown.out, HasSubstr("It is not rolled back: "));
    const ToolRun declined = run_kelvtool_binary({"journal", "--set-aside", dir.path()}, "no\n");
    EXPECT_EQ(declined.code, kExitData);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("kelv.jnl"))));
    const ToolRun aside = run_kelvtool_binary({"journal", "--set-aside", dir.path()}, "yes\n");
    EXPECT_EQ(aside.code, kExitOk) << aside.err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("kelv.jnl"))));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.file("kelv.jnl.bad"))));
    EXPECT_EQ(run_kelvtool_binary({"export", "users", dir.path()}).code, kExitOk);
    EXPECT_EQ(snapshot(outside.path()), outside_before);
  }
}

// Modes, owners and groups a journal names are never applied: a file keeps its own, and one the
// play-back makes again is made as any new file of the folder.
TEST(HostileJournal, ModesAndOwnersInAPlayableJournalAreNeverApplied) {
  TempFolder dir;
  make_folder(dir);
  const Bytes history = read_bytes(dir.file("hist002.dat"));
  std::filesystem::remove(dir.file("hist002.dat"));  // as the deletion of user 2 left it
  write_bytes(dir.file("kelv.jnl"),
              planted_journal({{"kelvpw.dat", false, 48, 0666, kOtherUid, kOtherUid},
                               {"kelvmast.dat", false, 2 * 2039, 0777, kOtherUid, kOtherUid},
                               {"hist002.dat", false, 41, 0777, kOtherUid, kOtherUid, history}}));
  struct stat was;
  ::stat(dir.file("kelvpw.dat").c_str(), &was);
  const ToolRun r = run_kelvtool_binary({"export", "users", dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("kelv.jnl")));
  for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist002.dat"}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);  // hist002.dat: the master file's mode
    EXPECT_EQ(st.st_uid, was.st_uid);
    EXPECT_EQ(st.st_gid, was.st_gid);
  }
  EXPECT_EQ(read_bytes(dir.file("hist002.dat")), history);
}

// Every case is what a symbolic link there gets: a history file that cannot be opened is the
// import's bad row, a master file that cannot stops it.
TEST(HostileFolder, ASecondNameAPipeOrADeviceInADataFilesPlaceIsRefusedLikeALink) {
  constexpr const char* kRow = "line 2, column 1: the history file hist001.dat cannot be opened";
  constexpr const char* kStop = "kelvtool import: cannot open ";
  struct Case {
    const char* what;
    const char* name;  // put in place of the data file
    std::function<void(const std::string& in_place, const TempFolder& outside)> plant;
    const char* said;
    const char* check_says;
    bool needs_root = false;
  };
  const auto link = [](const std::string& p, const TempFolder& o) {
    write_bytes(o.file("victim"), Bytes(41, 0));
    std::filesystem::create_symlink(o.file("victim"), p);
  };
  const auto hard_link = [](const std::string& p, const TempFolder& o) {
    write_bytes(o.file("victim"), Bytes(2 * 2039, 0));
    std::filesystem::create_hard_link(o.file("victim"), p);
  };
  const Case cases[] = {
      {"a symbolic link", "hist001.dat", link, kRow, "hist001.dat: is a symbolic link"},
      {"a hard link", "hist001.dat", hard_link, kRow, "hist001.dat: has 2 hard links"},
      {"a pipe", "hist001.dat",
       [](const std::string& p, const TempFolder&) { ::mkfifo(p.c_str(), 0666); }, kRow,
       "hist001.dat: is not a plain file"},
      {"a device", "hist001.dat",
       [](const std::string& p, const TempFolder&) {
         ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3));
       },
       kRow, "hist001.dat: is not a plain file", true},
      {"a master file that is a hard link", "kelvmast.dat", hard_link, kStop,
       "kelvmast.dat: has 2 hard links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) continue;  // only root makes a device
    TempFolder dir;
    TempFolder outside;
    TempFolder work;
    make_folder(dir);
    std::filesystem::remove(dir.file(c.name));
    c.plant(dir.file(c.name), outside);
    const auto outside_before = snapshot(outside.path());
    const std::string csv = "user_id,date,code,time,amount,elevation\n1,1991-01-05,4,30,,\n";
    write_bytes(work.file("in.csv"), Bytes(csv.begin(), csv.end()));
    const ToolRun r = run_kelvtool_binary({"import", work.file("in.csv"), dir.path()});
    EXPECT_EQ(r.code, kExitData);
    EXPECT_THAT(r.err, HasSubstr(c.said));
    EXPECT_EQ(snapshot(outside.path()), outside_before) << "written through";
    const ToolRun check = run_kelvtool_binary({"check", dir.path()});
    EXPECT_EQ(check.code, kExitData);
    EXPECT_THAT(check.out, HasSubstr(c.check_says));
  }
}

TEST(HostileFolder, CheckReportsModesNoDataFileNeedsALockFileThatIsAPipeAndAPartialBackup) {
  TempFolder dir;
  make_folder(dir);
  ::chmod(dir.file("hist002.dat").c_str(), 04770);
  ::mkfifo(dir.file("kelv.lck").c_str(), 0666);
  std::filesystem::create_directories(dir.file("backup/19911231-120000.partial"));
  const ToolRun check = run_kelvtool_binary({"check", dir.path()});
  EXPECT_EQ(check.code, kExitData);
  EXPECT_THAT(check.out, HasSubstr("hist002.dat: has the mode 4770: setuid, setgid, sticky or "
                                   "execute bits, which no data file needs\n"));
  EXPECT_THAT(check.out, HasSubstr("kelv.lck: is not a plain file"));
  EXPECT_THAT(check.out, HasSubstr("backup/19911231-120000.partial: a year-end backup that did "
                                   "not finish: it is not a whole copy of the folder\n"));
}

// A member who is not root runs the commands on a folder root shares with the group: the same
// refusals, and root's files keep their owner.
TEST(HostileJournal, AMemberWhoIsNotTheOwnerIsRefusedTheSameWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a command as another member";
  TempFolder dir;
  make_folder(dir);
  ::chmod(dir.path().c_str(), 0777);
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ::chmod(e.path().c_str(), 0666);
  }
  write_bytes(dir.file("kelv.jnl"),
              planted_journal({{"../x", false, 3, 0644, 0, 0, {'i', 'd', '\n'}}}));
  ::chmod(dir.file("kelv.jnl").c_str(), 0666);
  const ToolRun r =
      run_kelvtool_binary({"export", "users", dir.path()}, "", static_cast<int>(kOtherUid));
  EXPECT_EQ(r.code, kExitData);
  EXPECT_THAT(r.err, HasSubstr("it names \"../x\""));
  const ToolRun aside = run_kelvtool_binary({"journal", "--set-aside", dir.path()}, "yes\n",
                                            static_cast<int>(kOtherUid));
  EXPECT_EQ(aside.code, kExitOk) << aside.err;
  const ToolRun ok =
      run_kelvtool_binary({"export", "users", dir.path()}, "", static_cast<int>(kOtherUid));
  EXPECT_EQ(ok.code, kExitOk) << ok.err;
  struct stat st;
  ::stat(dir.file("kelvmast.dat").c_str(), &st);
  EXPECT_EQ(st.st_uid, 0u);
}

// The lock is on the folder: a member who removes or replaces kelv.lck while a change is being
// written lets no second writer in, so nothing rolls the first one's change back and every row
// of both lands once.
TEST(HostileFolder, ALockFileRemovedOrReplacedMidChangeLetsNoSecondWriterIn) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    TempFolder dir;
    TempFolder work;
    make_folder(dir);
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t first = ::fork();
    if (first == 0) {
      data::Transaction change(dir.path());
      data::RecordFile history = *data::try_open_history(1, dir.path());
      for (int day = 1; day <= 20; ++day) {
        data::HistoryRecord e;
        e.date =
            values::LStr<6>::from("9102" + std::string(day < 10 ? "0" : "") + std::to_string(day));
        e.code = 4;
        data::insert_entry(history, e);
      }
      char c = 'r';
      if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) std::_Exit(97);
      change.commit();
      std::_Exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_TRUE(std::filesystem::exists(dir.file("kelv.jnl")));
    std::filesystem::remove(dir.file("kelv.lck"));
    if (replaced) write_bytes(dir.file("kelv.lck"), {});
    const std::string csv =
        "user_id,date,code,time,amount,elevation\n2,1991-03-05,4,30,,\n"
        "1,1991-03-06,4,30,,\n";
    write_bytes(work.file("in.csv"), Bytes(csv.begin(), csv.end()));
    const pid_t second = ::fork();
    if (second == 0) {
      const int err = ::open(work.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      const int out = ::open("/dev/null", O_WRONLY);
      ::dup2(out, 1);
      ::execl(kKelvtoolBinary.c_str(), "kelvtool", "import", work.file("in.csv").c_str(),
              dir.path().c_str(), static_cast<char*>(nullptr));
      std::_Exit(98);
    }
    // The second writer says it waits, and for whom; it must not finish before the first
    // commits.
    const std::string waiting =
        "kelvtool: waiting for another copy to finish its change... "
        "(held by pid " +
        std::to_string(first) + " ";
    int status = 0;
    bool ended = false;
    while (!text_of(work.file("err")).starts_with(waiting) ||
           !text_of(work.file("err")).ends_with("\n")) {
      if (::waitpid(second, &status, WNOHANG) == second) {
        ended = true;
        break;
      }
      ::usleep(10000);
    }
    EXPECT_FALSE(ended) << "the second writer did not wait: " << text_of(work.file("err"));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    EXPECT_EQ(wait_exit(first), 0);
    if (!ended) {
      EXPECT_EQ(wait_exit(second), 0);
    }
    EXPECT_EQ(size_of(dir.file("hist001.dat")), 22u * 41) << "every entry of both, once";
    EXPECT_EQ(size_of(dir.file("hist002.dat")), 2u * 41);
    EXPECT_FALSE(std::filesystem::exists(dir.file("kelv.jnl")));
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(go[0]);
    ::close(go[1]);
  }
}

// A reader that cannot lock the folder says so and reads nothing.
TEST(HostileFolder, AReaderThatCannotLockTheFolderSaysSoAndExportsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a command as another member";
  TempFolder dir;
  make_folder(dir);
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    ::chmod(e.path().c_str(), 0644);
  }
  ::chmod(dir.path().c_str(), 0711);  // its files open by name, the folder does not
  const ToolRun r =
      run_kelvtool_binary({"export", "users", dir.path()}, "", static_cast<int>(kOtherUid));
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(r.code, kExitData);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr(dir.path() + ": lock failed: Permission denied"));
}

// With a hard open-file limit below what the import's history files need, one line names the
// limit instead of a line for every row of every user not yet opened.
TEST(HostileFolder, AnOpenFileLimitTooLowForTheImportIsNamedOnce) {
  TempFolder dir;
  TempFolder work;
  make_folder(dir);
  {
    data::RecordFile master = data::open_master_file(dir.path());
    for (int u = 3; u <= 120; ++u) {
      data::write_master(master, u, data::new_master_record(u));
      data::create_history_file(u, dir.path());
    }
  }
  std::string csv = "user_id,date,code,time,amount,elevation\n";
  for (int round = 0; round < 3; ++round) {
    for (int u = 1; u <= 120; ++u) csv += std::to_string(u) + ",1991-01-05,4,30,,\n";
  }
  write_bytes(work.file("in.csv"), Bytes(csv.begin(), csv.end()));
  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit low = {40, 40};
    const int err = ::open(work.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) std::_Exit(97);
    ::execl(kKelvtoolBinary.c_str(), "kelvtool", "import", work.file("in.csv").c_str(),
            dir.path().c_str(), static_cast<char*>(nullptr));
    std::_Exit(98);
  }
  EXPECT_EQ(wait_exit(pid), kExitData);
  EXPECT_EQ(text_of(work.file("err")),
            "kelvtool import: the open-file limit is 40, too low to keep the history files of "
            "this import open at once; raise it (ulimit -n) to at least 152; nothing written\n");
  EXPECT_EQ(size_of(dir.file("hist001.dat")), 41u);
}

// ---- a hostile member of the group, racing root -------------------------------------------

// The member and the group made for the attacks: in a mount namespace of this process alone,
// /etc/passwd and /etc/group are copies with them added, so the machine is left as it was.
struct Member {
  uid_t uid = 0;
  gid_t gid = 0;
};

std::optional<Member> make_member(std::string& why) {
  static std::optional<Member> made;
  static std::string failed;
  if (made || !failed.empty()) {
    why = failed;
    return made;
  }
  if (::geteuid() != 0) {
    why = failed = "needs root to make a member account and run commands as it";
    return {};
  }
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = failed = std::string("no private mount namespace: ") + std::strerror(errno);
    return {};
  }
  Member m;
  for (m.uid = 47000; ::getpwuid(m.uid) != nullptr || ::getgrgid(m.uid) != nullptr; ++m.uid) {
  }
  m.gid = m.uid;
  static TempFolder etc;  // the mounts stand on its files while the process lives
  ::chmod(etc.path().c_str(), 0755);
  const std::string id = std::to_string(m.uid);
  const std::map<std::string, std::string> files = {
      {"passwd", text_of("/etc/passwd") + "kelvfoe:x:" + id + ":" + id +
                     "::/nonexistent:/usr/sbin/nologin\n"},
      {"group", text_of("/etc/group") + "kelvgrp:x:" + id + ":kelvfoe\n"}};
  for (const auto& [name, text] : files) {
    write_bytes(etc.file(name), Bytes(text.begin(), text.end()));
    ::chmod(etc.file(name).c_str(), 0644);
    if (::mount(etc.file(name).c_str(), ("/etc/" + name).c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why = failed = "cannot put a copy over /etc/" + name + ": " + std::strerror(errno);
      return {};
    }
  }
  made = m;
  return made;
}

void become(const Member& m) {
  const gid_t groups[] = {m.gid};
  if (::setgroups(1, groups) != 0 || ::setgid(m.gid) != 0 || ::setuid(m.uid) != 0) std::_Exit(99);
}

// The README's shared folder (2770 root:kelvgrp, files root's 0660, two users), a folder of
// root's beside it that the member may not write, and in it a file of root's that the member
// may read and write (as much as a hard link to it asks).
struct Scene {
  explicit Scene(const Member& m) : member(m) {}
  Member member;
  TempFolder dir;
  TempFolder outside;
  TempFolder work;  // root's, for the commands' input
  std::string victim;
  pid_t alongside = -1;  // the member's process during the runs
};

void make_scene(Scene& s) {
  make_folder(s.dir);
  ::chown(s.dir.path().c_str(), 0, s.member.gid);
  ::chmod(s.dir.path().c_str(), 02770);
  for (const auto& e : std::filesystem::directory_iterator(s.dir.path())) {
    ::chown(e.path().c_str(), 0, s.member.gid);
    ::chmod(e.path().c_str(), 0660);
  }
  ::chmod(s.outside.path().c_str(), 0755);
  s.victim = s.outside.file("secret");
  write_bytes(s.victim, Bytes{'r', 'o', 'o', 't', '\'', 's'});
  ::chown(s.victim.c_str(), 0, s.member.gid);
  ::chmod(s.victim.c_str(), 0660);
}

// `body` as the member, to its end.
void as_member(const Scene& s, const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    become(s.member);
    body();
    std::_Exit(0);
  }
  ASSERT_EQ(wait_exit(pid), 0);
}

// A process of the member that runs `swap` on every name made in the folder that starts with
// `prefix`, as soon as inotify tells, until it is killed.
pid_t member_swapping(const Scene& s, const std::string& prefix,
                      const std::function<void(const std::string& name)>& swap) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    become(s.member);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, s.dir.path().c_str(), IN_CREATE) < 0) {
      std::_Exit(97);
    }
    if (::write(ready[1], "r", 1) != 1) std::_Exit(97);
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = e->len > 0 ? e->name : "";
        if (name.starts_with(prefix)) swap(s.dir.file(name));
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }
  char c;
  if (::read(ready[0], &c, 1) != 1) return -1;
  ::close(ready[0]);
  ::close(ready[1]);
  return pid;
}

std::string stat_line(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
         std::to_string(st.st_gid) + " " + text_of(path);
}

// Whether some file of the folder holds `bytes`: what the member could read there.
bool folder_holds(const std::string& dir, const Bytes& bytes) {
  const std::string wanted(bytes.begin(), bytes.end());
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file() && text_of(e.path().string()).find(wanted) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string csv(const Scene& s, const std::string& text) {
  write_bytes(s.work.file("in.csv"), Bytes(text.begin(), text.end()));
  return s.work.file("in.csv");
}

// Every attack of a hostile member on root's commands: the folder set up as the README's group
// folder, what the member plants, a process of theirs that races each run when the attack is a
// race, and how the member would have won. None may win, in any run; every run is held to
// 64 MB of data however large what the member planted (a run that needs more fails, and says
// nothing the case expects).
TEST(HostileMember, NoAttackWinsInAnyRun) {
  std::string why;
  const std::optional<Member> member = make_member(why);
  if (!member) GTEST_SKIP() << why;
  constexpr int kRaceRuns = 200;
  constexpr rlim_t kMemory = 64 << 20;
  const Bytes stranger_password(48, 'x');
  struct Attack {
    const char* what;
    std::function<void(Scene&)> plant;
    std::function<pid_t(Scene&)> alongside;  // a process of the member during the runs
    int runs;
    std::function<std::vector<std::string>(const Scene&)> command;
    // How the member won this run; empty when they did not.
    std::function<std::string(const Scene&, const ToolRun&)> won;
    const char* said;  // in every refusal's message: a regular expression
  };
  std::string victim_before;
  // The member puts a second name of the file of root's in the folder in place of `name`: the
  // command refuses it, neither changing root's file nor copying its bytes into the folder.
  const auto second_name_of_roots_file =
      [&](const char* what, const char* name,
          std::function<std::vector<std::string>(const Scene&)> command, const char* said) {
        return Attack{what,
                      [&victim_before, name](Scene& s) {
                        victim_before = stat_line(s.victim);
                        as_member(s, [&] {
                          ::unlink(s.dir.file(name).c_str());
                          if (::link(s.victim.c_str(), s.dir.file(name).c_str()) != 0)
                            std::_Exit(96);
                        });
                      },
                      nullptr,
                      1,
                      std::move(command),
                      [&victim_before, name](const Scene& s, const ToolRun& r) -> std::string {
                        if (stat_line(s.victim) != victim_before) return "root's file changed";
                        if (::unlink(s.dir.file(name).c_str()) == 0 &&
                            folder_holds(s.dir.path(), read_bytes(s.victim))) {
                          return "root's bytes copied into the folder";
                        }
                        return r.code == 0 ? "taken through the link" : "";
                      },
                      said};
      };
  const Attack attacks[] = {
      {"summary --force: its folder for the summary swapped for one holding a second name of "
       "the password file",
       [](Scene& s) {
         write_bytes(s.dir.file("kelvmast.sum"), Bytes(2039, 0));
         ::chown(s.dir.file("kelvmast.sum").c_str(), s.member.uid, s.member.gid);
         ::chmod(s.dir.file("kelvmast.sum").c_str(), 0666);
       },
       [](Scene& s) {
         return member_swapping(s, ".kelvmast.sum.", [&](const std::string& name) {
           ::rename(name.c_str(), (name + "x").c_str());
           ::mkdir(name.c_str(), 0777);
           [[maybe_unused]] const int r =
               ::link(s.dir.file("kelvpw.dat").c_str(), (name + "/summary").c_str());
         });
       },
       kRaceRuns,
       [](const Scene& s) {
         return std::vector<std::string>{"summary", s.dir.file("kelvmast.sum"), s.dir.path(),
                                         "--force"};
       },
       [&](const Scene& s, const ToolRun& r) -> std::string {
         if (stat_line(s.dir.file("kelvpw.dat")) != victim_before) return "kelvpw.dat changed";
         struct stat out;
         struct stat pw;
         ::stat(s.dir.file("kelvmast.sum").c_str(), &out);
         ::stat(s.dir.file("kelvpw.dat").c_str(), &pw);
         if (out.st_ino == pw.st_ino) return "kelvmast.sum is the password file";
         if (r.code == 0 && out.st_size != 2 * 2039) return "reported written, but not the summary";
         return {};
       },
       "the change was not made|nothing was written"},
      {"export sqlite: the private folder swapped for a link out of the folder", [](Scene&) {},
       [](Scene& s) {
         return member_swapping(s, ".all.db.", [&](const std::string& name) {
           ::rename(name.c_str(), (name + "x").c_str());
           [[maybe_unused]] const int r = ::symlink(s.outside.path().c_str(), name.c_str());
         });
       },
       kRaceRuns,
       [](const Scene& s) {
         return std::vector<std::string>{"export", "sqlite", s.dir.file("all.db"), "--force",
                                         s.dir.path()};
       },
       [](const Scene& s, const ToolRun& r) -> std::string {
         for (const auto& e : std::filesystem::directory_iterator(s.outside.path())) {
           if (e.path().filename() != "secret") return "wrote " + e.path().string();
         }
         struct stat st;
         if (::lstat(s.dir.file("all.db").c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
           return "all.db is not a plain file";
         }
         if (r.code == 0 &&
             text_of(s.dir.file("all.db")).substr(0, 16) != std::string("SQLite format 3\0", 16)) {
           return "reported written, but all.db is no database";
         }
         return {};
       },
       "cannot (create a file in|write)"},
      {"a journal of the member's restoring the password file, which is root's alone",
       [&](Scene& s) {
         ::chown(s.dir.file("kelvpw.dat").c_str(), 0, 0);
         ::chmod(s.dir.file("kelvpw.dat").c_str(), 0600);
         victim_before = stat_line(s.dir.file("kelvpw.dat"));
         as_member(s, [&] {
           write_bytes(s.dir.file("kelv.jnl"),
                       planted_journal({{"kelvpw.dat", false, 48, 0600, 0, 0, stranger_password}}));
         });
       },
       nullptr, 1,
       [](const Scene& s) {
         return std::vector<std::string>{"export", "users", s.dir.path()};
       },
       [&](const Scene& s, const ToolRun& r) -> std::string {
         if (stat_line(s.dir.file("kelvpw.dat")) != victim_before) return "kelvpw.dat changed";
         return r.code == 0 ? "played" : "";
       },
       "its owner could not have written \"kelvpw.dat\""},
      {"a journal saying the password file was made by the change, in a folder without users",
       [](Scene& s) {
         ::truncate(s.dir.file("kelvmast.dat").c_str(), 0);
         as_member(s, [&] {
           write_bytes(s.dir.file("kelv.jnl"), planted_journal({{"kelvpw.dat", true}}));
         });
       },
       nullptr, 1,
       [](const Scene& s) {
         return std::vector<std::string>{"export", "users", s.dir.path()};
       },
       [](const Scene& s, const ToolRun&) -> std::string {
         return std::filesystem::exists(s.dir.file("kelvpw.dat")) ? "" : "kelvpw.dat erased";
       },
       "\"kelvpw.dat\" was made by the change, but the journal's owner did not make it"},
      {"a journal giving a history file the size 2^64-1",
       [](Scene& s) {
         Bytes j = planted_journal({{"hist001.dat", false, ~std::uint64_t{0}}});
         kelv::testing::plant_range(j, 0, ~std::uint64_t{0} - 5, Bytes(5, 'x'));
         as_member(s, [&] { write_bytes(s.dir.file("kelv.jnl"), j); });
       },
       nullptr, 1,
       [](const Scene& s) {
         return std::vector<std::string>{"export", "users", s.dir.path()};
       },
       [](const Scene& s, const ToolRun& r) -> std::string {
         if (size_of(s.dir.file("hist001.dat")) != 41) return "hist001.dat changed";
         return r.code == 0 ? "played" : "";
       },
       "\"hist001.dat\" past the size it gives the file"},
      {"a journal of 200 000 file records",
       [](Scene& s) {
         std::vector<PlantedFile> files;
         for (int i = 0; i < 200000; ++i) files.emplace_back("x" + std::to_string(i));
         as_member(s, [&] { write_bytes(s.dir.file("kelv.jnl"), planted_journal(files)); });
       },
       nullptr, 1,
       [](const Scene& s) {
         return std::vector<std::string>{"export", "users", s.dir.path()};
       },
       [](const Scene&, const ToolRun& r) -> std::string { return r.code == 0 ? "played" : ""; },
       "it lists more than 1100 files"},
      {"a 3 GB sparse journal",
       [](Scene& s) {
         Bytes j = planted_journal({{"hist001.dat", false, 41}});
         constexpr std::uint64_t kClaimed = 3'000'000'000;
         kelv::testing::plant_range_head(j, 0, 0, kClaimed - 12);
         const std::uint64_t whole = j.size() + kClaimed - 12 + 4;
         as_member(s, [&] {
           write_bytes(s.dir.file("kelv.jnl"), j);
           if (::truncate(s.dir.file("kelv.jnl").c_str(), static_cast<off_t>(whole)) != 0) {
             std::_Exit(96);
           }
         });
       },
       nullptr, 1,
       [](const Scene& s) {
         return std::vector<std::string>{"export", "users", s.dir.path()};
       },
       [](const Scene&, const ToolRun& r) -> std::string { return r.code == 0 ? "played" : ""; },
       "\"hist001.dat\" past the size it gives the file"},
      second_name_of_roots_file(
          "a history file that is a second name of root's file, on the erase path", "hist002.dat",
          [](const Scene& s) {
            return std::vector<std::string>{"import", "users", csv(s, "user_id,deleted\n2,true\n"),
                                            s.dir.path()};
          },
          "hist002.dat"),
      second_name_of_roots_file(
          "summary --force onto a second name of root's file, on the rename path", "kelvmast.sum",
          [](const Scene& s) {
            return std::vector<std::string>{"summary", s.dir.file("kelvmast.sum"), s.dir.path(),
                                            "--force"};
          },
          "kelvmast.sum: rename failed"),
      {"the folder's lock held for ever", [](Scene&) {},
       [](Scene& s) {
         int ready[2];
         if (::pipe(ready) != 0) return pid_t{-1};
         const pid_t pid = ::fork();
         if (pid == 0) {
           become(s.member);
           const int fd = ::open(s.dir.path().c_str(), O_RDONLY | O_DIRECTORY);
           if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "r", 1) != 1) {
             std::_Exit(97);
           }
           for (;;) ::pause();
         }
         char c;
         return ::read(ready[0], &c, 1) == 1 ? pid : pid_t{-1};
       },
       1,
       [](const Scene& s) {
         return std::vector<std::string>{"--wait=0.2", "import", csv(s, "user_id,date,code\n"),
                                         s.dir.path()};
       },
       [](const Scene& s, const ToolRun& r) -> std::string {
         if (r.code != kExitBusy) return "it did not give up (" + std::to_string(r.code) + ")";
         const std::string holder = "(held by pid " + std::to_string(s.alongside) + " ";
         if (r.err.find(holder) == std::string::npos) return "the holder was not named";
         return {};
       },
       "gave up after waiting 0.2 s for another copy to finish its change"},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.what);
    Scene s(*member);
    make_scene(s);
    victim_before = stat_line(s.dir.file("kelvpw.dat"));
    a.plant(s);
    if (a.alongside) {
      s.alongside = a.alongside(s);
      ASSERT_GT(s.alongside, 0);
    }
    for (int run = 0; run < a.runs; ++run) {
      const ToolRun r = run_kelvtool_binary(a.command(s), "", -1, kMemory);
      const std::string won = a.won(s, r);
      EXPECT_EQ(won, "") << "run " << run << ": " << r.err;
      if (r.code != 0) {
        EXPECT_THAT(r.err, ::testing::ContainsRegex(a.said)) << "run " << run;
      }
      if (!won.empty()) break;
    }
    if (s.alongside > 0) {
      ::kill(s.alongside, SIGKILL);
      wait_exit(s.alongside);
    }
  }
}

}  // namespace
}  // namespace kelv::tools
