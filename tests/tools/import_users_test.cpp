// kelvtool import users, held against the maintenance screen's save and delete, and the
// checks of import --as-stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/users.h"
#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "tools/run_tool.h"

namespace kelv::tools {
namespace {

using data::MasterRecord;
using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using values::Real6;
using namespace kelv::tools::testing;

// Two snapshots are equal only if the same file names hold the same bytes. An input file left in
// the folder counts too, so the tests copy it to the other folder, empty it or erase it before
// they compare.
std::map<std::string, Bytes> snapshot(const TempFolder& dir) {
  return kelv::testing::folder_files(dir.path());
}

// A folder with user 1 (totals, a password and two history records) and user 2 deleted.
void make_folder(const TempFolder& dir) {
  // The tool and open_master_file work on a master file that is already there, so an empty one is
  // put down first and the two calls below fill records 1 and 2.
  write_bytes(dir.file("kelvmast.dat"), {});
  data::RecordFile master = data::open_master_file(dir.path());
  MasterRecord r = data::new_master_record(1);
  r.personal_password = values::LStr<9>::from("secret");
  r.name = values::LStr<20>::from("Ann Lee");
  r.address = values::LStr<25>::from("1 Oak St");
  r.sex = values::LStr<1>::from("f");
  r.weight = 120;
  r.age = 31;
  // The arrays count from 0 and the file columns from 1: points[2] is the column points_3. The
  // nonzero totals sit at index 2, which leaves the first element of each array 0.
  r.points[2] = Real6::from_double(12.5);
  r.fitness_level[2] = 2;
  r.totals(1).real_amount[2] = Real6::from_double(3.1);
  data::save_user(master, r, dir.path());
  // Written after save_user, so this filler is what stays in the file: three record lengths, the
  // header's place and two entries. The bytes are no real header or entries; they serve to show
  // whether the file was touched. Tests that import entries for user 1 set up a history file of
  // their own first.
  write_bytes(dir.file("hist001.dat"), Bytes(3 * kHistory, 0x11));
  // User 2 was never saved, yet this leaves record 2 in the master in its deleted form, with no
  // hist002.dat. The master then ends at 2, so the next free ID in a fresh folder is 3.
  data::delete_user(master, 2, dir.path());
}

// Writes the text into the data folder under the given name, whose extension decides between CSV
// and JSON unless the options hold --format. Options go before the folder on the command line. The
// program and file name are cut from the messages, so that tests compare from "line N" on; the
// summary line carries no file name and keeps its "kelvtool import users: " start.
Result import_users(const TempFolder& dir, const std::string& name, const std::string& text,
                    std::vector<std::string> options = {}) {
  write_bytes(dir.file(name), Bytes(text.begin(), text.end()));
  std::vector<std::string> args = {"import", "users", dir.file(name)};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(dir.path());
  Result r = run(args);
  r.err = without_prefix(r.err, "kelvtool import users: " + dir.file(name) + ": ");
  return r;
}

// Opens the master file anew on each call, so the record is the one on disk after the last run and
// not a copy held from before it.
MasterRecord user(const TempFolder& dir, int u) {
  data::RecordFile master = data::open_master_file(dir.path());
  return data::read_master(master, u);
}

TEST(KelvtoolImportUsers, ASpreadsheetOfMembersGoesInAsTheScreenSavesEachOne) {
  // Columns in the spreadsheet's own order, no user_id, a byte order mark, quoted commas,
  // code page 437 letters, an empty cell and a blank line.
  const std::string sheet =
      "\xEF\xBB\xBFname,sex,weight,age,address,city_state,zip\r\n"
      "J\xC3\xBCrgen M\xC3\xBCller,M,181,44,\"1 Oak St, Apt 2\",\"Springfield, IL\",62701\r\n"
      "\r\n"
      "Zo\xC3\xAB,f,,29,,Ume\xC3\xA5,\r\n";
  TempFolder imported;
  TempFolder reference;
  make_folder(imported);
  make_folder(reference);
  const Result r = import_users(imported, "members.csv", sheet);
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.err, "kelvtool import users: 2 added, 0 changed, 0 deleted\n");

