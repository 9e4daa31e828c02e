// Nothing logged twice by mistake, and an import taken back by the same rows: import's refusal
// of rows already logged, import users' of a member already there, and delete.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "tools/logged_rows.h"
#include "tools/run_tool.h"

namespace kelv::tools {
namespace {

using kelv::testing::file_text;
using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace kelv::tools::testing;

constexpr const char* kHeader = "user_id,date,code,time,amount,elevation\n";

// Ann and Bob, Ann with entries of February and March already.
void make_club(const TempFolder& dir) {
  // The ASSERT macros return from this function only, so they need it to be void, and a test
  // calling it carries on after a failure. Users are numbered in the order of their rows, Ann 1
  // and Bob 2, and the rows below refer to them by those numbers. The folder ends up with two
  // entries, both Ann's.
  ASSERT_EQ(run({"init", dir.path()}, "secret\n").code, kExitOk);
  write_bytes(dir.file("members.csv"), Bytes{});
  const std::string members = "name,sex,weight\nAnn,F,130\nBob,M,180\n";
  ASSERT_EQ(run({"import", "users", "-", dir.path()}, members).code, kExitOk);
  const std::string earlier = std::string(kHeader) +
                              "1,2026-02-03,1,31.5,2.6,\n"
                              "1,2026-03-04,28,20,3.5,4\n";
  ASSERT_EQ(run({"import", "-", dir.path()}, earlier).code, kExitOk);
}

// A snapshot of the data files by name. Two snapshots are equal only if the same files exist with
// the same bytes, so a file added or removed shows up too. The .dat filter keeps out the CSV files
// that the tests write into the same folder.
std::map<std::string, Bytes> files(const TempFolder& dir) {
  std::map<std::string, Bytes> out;
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
    if (f.path().extension() == ".dat") out[f.path().filename().string()] = read_bytes(f.path());
  }
  return out;
}

// Counts the lines of the export and takes off its header line. An export that prints nothing
// gives -1, which cannot be mistaken for an empty log.
long entries(const TempFolder& dir) {
  const Result r = run({"export", "entries", dir.path()});
  long lines = 0;
  for (const char c : r.out) lines += c == '\n';
  return lines - 1;
}

// Two equal runs in a day (lines 2 and 3), a golf round of Bob's and a run in a new month.
const std::string kRows = std::string(kHeader) +
                          "1,2026-04-01,1,30,2.1,\n"
                          "1,2026-04-01,1,30,2.1,\n"
                          "2,2026-04-02,13,18,,\n"
                          "1,2026-05-06,2,60.25,18.7,\n";

// Each case imports kRows into a new club and then a second file, first as a dry run and then for
// real. Equal rows are matched by number, not just by presence: a file may hold as many as are
// logged before one counts as new.
TEST(LoggedAgain, RowsEqualToLoggedEntries) {
  struct Case {
    const char* name;
    std::string second;  // after kRows was imported
    std::vector<std::string> flags;
    int code;
    long added;  // by the second import
    std::vector<std::string> said;
    std::vector<std::string> not_said;
  };
  const std::string some_logged = std::string(kHeader) +
                                  "2,2026-04-09,4,45,,\n"      // new
                                  "1,2026-04-01,1,30,2.1,\n"   // logged
                                  "2,2026-04-02,13,18,,\n"     // logged
                                  "1,2026-04-01,1,30,2.2,\n";  // another amount: new
  // Ann's run of April 1 is logged twice; three in the file need a third entry.
  const std::string three_equal = std::string(kHeader) +
                                  "1,2026-04-01,1,30,2.1,\n"
                                  "1,2026-04-01,1,30,2.1,\n"
                                  "1,2026-04-01,1,30,2.1,\n";
  const Case cases[] = {
      {"the same file twice",
       kRows,
       {},
       kExitData,
       0,
       {"in.csv: line 2: user 1, 2026-04-01, code 1 (walking/jogging/running), time 30, amount "
        "2.1, elevation 0 is logged already\n",
        "line 3: ", "line 4: user 2, 2026-04-02, code 13 (golf)",
        "line 5: ", "4 rows are logged already, nothing written"},
       {}},
      {"some rows logged",
       some_logged,
       {},
       kExitData,
       0,
       {"line 3: ", "line 4: ", "2 rows are logged already"},
       {"line 2: ", "line 5: "}},
      {"--skip-logged",
       some_logged,
       {"--skip-logged"},
       kExitOk,
       2,
       {"imported 2 entries for 2 users; 2 rows logged already left out\n"},
       {}},
      {"--again", kRows, {"--again"}, kExitOk, 4, {"imported 4 entries for 2 users\n"}, {}},
      {"one equal row more than logged",
       three_equal,
       {},
       kExitData,
       0,
       {"line 4: ", "2 rows are logged already"},
       {"line 2: "}},
      {"the row more is let in",
       three_equal,
       {"--skip-logged"},
       kExitOk,
       1,
       {"imported 1 entry for 1 user; 2 rows logged already left out\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    make_club(dir);
    write_bytes(dir.file("in.csv"), Bytes(kRows.begin(), kRows.end()));
    const Result first = run({"import", dir.file("in.csv"), dir.path()});
    // Equal rows within one file are two workouts, both logged.
    ASSERT_EQ(first.code, kExitOk) << first.err;
    // Two entries from make_club and four from kRows.
    ASSERT_EQ(entries(dir), 6);
    const auto before = files(dir);
    // The second file reuses the name of the first, so the refusal has to come from the rows and
    // not from the file name.
    write_bytes(dir.file("in.csv"), Bytes(c.second.begin(), c.second.end()));
    std::vector<std::string> args = {"import", dir.file("in.csv")};
    // The flags go between the file and the folder, which stays last.
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(dir.path());
    // The dry run says the same and lists what the import would log.
    std::vector<std::string> dry = args;
    // Position 0 is the command itself, so the option goes in right behind it.
    dry.insert(dry.begin() + 1, "--dry-run");
    // The trial runs before the real import. Had it logged anything, the entry count after the
    // real run would be too high.
    const Result trial = run(dry);
    EXPECT_EQ(trial.code, c.code) << trial.err;
    if (c.code == kExitOk) {
      long lines = 0;
      for (const char ch : trial.out) lines += ch == '\n';
      // The listing has one header line, then one line for each entry that would be logged.
      EXPECT_EQ(lines - 1, c.added) << trial.out;
    }
    const Result r = run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    for (const std::string& s : c.said) EXPECT_THAT(r.err, HasSubstr(s));
    for (const std::string& s : c.not_said) EXPECT_THAT(r.err, Not(HasSubstr(s)));
    EXPECT_EQ(entries(dir), 6 + c.added);
    if (c.code != kExitOk) {
      // A refusal covers the whole file: the new rows in it are not written either.
      EXPECT_EQ(files(dir), before);
    }
  }
}

// Entries restored into a folder that has them already would stand twice. (A restore that
// starts before a user's last entry is refused for its date order already.)
TEST(LoggedAgain, RestoringEntriesTwiceIsRefused) {
  TempFolder dir;
  make_club(dir);
  // Both entries are of one day and Bob has none before it. The export therefore starts on the
  // date of his last entry, gets past the date order check and reaches the one for logged rows.
  const std::string bob = std::string(kHeader) + "2,2026-04-02,13,18,,\n2,2026-04-02,4,30,,\n";
  ASSERT_EQ(run({"import", "-", dir.path()}, bob).code, kExitOk);
  const Result exported = run({"export", "entries", "--user", "2", dir.path()});
  write_bytes(dir.file("entries.csv"), Bytes(exported.out.begin(), exported.out.end()));
  const auto before = files(dir);
  const Result again = run({"import", dir.file("entries.csv"), "--as-stored", dir.path()});
  EXPECT_EQ(again.code, kExitData);
  EXPECT_THAT(again.err, HasSubstr("entries.csv: line 2: user 2, 2026-04-02, code 13 (golf), "
                                   "time 18, amount 0, elevation 0 is logged already\n"));
  EXPECT_THAT(again.err, HasSubstr("2 rows are logged already, nothing written"));
  EXPECT_EQ(files(dir), before);
  // With every row left out the import still succeeds, and must not change a byte.
  const Result skipped =
      run({"import", dir.file("entries.csv"), "--as-stored", "--skip-logged", dir.path()});
  EXPECT_EQ(skipped.code, kExitOk) << skipped.err;
  EXPECT_EQ(files(dir), before);
  const Result twice =
      run({"import", dir.file("entries.csv"), "--as-stored", "--again", dir.path()});
  EXPECT_EQ(twice.code, kExitOk) << twice.err;
  // make_club's two entries, Bob's two and the second copy of those that --again let in.
  EXPECT_EQ(entries(dir), 6);
}

TEST(LoggedAgain, ANewMemberNamedAsOneAlreadyThere) {
  TempFolder dir;
  make_club(dir);
  const auto before = files(dir);
  // Two new Carls in one file are not refused; Ann is there already.
  const std::string members = "name,sex\nCarl,M\nAnn,F\nCarl,M\nann,F\n";
  const Result refused = run({"import", "users", "-", dir.path()}, members);
  EXPECT_EQ(refused.code, kExitData);
  EXPECT_EQ(refused.err,
            "kelvtool import users: standard input: line 3: a new user named Ann, the name of "
            "user 1\n"
            "kelvtool import users: 1 new user has the name of a user already there, nothing "
            "written (--allow-same-name adds them anyway)\n");
  EXPECT_EQ(files(dir), before);
  // A change of an existing member is no new member.
  EXPECT_EQ(run({"import", "users", "-", dir.path()}, "user_id,name\n1,Bob\n").code, kExitOk);
  const Result allowed = run({"import", "users", "-", "--allow-same-name", dir.path()}, members);
  EXPECT_EQ(allowed.code, kExitOk) << allowed.err;
  EXPECT_EQ(allowed.err, "kelvtool import users: 4 added, 0 changed, 0 deleted\n");
}

// Import followed by delete of the same rows has to restore the files byte for byte, with totals
// as well as entries. The two added rows put a second date into Ann's April and a second round on
// Bob's day, so entries that share a month or a day are taken out together.
TEST(Delete, TheFileAnImportTookGivesEveryByteBack) {
  TempFolder dir;
  make_club(dir);
  const auto before = files(dir);
  // Months with nothing before: the emptied months come back exactly, their miles too.
  const std::string rows = kRows + "1,2026-04-20,1,25,3.3,\n" + "2,2026-04-02,13,9,,\n";
  write_bytes(dir.file("in.csv"), Bytes(rows.begin(), rows.end()));
  ASSERT_EQ(run({"import", dir.file("in.csv"), dir.path()}).code, kExitOk);
  // Without this, an import that changed nothing would make the final comparison pass for no
  // reason.
  ASSERT_NE(files(dir), before);

  const auto imported = files(dir);
  const Result dry = run({"delete", "--dry-run", dir.file("in.csv"), dir.path()});
  EXPECT_EQ(dry.code, kExitOk) << dry.err;
  EXPECT_THAT(dry.out, HasSubstr("line,user_id,date,code,time,amount,elevation,points,calories\r\n"
                                 "2,1,2026-04-01,1,30,2.1,0,"));
  EXPECT_EQ(files(dir), imported);

  // The same rows now come from standard input instead of the file. Six entries are the four of
  // kRows and the two added.
  const Result r = run({"delete", "-", dir.path()}, rows);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.err, "kelvtool delete: deleted 6 entries of 2 users\n");
  EXPECT_EQ(files(dir), before);
}

// All the cases share one folder, which works because each must be refused and leave the files
// equal to the snapshot taken before the first.
TEST(Delete, AllRowsOrNone) {
  TempFolder dir;
  make_club(dir);
  write_bytes(dir.file("in.csv"), Bytes(kRows.begin(), kRows.end()));
  ASSERT_EQ(run({"import", dir.file("in.csv"), dir.path()}).code, kExitOk);
  const auto before = files(dir);
  struct Case {
    const char* name;
    std::string rows;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"a row of no entry",
       kRows + "2,2026-04-02,13,17,,\n",
       {"line 6: user 2, 2026-04-02, code 13 (golf), time 17, amount 0, elevation 0 matches no "
        "logged entry\n",
        "1 bad line, nothing written\n"}},
      {"more equal rows than entries",
       kRows + "1,2026-04-01,1,30,2.1,\n",
       {"line 2: user 1, 2026-04-01", "matches no logged entry", "1 bad line"}},
      {"a bad row",
       std::string(kHeader) + "1,2026-04-01,1,30,2.1,\n3,2026-04-01,1,30,,\n",
       {"line 3, column 1: no user 3"}},
      {"not the import's header", "user,date\n1,2026-04-01\n", {"line 1: the first line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run({"delete", "-", dir.path()}, c.rows);
    EXPECT_EQ(r.code, kExitData);
    for (const std::string& s : c.said) EXPECT_THAT(r.err, HasSubstr(s));
    EXPECT_EQ(files(dir), before);
  }
  EXPECT_EQ(run({"delete"}).code, kExitUsage);
  EXPECT_THAT(run({"delete", "--help"}).out, HasSubstr("usage: kelvtool delete FILE.csv"));
}

// Against 2027 the years 27 and 26 pass without a note, while 25 and 28 get one, so a coming year
// is noted like an old one. Against 2000, 99 has to count as last year: the two-digit years cannot
// simply be subtracted.
TEST(OtherYearNote, OnlyForYearsOtherThanThisAndLast) {
  struct Case {
    const char* yymmdd;
    int today;
    bool noted;
  };
  for (const Case& c :
       {Case{"270102", 2027, false}, Case{"261231", 2027, false}, Case{"250615", 2027, true},
        Case{"280101", 2027, true}, Case{"991231", 2000, false}, Case{"000101", 2000, false},
        Case{"780101", 2077, true}}) {
    SCOPED_TRACE(c.yymmdd);
    data::HistoryRecord e;
    e.date = values::LStr<6>::from(c.yymmdd);
    e.code = 1;
    // An empty string is how other_year_note says there is nothing to note.
    EXPECT_EQ(!other_year_note(e, c.today).empty(), c.noted);
  }
  data::HistoryRecord e;
  e.date = values::LStr<6>::from("250615");
  EXPECT_EQ(other_year_note(e, 2027),
            "2025-06-15 is of neither this year nor last year: it adds to June of the current "
            "year's totals");
}

}  // namespace
}  // namespace kelv::tools
