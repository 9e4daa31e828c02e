/*
 * Drives kelvtool's commands with given arguments and standard input, and checks the exit code,
 * what was written to either output, and the bytes left in the data folder. Most tests go through
 * run() with a fresh temporary folder; those of the last section start the built program from a
 * shell, where pipes, real exit statuses and a file-size limit come into play. A recurring rule is
 * that a refused or failed command leaves the folder as it was, so the tests compare whole files
 * or count directory entries as well as looking at the code. Exit codes separate data errors from
 * mistakes on the command line.
 */
#include "tools/kelvtool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/change_harness.h"
#include "support/kelvtool_binary.h"
#include "support/temp_folder.h"
#include "tools/run_tool.h"
#include "values/fatal.h"

namespace kelv::tools {
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace kelv::tools::testing;

// ---- init -------------------------------------------------------------------------------

TEST(KelvtoolInit, CreatesBothFilesAndCheckIsClean) {
  TempFolder dir;
  const Result init = run({"init", dir.path()}, "Top-Secr3\n");
  ASSERT_EQ(init.code, kExitOk) << init.err;
  // The password file is 48 bytes: byte 24 holds the length 9, bytes 25 to 33 the password, bytes
  // 46 and 47 a one-character string of the same length-first form, and the rest are zero.
  Bytes expected(48, 0);
  expected[24] = 9;
  const std::string pw = "Top-Secr3";
  std::copy(pw.begin(), pw.end(), expected.begin() + 25);
  expected[46] = 1;  // require_passwords "N"
  expected[47] = 'N';
  EXPECT_EQ(read_bytes(dir.file("kelvpw.dat")), expected);
  EXPECT_TRUE(read_bytes(dir.file("kelvmast.dat")).empty());
  struct stat st;
  ASSERT_EQ(::stat(dir.file("kelvpw.dat").c_str(), &st), 0);
  // The password stands in the file as typed, and the mode gives read and write to the owner and
  // nothing to group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_THAT(init.out + init.err, Not(HasSubstr(pw)));

  const Result check = run({"check", dir.path()});
  EXPECT_EQ(check.code, kExitOk) << check.out;
  EXPECT_EQ(check.out, "");
}

// Failed, killed or losing power at any file call, the folder holds neither file.
TEST(KelvtoolInit, IsOneChange) {
  TempFolder dir;
  const kelv::testing::AllOrNothing init{
      .change =
          [&] {
            values::set_error_stop_exit("kelvtool", kExitData);
            const int code = run({"init", dir.path()}, "pw\n").code;
            // A failed init has to become the exit status of the process, because fail_exit is
            // compared with a status; _Exit ends it there without running exit handlers.
            if (code != kExitOk) std::_Exit(code);
          },
      .dir = dir.path(),
      .fail_exit = kExitData};
  // Two is the number of files a completed init makes, kelvpw.dat and kelvmast.dat.
  EXPECT_EQ(init.expect({}).size(), 2u);
}

// Two levels of the path are missing, so a successful init has to make the parent as well. The
// refusals come first, so that the check for a missing folder is made before the good password
// creates it.
TEST(KelvtoolInit, CreatesAMissingFolderOnlyForAGoodPassword) {
  TempFolder dir;
  const std::string data_dir = dir.file("new/kelvdata");
  EXPECT_EQ(run({"init", data_dir}, "").code, kExitData);  // no password line at all
  EXPECT_EQ(run({"init", data_dir}, "much-too-long\n").code, kExitData);
  EXPECT_FALSE(std::filesystem::exists(data_dir));
  ASSERT_EQ(run({"init", data_dir}, "pw\n").code, kExitOk);
  EXPECT_EQ(read_bytes(data_dir + "/kelvpw.dat").size(), 48u);
}

// Either file alone is enough for a refusal. Its three bytes must survive, and the entry count of
// 1 shows that the other file was not made beside it.
TEST(KelvtoolInit, RefusesAFolderHoldingEitherFile) {
  for (const char* existing : {"kelvpw.dat", "kelvmast.dat"}) {
    SCOPED_TRACE(existing);
    TempFolder dir;
    write_bytes(dir.file(existing), {1, 2, 3});
    const Result r = run({"init", dir.path()}, "pw\n");
    EXPECT_EQ(r.code, kExitData);
    EXPECT_THAT(r.err, HasSubstr("already exists"));
    EXPECT_EQ(read_bytes(dir.file(existing)), (Bytes{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(KelvtoolInit, RejectsBadPasswordsAndCreatesNothing) {
  struct Case {
    const char* name;
    const char* input;
  };
  // Each row breaks one rule. Ten characters are one over the limit of nine, while the non-ASCII
  // word is five bytes and the one with a tab three, so those two are refused for their contents
  // and not their length.
  constexpr Case kCases[] = {
      {"no line at all", ""},
      {"ten characters", "0123456789\n"},
      {"not ASCII", "caf\xc3\xa9\n"},
      {"control character", "a\tb\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const Result r = run({"init", dir.path()}, c.input);
    EXPECT_EQ(r.code, kExitData);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// The carriage return of a CR LF line is not part of the password: "ab\r\n" stores length 2. An
// empty line is a valid password of length 0, unlike input with no line at all, which is refused.
TEST(KelvtoolInit, EmptyPasswordAndCarriageReturnLine) {
  TempFolder dir;
  ASSERT_EQ(run({"init", dir.path()}, "ab\r\n").code, kExitOk);
  EXPECT_EQ(read_bytes(dir.file("kelvpw.dat"))[24], 2);
  TempFolder empty;
  ASSERT_EQ(run({"init", empty.path()}, "\n").code, kExitOk);
  EXPECT_EQ(read_bytes(empty.file("kelvpw.dat"))[24], 0);
}

// ---- command line -------------------------------------------------------------------------

TEST(KelvtoolCommandLine, UsageErrorsExitTwo) {
  TempFolder dir;
  // The cases cover a missing or unknown command, unknown options, surplus or missing arguments,
  // an option without its value, and user IDs that are out of range or have trailing letters.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"init", "--force"},
      {"init", dir.path(), "extra"},
      {"export"},
      {"export", "people", dir.path()},
      {"export", "users", "--format", "xml", dir.path()},
      {"export", "users", "--format"},
      {"export", "entries", "--user", "0", dir.path()},
      {"export", "entries", "--user", "12x", dir.path()},
      {"check", dir.path(), "extra"},
  };
  for (const auto& args : cases) {
    std::string shown;
    // Joins the arguments so that a failure names its case.
    for (const auto& a : args) shown += a + " ";
    const Result r = run(args);
    EXPECT_EQ(r.code, kExitUsage) << shown;
    EXPECT_THAT(r.err, HasSubstr("usage:")) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
}

// 1000 and 0 lie just outside the range at either end. As nothing called "nowhere" is set up, a
// usage error instead of a data error shows that the option is checked first.
TEST(KelvtoolCommandLine, EveryUserOptionSaysTheRangeOfUserIds) {
  // The value is refused before the folder or the file is looked at.
  const struct {
    std::vector<std::string> args;
    std::string command;
  } cases[] = {
      {{"export", "entries", "--user", "1000", "nowhere"}, "export"},
      {{"chart", "--user", "1000", "nowhere"}, "chart"},
      {{"import", "activities", "--user", "0", "nowhere/ride.gpx"}, "import activities"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.code, kExitUsage) << c.command;
    EXPECT_THAT(r.err,
                HasSubstr("kelvtool " + c.command + ": --user takes a user ID from 1 to 999"))
        << c.command;
  }
}

// Requested help is a success and goes to standard output, whereas the usage text after a mistake
// goes to standard error.
TEST(KelvtoolCommandLine, HelpForEveryCommand) {
  for (const char* command : {"init", "export", "check", "pdf", "chart"}) {
    const Result r = run({command, "--help"});
    EXPECT_EQ(r.code, kExitOk) << command;
    EXPECT_THAT(r.out, HasSubstr(std::string("usage: kelvtool ") + command)) << command;
  }
  const Result top = run({"--help"});
  EXPECT_EQ(top.code, kExitOk);
  EXPECT_THAT(top.out, HasSubstr("export"));
}

// Three kinds of unusable folder: one that does not exist, a plain file in its place, and an
// existing folder without kelvmast.dat, where the message must name the missing file.
TEST(KelvtoolCommandLine, MissingFolderOrFilesAreDataErrors) {
  TempFolder dir;
  EXPECT_EQ(run({"check", dir.file("nowhere")}).code, kExitData);
  write_bytes(dir.file("plain"), {});
  EXPECT_EQ(run({"init", dir.file("plain")}, "pw\n").code, kExitData);
  const Result r = run({"export", "users", dir.path()});
  EXPECT_EQ(r.code, kExitData);
  EXPECT_THAT(r.err, HasSubstr("kelvmast.dat"));
}

// ---- the binary ---------------------------------------------------------------------------

int shell(const std::string& command) {
  // std::system returns a wait status, not an exit code. A shell that did not exit normally gives
  // -1, which none of the expected codes equals.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KelvtoolBinary, InitFromAPipeThenCheck) {
  TempFolder dir;
  const std::string tool = kelv::testing::kelvtool_shell_word();
  ASSERT_TRUE(std::filesystem::exists(kelv::testing::kKelvtoolBinary)) << tool;
  // The steps build on each other: the second init is refused with 1 because the first made the
  // files, and the last check fails with 1 only after kelvmast.dat has been overwritten.
  EXPECT_EQ(shell("echo secret | " + tool + " init " + dir.path() + " 2>/dev/null"), 0);
  EXPECT_EQ(shell(tool + " check " + dir.path() + " </dev/null >/dev/null 2>&1"), 0);
  EXPECT_EQ(shell("echo again | " + tool + " init " + dir.path() + " 2>/dev/null"), 1);
  EXPECT_EQ(shell(tool + " export users --format yaml " + dir.path() + " 2>/dev/null"), 2);
  write_bytes(dir.file("kelvmast.dat"), Bytes(100, 0));
  EXPECT_EQ(shell(tool + " check " + dir.path() + " >/dev/null 2>&1"), 1);
}

TEST(KelvtoolBinary, AFailingFileOperationIsADataErrorNamingTheFileAndImportsNothing) {
  TempFolder dir;
  const std::string tool = kelv::testing::kelvtool_shell_word();
  // Three users whose 390 entries of 1992 the rows of 1991 move: the journal holds all three
  // tails (about 48 KB), more than the limit of 32 blocks (16 KB of 512 bytes under dash, 32 KB
  // of 1024 under bash), which every data file stays below.
  constexpr int kUsersHere = 3;
  Bytes master(kUsersHere * kMaster, 0);
  std::vector<Bytes> records = {history_record(1, "", 0, kZero, kZero)};
  // resize keeps the first record and appends 390 copies of the entry, 391 records in all.
  records.resize(391, history_record(0, "920101", 4, kZero, kZero));
  const Bytes history = join(records);
  std::string csv = "user_id,date,code,time,amount,elevation\n";
  for (int u = 1; u <= kUsersHere; ++u) {
    // Each user's master record begins with the user's number: user 1 at offset 0, user 2 at
    // kMaster, user 3 at twice kMaster.
    put_i16(master, (u - 1) * kMaster, u);
    write_bytes(dir.file("hist00" + std::to_string(u) + ".dat"), history);
    // A row of January 1991 sorts before every entry of 1992, so one row for each user is enough
    // to move all 390.
    csv += std::to_string(u) + ",1991-01-05,4,30,,\n";
  }
  write_bytes(dir.file("kelvmast.dat"), master);
  write_bytes(dir.file("in.csv"), Bytes(csv.begin(), csv.end()));
  // A file-size limit below what the journal needs: the write fails (no SIGXFSZ death), the
  // change is undone and reported, and nothing is left behind.
  const std::string err = dir.file("err.txt");
  // The limit is set in the shell that std::system starts and is inherited by the tool; the test
  // process keeps its own, and its input files are written already.
  EXPECT_EQ(shell("ulimit -f 32; " + tool + " import " + dir.file("in.csv") + " " + dir.path() +
                  " 2>" + err),
            1);
  const Bytes said = read_bytes(err);
  // MatchesRegex has to match the whole text, so the pattern covers both lines and leaves the path
  // and the end of the first line open.
  EXPECT_THAT(std::string(said.begin(), said.end()),
              ::testing::MatchesRegex("kelvtool: .*kelv.jnl: write failed: File too large .*\n"
                                      "kelvtool: the change was not made; .* is as it was\n"));
  EXPECT_EQ(read_bytes(dir.file("kelvmast.dat")), master);
  for (int u = 1; u <= kUsersHere; ++u) {
    EXPECT_EQ(read_bytes(dir.file("hist00" + std::to_string(u) + ".dat")), history) << u;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("kelv.jnl")));
}

}  // namespace
}  // namespace kelv::tools