  data::RecordFile master = data::open_master_file(reference.path());
  // Rows without a user_id take the IDs after the last record: the master ends at 2, so the two
  // members become 3 and 4. The deleted ID 2 is not given out again.
  MasterRecord a = data::new_master_record(3);
  // 0x81 is the u with diaeresis in code page 437, two bytes (C3 BC) in the UTF-8 sheet. A hex
  // escape in a C++ literal runs on while hex digits follow; here r and l end it, but a letter
  // from a to f would need the literal split.
  a.name = values::LStr<20>::from("J\x81rgen M\x81ller");
  a.address = values::LStr<25>::from("1 Oak St, Apt 2");
  a.city_state = values::LStr<25>::from("Springfield, IL");
  a.zip = values::LStr<25>::from("62701");
  a.sex = values::LStr<1>::from("M");
  a.weight = 181;
  a.age = 44;
  data::save_user(master, a, reference.path());
  MasterRecord b = data::new_master_record(4);
  // 0x89 and, below, 0x86 are the code page 437 forms of U+00EB and U+00E5. The address and weight
  // stay as new_master_record sets them, which is what the sheet's empty cells must come to.
  b.name = values::LStr<20>::from("Zo\x89");
  b.city_state = values::LStr<25>::from("Ume\x86");
  b.sex = values::LStr<1>::from("f");
  b.age = 29;
  data::save_user(master, b, reference.path());
  // The import left its CSV in the other folder; without the same file here the snapshots would
  // differ by one name.
  write_bytes(reference.file("members.csv"), read_bytes(imported.file("members.csv")));
  EXPECT_EQ(snapshot(imported), snapshot(reference));
}

// The file has no password column, so the stored "secret" must survive, and points_3 = 99 must not
// replace the stored 12.5. Both are covered by comparing the whole record.
TEST(KelvtoolImportUsers, AnExistingIdChangesOnlyThePersonalFieldsGiven) {
  TempFolder dir;
  make_folder(dir);
  const MasterRecord before = user(dir, 1);
  const Bytes history = read_bytes(dir.file("hist001.dat"));
  // Totals in the file are not taken without --as-stored.
  const Result r = import_users(dir, "u.csv",
                                "user_id,name,weight,points_3\r\n"
                                "1,Ann Lee-Smith,125,99\r\n");
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.err, "kelvtool import users: 0 added, 1 changed, 0 deleted\n");
  // The expected record is the old one with two fields changed, so a change to some further field
  // shows up as a difference in the encoded bytes below.
  MasterRecord want = before;
  want.name = values::LStr<20>::from("Ann Lee-Smith");
  want.weight = 125;
  std::uint8_t x[MasterRecord::kSize];
  std::uint8_t y[MasterRecord::kSize];
  data::encode(want, x);
  data::encode(user(dir, 1), y);
  EXPECT_EQ(Bytes(x, x + sizeof x), Bytes(y, y + sizeof y));
  // The filler in the history file must come through unchanged: changing a user neither recreates
  // nor rewrites that file.
  EXPECT_EQ(read_bytes(dir.file("hist001.dat")), history);

  // The password column is taken when there is one, an empty one too.
  ASSERT_EQ(import_users(dir, "p.csv", "user_id,personal_password\r\n1,\r\n").code, kExitOk);
  // An empty cell under a column that is present clears the field, while an absent column leaves
  // it alone: this second file has no name column, so the name from the first import stays.
  EXPECT_TRUE(user(dir, 1).personal_password.empty());
  EXPECT_EQ(user(dir, 1).name, "Ann Lee-Smith");
}

