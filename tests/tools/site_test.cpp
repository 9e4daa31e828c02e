// kelvtool site and kelvtool stats on a small folder made by kelvtool itself. The pages' looks
// and numbers are held in a browser by tests/tools/browser; here: where the site is written,
// what it refuses, and the terminal form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "tools/run_tool.h"

namespace kelv::tools {
namespace {

namespace fs = std::filesystem;
using kelv::testing::file_text;
using kelv::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace kelv::tools::testing;

// User 1's entries: runs of days 2-4 and 10-11 March 2026, running days of 4, 4, 2 + 2 and 5
// miles.
class Site : public ::testing::Test {
 protected:
  // Builds the data folder through the tool's own commands. The rows of users.csv become users 1
  // and 2 in that order, and entries.csv refers to them by those IDs. Doubled quotes in the CSV
  // stand for one, so the second name is <b>&"'x</b>, with each character that HTML needs escaped.
  void SetUp() override {
    ASSERT_EQ(run({"init", data}, "secret\n").code, kExitOk);
    write(root.file("users.csv"),
          "name,sex,weight,age,address\nAnna Berg,F,130,34,1 Hidden Lane\n"
          "\"<b>&\"\"'x</b>\",M,180,41,2 Hidden Lane\n");
    const Result users = run({"import", "users", root.file("users.csv"), data});
    ASSERT_EQ(users.code, kExitOk) << users.err;
    // The two entries of 4 March make one day with two runs. User 2's entry leaves amount and
    // elevation empty.
    write(root.file("entries.csv"),
          "user_id,date,code,time,amount,elevation\n"
          "1,2026-03-02,1,30,4,\n1,2026-03-03,1,40,4,\n1,2026-03-04,1,20,2,\n"
          "1,2026-03-04,1,10,2,\n1,2026-03-10,1,50,5,\n1,2026-03-11,2,45,10,\n"
          "2,2026-03-09,32,45,,\n");
    ASSERT_EQ(run({"import", root.file("entries.csv"), data}).code, kExitOk);
  }
  static void write(const std::string& path, const std::string& text) {
    kelv::testing::write_bytes(path, {text.begin(), text.end()});
  }
  // Runs the site command with a fixed date, the day of the last entry, so that the result does
  // not depend on the day the test runs. Extra options go before the target folder, which comes
  // last.
  Result site(const std::string& target, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"site", "--data", data, "--date", "2026-03-11"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(target);
    return run(args);
  }