// Each row sees the state the earlier rows leave, not the one on disk. Cleo has no user_id and
// becomes 3, which makes user_id 3 valid in the next row and 4 the next free ID after that.
TEST(KelvtoolImportUsers, RowsBuildOnTheRowsBeforeThem) {
  TempFolder dir;
  make_folder(dir);
  // The deleted user 2 filled in again; 3 added, then changed, then deleted; 4 deleted as it
  // is added; 1 deleted.
  const Result r = import_users(dir, "u.json",
                                "[{\"user_id\":2,\"name\":\"Bea\",\"sex\":\"F\"},\n"
                                " {\"name\":\"Cleo\",\"sex\":\"f\",\"weight\":140},\n"
                                " {\"user_id\":3,\"age\":40},\n"
                                " {\"user_id\":3,\"deleted\":true},\n"
                                " {\"user_id\":4,\"deleted\":true},\n"
                                " {\"user_id\":1,\"deleted\":true}]\n");
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The counts are of rows by action, not of users by final state. Added: Cleo as 3. Changed: 2,
  // whose deleted record already existed, and 3. Deleted: 3, 4 and 1. User 3 is therefore counted
  // three times.
  EXPECT_EQ(r.err, "kelvtool import users: 1 added, 2 changed, 3 deleted\n");
  EXPECT_EQ(user(dir, 2).name, "Bea");
  // The folder started without hist002.dat, so filling in a deleted user must also give it a
  // history file.
  EXPECT_TRUE(data::file_exists(dir.file("hist002.dat")));
  // User 1 had a history file, which must be gone. Users 3 and 4 end as deleted records in the
  // master although they did not exist before the import; their IDs stay used up.
  for (int u : {1, 3, 4}) {
    EXPECT_TRUE(data::is_deleted_form(user(dir, u))) << u;
    EXPECT_FALSE(data::file_exists(dir.file(data::history_file_name(u)))) << u;
  }
}

TEST(KelvtoolImportUsers, EveryBadRowIsNamedAndNothingIsWritten) {
  TempFolder dir;
  make_folder(dir);
  const std::string text =
      "user_id,name,sex,weight,age,personal_password,deleted\r\n"
      ",Good Row,M,180,40,,\r\n"                // 2: adds user 3
      ",Sam,X,180,40,,\r\n"                     // 3
      ",Sam,M,1000,-1,,\r\n"                    // 4
      ",ABCDEFGHIJKLMNOPQRSTU,M,180,40,,\r\n"   // 5
      ",Euro \xE2\x82\xAC,M,180,40,,\r\n"       // 6
      "9,Far,M,180,40,,\r\n"                    // 7: the next free ID is 5 here
      ",Sam,,180,40,\xE2\x82\xAC,\r\n"          // 8
      "0,Bad \xFF,M,x,40,0123456789,maybe\r\n"  // 9
      "1,,m,,,,\r\n"                            // 10: fine, empty weight and age are 0
      "4,Ok,F,1,1,,\r\n"                        // 11: user 4, whom line 3 adds
      ",Long,M,180,40,ABCDEFGHIJKL,\r\n";       // 12: no message tells a password's length
  // Taken before the input is written, so it holds no in.csv; the comparison at the end of the
  // loop adds an empty one.
  const auto before = snapshot(dir);
  // The dry run must find the same faults with the same messages as the real import, and print no
  // list when a row is bad.
  for (bool dry_run : {false, true}) {
    const Result r =
        import_users(dir, "in.csv", text,
                     dry_run ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{});
    EXPECT_EQ(r.code, kExitData);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "line 3, column 3: sex must be M, F, m or f\n"
              "line 4, column 4: weight must be in the range 0 to 999\n"
              "line 4, column 5: age must be in the range 0 to 999\n"
              "line 5, column 2: name has 21 characters; the field holds 20\n"
              "line 6, column 2: name: character 6 (U+20AC) has no code page 437 form\n"
              "line 7, column 1: user_id 9 is beyond the next free ID 8\n"
              "line 8, column 3: sex must be M, F, m or f\n"
              "line 8, column 6: personal_password is refused: it takes up to 9 characters of "
              "code page 437\n"
              "line 9, column 1: no user 0: user IDs start at 1\n"
              "line 9, column 7: deleted must be true or false\n"
              "line 12, column 6: personal_password is refused: it takes up to 9 characters of "
              "code page 437\n"
              "kelvtool import users: 8 bad lines, nothing written\n");
    write_bytes(dir.file("in.csv"), {});
    // The lambda sits inside a macro argument, where a comma outside parentheses would split the
    // argument; keep such commas out of its body.
    EXPECT_EQ(snapshot(dir), [&] {
      auto b = before;
      b["in.csv"] = {};
      return b;
    }());
  }
}

TEST(KelvtoolImportUsers, EachKindOfFaultHasItsMessage) {
  struct Case {
    // The file name given to import_users; its extension selects the CSV or the JSON reader.
    const char* name;
    std::string text;
    // Looked for anywhere in the error output, so a case may leave out the end of a long message
    // or other messages printed beside it.
    const char* message;
  };
  // In CSV messages the column is the number of the field; in JSON it is the character position in
  // the line. A bad, unknown or repeated JSON member is placed at its value: the second "name"
  // begins at 14, but its value at 21. Syntax errors are placed where reading stopped: in 01 the
  // number ends after the 0 at 12, so the 1 at 13 is the fault, and an unfinished file is reported
  // one past its last character.
  const std::vector<Case> cases = {
      {"u.csv", "name,sex,adress\r\nA,M,x\r\n", "line 1, column 3: unknown column adress\n"},
      {"u.csv", "name\r\nAnn\r\n", "line 2: a new user needs a sex column (M, F, m or f)\n"},
      {"u.csv", "user_id,name\r\n2,Bea\r\n", "line 2: user 2 has no sex on file; give one\n"},
      {"u.csv", "name,sex\r\nA\xC3,M\r\n",
       "line 2, column 1: name: character 2 is not valid UTF-8\n"},
      {"u.csv", "name,sex\r\n\"A\r\nB\",M\r\n", "line 2, column 1: name: character 2 (U+000D)"},
      {"u.csv", "name,sex,weight\r\nA,M,1.5\r\n",
       "line 2, column 3: weight must be a whole number\n"},
      {"u.csv", "user_id,name,sex\r\n1000,A,M\r\n",
       "line 2, column 1: user_id 1000 is above 999, the highest there can be\n"},
      {"u.csv", "name,name\r\nA,B\r\n", "line 1, column 2: the column name is named twice\n"},
      {"u.csv", "name,sex\r\nA,M,x\r\n", "line 2: 3 columns where the header has 2\n"},
      {"u.json", "[{\"name\":\"Ann\",\n  \"sex\":\"W\"}]",
       "line 2, column 9: sex must be M, F, m or f\n"},
      {"u.json", "[{\"name\":\"\\u20ac\",\"sex\":\"M\"}]",
       "line 1, column 10: name: character 1 (U+20AC) has no code page 437 form\n"},
      {"u.json", "[{\"name\":7,\"sex\":\"M\",\"weight\":\"7\",\"deleted\":\"no\"}]",
       "line 1, column 10: name must be a text\n"
       "line 1, column 31: weight must be a whole number\n"},
      {"u.json", "[{\"name\":\"A\",\"sex\":\"M\",\"nickname\":\"x\"}]",
       "line 1, column 35: unknown field nickname\n"},
      {"u.json", "[{\"name\":\"A\",\"name\":\"B\"}]", "line 1, column 21: name is given twice\n"},
      {"u.json", "{\"name\":\"A\"}", "line 1, column 1: the file must hold one JSON array"},
      {"u.json", "[{\"name\":\"A\",}]", "line 1, column 14: expected a member name in quotes\n"},
      {"u.json", "[{\"name\":\"A\"},]", "line 1, column 15: each element of the array"},
      {"u.json", "[{\"name\":\"A\"}] x", "line 1, column 16: text after the end of the array\n"},
      {"u.json", "[{\"name\":\"\\ud800\"}]", "line 1, column 17: a lone UTF-16 surrogate\n"},
      {"u.json", "[{\"name\":\"A\n\"}]",
       "line 1, column 12: a control character inside a string\n"},
      {"u.json", "[{\"weight\":01}]", "line 1, column 13: expected , or } in an object\n"},
      {"u.json", "[{\"name\":\"A\"", "line 1, column 13: expected , or } in an object\n"},
  };
  TempFolder dir;
  make_folder(dir);
  // The cases share one folder, and the messages about user 2 depend on its starting state. With
  // --dry-run, a case that was accepted by mistake would not change the folder for those after it.
  for (const Case& c : cases) {
    const Result r = import_users(dir, c.name, c.text, {"--dry-run"});
    EXPECT_EQ(r.code, kExitData) << c.text;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.text;
  }
}