  // Must stay declared before data and out, whose initialisers call it. The out folder is only a
  // path at this point; a test that needs it to exist creates it.
  TempFolder root;
  std::string data = root.file("club");
  std::string out = root.file("www");
};

TEST_F(Site, WritesTheBoardAndAPagePerMemberEscaped) {
  const Result r = site(out);
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_FALSE(fs::exists(out + ".partial"));
  EXPECT_TRUE(fs::exists(out + "/style.css"));
  const std::string board = file_text(out + "/index.html");
  EXPECT_THAT(board, HasSubstr("&lt;b&gt;&amp;&quot;&#39;x&lt;/b&gt;"));
  // This holds for the whole page, so the board's own markup cannot use a plain <b> element
  // either.
  EXPECT_THAT(board, Not(HasSubstr("<b>")));
  // The link is relative, and the ID is padded to three digits: user 1 is at member/001.html.
  EXPECT_THAT(board, HasSubstr("<a href=\"member/001.html\">Anna Berg</a>"));
  EXPECT_THAT(board, HasSubstr("Content-Security-Policy"));
  const std::string page = file_text(out + "/member/002.html");
  EXPECT_THAT(page, HasSubstr("<h1>&lt;b&gt;&amp;&quot;&#39;x&lt;/b&gt;</h1>"));
  // The address was imported with the user but must not be published.
  EXPECT_THAT(page, Not(HasSubstr("Hidden Lane")));
  EXPECT_THAT(page, Not(HasSubstr("<script")));
}

TEST_F(Site, IdsInPlaceOfNames) {
  ASSERT_EQ(site(out, {"--ids"}).code, kExitOk);
  const std::string board = file_text(out + "/index.html");
  EXPECT_THAT(board, HasSubstr(">Member 001</a>"));
  EXPECT_THAT(board, Not(HasSubstr("Anna")));
  // The member's own page is checked as well, since a name left there would defeat the option.
  EXPECT_THAT(file_text(out + "/member/001.html"), Not(HasSubstr("Anna")));
}

// The same target is tried twice: the refusal must leave the old file in place, and the forced run
// must remove it, which shows that the new site replaces the folder and is not merged into it.
TEST_F(Site, ReplacesAnExistingSiteOnlyWithForce) {
  fs::create_directories(out);
  write(out + "/old.html", "old");
  const Result refused = site(out);
  EXPECT_EQ(refused.code, kExitData);
  EXPECT_THAT(refused.err, HasSubstr("--force replaces it"));
  EXPECT_TRUE(fs::exists(out + "/old.html"));

  const Result forced = site(out, {"--force"});
  ASSERT_EQ(forced.code, kExitOk) << forced.err;
  EXPECT_FALSE(fs::exists(out + "/old.html"));  // replaced whole
  EXPECT_TRUE(fs::exists(out + "/index.html"));
  EXPECT_FALSE(fs::exists(out + ".partial"));
}

// Both targets are tried with --force, which must not override this refusal. Replacing root would
// take the data folder inside it along, so a parent is refused like the data folder itself. The
// different messages show which rule applied.
TEST_F(Site, NeverReplacesADataFolder) {
  struct Case {
    std::string out;
    std::string message;
  };
  const Case cases[] = {
      {data, "holds data files"},
      {root.path(), "lies in"},  // the data folder is inside it
  };
  for (const Case& c : cases) {
    const Result r = site(c.out, {"--force"});
    EXPECT_EQ(r.code, kExitData) << c.out;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  // Checked after both attempts: the master file and user 1's history must still be there.
  EXPECT_TRUE(fs::exists(data + "/kelvmast.dat"));
  EXPECT_TRUE(fs::exists(data + "/hist001.dat"));
}

TEST_F(Site, RefusesABadCommandLine) {
  // The two options contradict each other; the next command lacks the target folder.
  EXPECT_EQ(site(out, {"--names", "--ids"}).code, kExitUsage);
  EXPECT_EQ(run({"site", "--data", data}).code, kExitUsage);
  // In turn: a 29 February in a common year, a thirteenth month, a two-digit year, a well-formed
  // date outside the accepted years, and a month without its leading zero.
  for (const char* date : {"2026-02-29", "2026-13-01", "26-03-11", "2078-01-01", "2026-3-11"}) {
    const Result r = run({"site", "--data", data, "--date", date, out});
    EXPECT_EQ(r.code, kExitUsage) << date;
    EXPECT_THAT(r.err, HasSubstr("--date takes")) << date;
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Site, StatsForTheTerminal) {
  const Result r = run({"stats", "--user", "1", "--date", "2026-03-11", data});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Anna Berg (ID 1), as of 2026-03-11\n"));
  // The current streak is 10 and 11 March, up to the date given; the longest is 2 to 4 March.
  // Those two runs fall in neighbouring weeks, hence 2 weeks in both rows.
  EXPECT_THAT(r.out, HasSubstr("Streaks            days  weeks\n"
                               "  current             2      2\n"
                               "  longest             3      2\n"));
  // Five entries but four running days, as the runs of 4 March share a day. Both records come from
  // 10 March; the 10 miles of 11 March are cycling and do not count here.
  EXPECT_THAT(r.out, HasSubstr("  walking/jogging/running (5 entries)\n"
                               "    longest distance  5.00 miles      2026-03-10\n"
                               "    longest time      50.0 mins       2026-03-10\n"));
  EXPECT_THAT(r.out, HasSubstr("  running  4\n  cycling  1\n"));
  EXPECT_THAT(r.out, HasSubstr("  BICYCLING"));
  // 400 less the 10 miles of the single cycling entry; the 17 miles run are not included.
  EXPECT_THAT(r.out, HasSubstr("You need 390 more miles to achieve the 400 mile minimum"));

  // No user 3 exists, which is an error in the data asked for, while leaving out --user is a usage
  // error.
  EXPECT_EQ(run({"stats", "--user", "3", "--date", "2026-03-11", data}).code, kExitData);
  EXPECT_EQ(run({"stats", "--date", "2026-03-11", data}).code, kExitUsage);
}

}  // namespace
}  // namespace kelv::tools