TEST(KelvtoolImportUsers, DryRunListsWhatWouldBeDone) {
  TempFolder dir;
  make_folder(dir);
  const auto before = snapshot(dir);
  const Result r = import_users(dir, "u.csv",
                                "user_id,name,sex,deleted\r\n"
                                ",\"Lee, Bo\",M,\r\n"
                                "1,Ann,f,false\r\n"
                                "2,,,true\r\n",
                                {"--dry-run"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The line column gives the line in the input, so it starts at 2, after the header. The new user
  // shows the ID it would get, a name with a comma is quoted again, and "false" under deleted
  // counts as no deletion. Deleting the already deleted user 2 is accepted, and its name is listed
  // as a single space.
  EXPECT_EQ(r.out,
            "line,user_id,action,name\r\n"
            "2,3,add,\"Lee, Bo\"\r\n"
            "3,1,change,Ann\r\n"
            "4,2,delete, \r\n");
  auto after = snapshot(dir);
  after.erase("u.csv");
  EXPECT_EQ(after, before);
}

// Name and sex are enough for a new user in the plain import, but here the stored numbers must be
// given as well. Missing ones are summed up in one message with a count and the first name, not
// listed one by one.
TEST(KelvtoolImportUsers, AsStoredNeedsEveryStoredNumber) {
  TempFolder dir;
  make_folder(dir);
  const Result missing =
      import_users(dir, "u.json", "[{\"name\":\"A\",\"sex\":\"M\"}]", {"--as-stored"});
  EXPECT_EQ(missing.code, kExitData);
  EXPECT_THAT(missing.err,
              HasSubstr("line 1: 841 stored numbers are missing for --as-stored, the first "
                        "fitness_level_1\n"));

  // A whole export of user 1 with one number out of its field's range and one too large.
  std::string user1 = run({"export", "users", "--user", "1", "--format", "json", dir.path()}).out;
  // Replaces the first match only. The patterns begin with the opening quote, so "points" does not
  // match inside "prev_points". ASSERT_NE returns from this lambda, not from the test: a pattern
  // that is not found is recorded as a failure and the test goes on with the text unchanged.
  const auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = user1.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    user1.replace(at, from.size(), to);
  };
  // 40000 does not fit the 16-bit field, while the 99 used for prev_fitness_level fits it and must
  // be caught by the 0 to 6 rule instead. The -1 further down tries the lower end of that rule.
  replace("\"fitness_level\":[0", "\"fitness_level\":[40000");
  replace("\"points\":[0", "\"points\":[1e39");
  // And what check would report as damage: a level outside 0..6, negative points or calories.
  replace("\"prev_fitness_level\":[0", "\"prev_fitness_level\":[99");
  replace("\"test_fit_level\":0", "\"test_fit_level\":-1");
  replace("\"calories\":[0", "\"calories\":[-5");
  replace("\"prev_points\":[0", "\"prev_points\":[-0.5");
  const Result bad = import_users(dir, "u.json", user1, {"--as-stored"});
  EXPECT_EQ(bad.code, kExitData);
  EXPECT_THAT(bad.err, HasSubstr("fitness_level_1 must be a whole number from -32768 to 32767"));
  EXPECT_THAT(bad.err, HasSubstr("points_1 must be a number the data files can hold"));
  EXPECT_THAT(bad.err, HasSubstr("prev_fitness_level_1 must be a fitness level from 0 to 6"));
  EXPECT_THAT(bad.err, HasSubstr("test_fit_level must be a fitness level from 0 to 6"));
  EXPECT_THAT(bad.err, HasSubstr("calories_1 must not be negative"));
  EXPECT_THAT(bad.err, HasSubstr("prev_points_1 must not be negative"));
}

TEST(KelvtoolImportEntriesAsStored, BadRowsAreNamedAndNothingIsAppended) {
  TempFolder dir;
  make_folder(dir);
  data::create_history_file(1, dir.path());
  const std::string header = "user_id,record,date,code,time,amount,elevation,points,calories\r\n";
  const std::string text = header +
                           "1,1,1991-01-05,4,30,0,0,5,300\r\n"
                           "2,1,1991-01-05,4,30,0,0,5,300\r\n"
                           "3,1,1991-01-05,4,30,0,0,5,300\r\n"
                           "1,1,1991-02-30,50,30,0,0,5,300\r\n"
                           "1,1,2078-01-01,4,1e39,x,,5,300\r\n"
                           "1,1,1991-01-06,4,-1,0,0,-5,-300\r\n"
                           "1,1,1991-01-04,4,30,0,0,5,300\r\n";
  write_bytes(dir.file("e.csv"), Bytes(text.begin(), text.end()));
  // Taken after e.csv is written, so the input is part of both snapshots and needs no special
  // handling.
  const auto before = snapshot(dir);
  const Result r = run({"import", dir.file("e.csv"), "--as-stored", dir.path()});
  EXPECT_EQ(r.code, kExitData);
  EXPECT_EQ(without_prefix(r.err, "kelvtool import: " + dir.file("e.csv") + ": "),
            "line 3, column 1: the history file hist002.dat cannot be opened\n"
            "line 4, column 1: no user 3: users are 1 to 2\n"
            "line 5, column 3: 1991-02-30 is not a calendar date\n"
            "line 5, column 4: code must be 1 to 49\n"
            "line 6, column 3: the year must be 1978 to 2077\n"
            "line 6, column 5: time must be a number the data files can hold\n"
            "line 6, column 6: amount must be a number the data files can hold\n"
            "line 6, column 7: elevation must be a number the data files can hold\n"
            "line 7, column 5: time must not be negative\n"
            "line 7, column 8: points must not be negative\n"
            "line 7, column 9: calories must not be negative\n"
            "line 8, column 3: the entries of user 1 must be in date order: this one is dated "
            "before an earlier one\n"
            "kelvtool import: 6 bad lines, nothing written\n");
  EXPECT_EQ(snapshot(dir), before);

  const std::string missing = "user_id,date,code,time,amount,elevation,points\r\n";
  write_bytes(dir.file("e.csv"), Bytes(missing.begin(), missing.end()));
  EXPECT_EQ(run({"import", dir.file("e.csv"), "--as-stored", dir.path()}).code, kExitOk);
  const std::string row = missing + "1,1991-01-05,4,30,0,0,5\r\n";
  write_bytes(dir.file("e.csv"), Bytes(row.begin(), row.end()));
  EXPECT_THAT(run({"import", dir.file("e.csv"), "--as-stored", dir.path()}).err,
              HasSubstr("line 2: calories is missing\n"));
}

TEST(KelvtoolImportEntriesAsStored, AppendsInTheFilesOrderWithTheGivenScores) {
  TempFolder dir;
  make_folder(dir);
  // The filler from make_folder is replaced by a new history file with just its header, so the
  // appended entries become records 1 and 2.
  data::erase_file(dir.file("hist001.dat"));
  data::create_history_file(1, dir.path());
  write_bytes(dir.file("hist003.dat"), {});
  {
    data::RecordFile master = data::open_master_file(dir.path());
    MasterRecord r = data::new_master_record(3);
    r.sex = values::LStr<1>::from("M");
    // write_master is given only the master file, so hist003.dat keeps the zero length set above.
    data::write_master(master, 3, r);  // a history file with no header at all
  }
  const Bytes master_before = read_bytes(dir.file("kelvmast.dat"));
  const std::string text =
      "[{\"user_id\":1,\"date\":\"1991-03-01\",\"code\":1,\"time\":30,\"amount\":3.5,"
      "\"elevation\":0,\"points\":1.25,\"calories\":2.5e2},\n"
      "{\"user_id\":3,\"date\":\"1990-01-01\",\"code\":4,\"time\":5,\"amount\":0,"
      "\"elevation\":0,\"points\":0,\"calories\":0},\n"
      "{\"user_id\":1,\"date\":\"1991-03-01\",\"code\":13,\"time\":9,\"amount\":0,"
      "\"elevation\":0,\"points\":0.5,\"calories\":7}]";
  write_bytes(dir.file("e.json"), Bytes(text.begin(), text.end()));
  const Result r = run({"import", dir.file("e.json"), "--as-stored", dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.err, "kelvtool import: appended 3 entries for 2 users\n");
  // Entries taken as stored bring their own scores, and the master's totals are not added to; they
  // have to come from an import of the users.
  EXPECT_EQ(read_bytes(dir.file("kelvmast.dat")), master_before);
  auto h1 = data::try_open_history(1, dir.path());
  // The header is record 0, so two entries make a count of 3. They are the first and third in the
  // JSON, with user 3's entry between them.
  ASSERT_EQ(h1->count(), 3);
  const data::HistoryRecord a = data::read_history(*h1, 1);
  const data::HistoryRecord b = data::read_history(*h1, 2);
  EXPECT_EQ(a.date, "910301");
  // The given numbers are kept, not scored again from code and time. 1.25, 250, 3.5 and 0.5 have
  // exact binary forms, so they survive the 6-byte real and can be compared with EXPECT_EQ.
  EXPECT_EQ(a.points.value(), 1.25);
  EXPECT_EQ(a.calories.value(), 250);
  EXPECT_EQ(a.amount.value(), 3.5);
  EXPECT_EQ(b.date, "910301");  // an equal date after, as the file gives it
  EXPECT_EQ(b.code, 13);
  EXPECT_EQ(b.points.value(), 0.5);
  auto h3 = data::try_open_history(3, dir.path());
  // The file began with no bytes, so the import must have written the header before the entry.
  ASSERT_EQ(h3->count(), 2);
  EXPECT_TRUE(data::is_history_header(data::read_history(*h3, 0)));
}

TEST(KelvtoolImportUsers, CommandLine) {
  TempFolder dir;
  make_folder(dir);
  // "[]" is valid in both readings with different results: as JSON an empty array, hence nothing
  // to do; as CSV a header with one unknown column named []. The .txt extension names neither
  // format.
  write_bytes(dir.file("u.txt"), Bytes{'[', ']'});
  EXPECT_THAT(run({"import", "users", "--help"}).out,
              HasSubstr("usage: kelvtool import users FILE"));
  EXPECT_THAT(run({"import", "x.json", "--as-stored", "--help"}).out,
              HasSubstr("usage: kelvtool import FILE --as-stored"));
  EXPECT_THAT(run({"import", "--help"}).out, HasSubstr("kelvtool import users FILE"));
  EXPECT_EQ(run({"import", "users"}).code, kExitUsage);
  EXPECT_EQ(run({"import", "users", dir.file("u.txt"), "--format", "xml", dir.path()}).code,
            kExitUsage);
  EXPECT_EQ(run({"import", dir.file("u.txt"), "--as-stored", "--format=xls"}).code, kExitUsage);
  // The extension says CSV, --format says otherwise.
  const Result json = run({"import", "users", dir.file("u.txt"), "--format", "json", dir.path()});
  EXPECT_EQ(json.code, kExitOk) << json.err;
  EXPECT_EQ(json.err, "kelvtool import users: 0 added, 0 changed, 0 deleted\n");
  EXPECT_THAT(run({"import", "users", dir.file("u.txt"), dir.path()}).err,
              HasSubstr("unknown column []"));
  EXPECT_THAT(run({"import", "users", dir.file("none.csv"), dir.path()}).err,
              HasSubstr("cannot read"));
  TempFolder empty;
  // Read as CSV, u.txt would also fail on its column, but the message must name the master file: a
  // folder without one is reported in any case.
  const Result no_master = run({"import", "users", dir.file("u.txt"), empty.path()});
  EXPECT_EQ(no_master.code, kExitData);
  EXPECT_THAT(no_master.err, HasSubstr("kelvmast.dat"));
  // With --format json the input itself is acceptable, so the failure can only come from the empty
  // folder.
  EXPECT_EQ(
      run({"import", dir.file("u.txt"), "--as-stored", "--format", "json", empty.path()}).code,
      kExitData);
}

}  // namespace
}  // namespace kelv::tools
