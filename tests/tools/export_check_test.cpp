// Data files written byte by byte at the table offsets, as another program would write them,
// never through the record codecs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "formats/text_out.h"
#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "tools/run_tool.h"

namespace kelv::tools {

using formats::csv_field;
using formats::json_string;
using formats::stored_text;
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace kelv::tools::testing;

// Two users: Müller with a damaged city_state length byte, and a deleted record.
class ForeignFiles : public ::testing::Test {
 protected:
  // Sets the fields by their offsets in zero-filled buffers, so what is not set reads as 0 or as
  // empty text. The values sit at chosen months to show a field read from a shifted offset.
  void SetUp() override {
    Bytes master(2 * kMaster, 0);
    Bytes& m = master;
    put_i16(m, 0, 1);
    // A text is a length byte followed by its characters: 1 + 9 bytes from offset 2 end at 12,
    // where the name begins. The exports must not show this value.
    put_text(m, 2, 9, "topsecret");
    put_text(m, 12, 6, "M\x81ller");
    put_text(m, 33, 8, "1 \"Oak\",");
    // The 25 letters fill offsets 60 to 84. A reader that believed the length of 60 would run on
    // into the zip and the fields behind it.
    put_text(m, 59, 60, "ABCDEFGHIJKLMNOPQRSTUVWXY");  // length byte above its 25
    put_text(m, 85, 5, "12345");                       // zip follows the full city_state
    put_text(m, 111, 1, "F");
    put_i16(m, 113, 142);
    put_i16(m, 115, 37);
    // Monthly integers take two bytes, so May, index 4, lies at 117 + 8; twelve of them end at
    // 141, where the points start.
    put_i16(m, 117 + 2 * 4, 3);        // May fitness level
    // Monthly reals take six bytes: May lies at 141 + 24, and the twelve end at 213, where the
    // calories start.
    put_real(m, 141 + 6 * 4, kTen);    // May points
    put_real(m, 213 + 6 * 11, kHalf);  // December calories
    put_real(m, 309, kOne);            // January prev_points
    put_i16(m, 381 + 2 * 4, 90);       // code 1 May minutes
    put_real(m, 405 + 6 * 4, kTen);    // code 1 May miles
    put_i16(m, 861 + 2 * 2, 18);       // code 13 March holes
    // Code 48 has a 16-bit amount where code 1 has reals; the negative value shows that it is read
    // as signed.
    put_i16(m, 1989 + 2 * 11, -5);     // code 48 December amount
    put_i16(m, 2013 + 2 * 11, 77);     // code 49 December minutes
    // The last field of the record: 2037 plus two bytes gives the 2039 of one master record.
    put_i16(m, 2037, 4);               // test_fit_level
    const std::size_t d = kMaster;     // user 2, the deleted blank form
    put_i16(m, d, 2);
    // Each text of the deleted user is a single blank, length 1, not an empty text; the CSV shows
    // these blanks as they are.
    for (std::size_t at : {2, 12, 33, 59, 85, 111}) put_text(m, d + at, 1, " ");
    write_bytes(dir.file("kelvmast.dat"), master);

    // The arguments after the date are the code, the time and the points, as the exports below
    // show. The entries are out of date order on purpose of nothing in the export: they come out
    // in file order, 2000 before 1999.
    write_bytes(dir.file("hist001.dat"), join({history_record(1, "", 0, kZero, kZero),
                                               history_record(0, "000229", 13, kHalf, kTen),
                                               history_record(0, "991231", 1, kTen, kOne)}));
    // Two password records of 24 bytes; the texts set here lie in the second one.
    Bytes pw(48, 0);
    put_text(pw, 24, 2, "sp");
    put_text(pw, 46, 1, "N");
    write_bytes(dir.file("kelvpw.dat"), pw);
  }
  TempFolder dir;
};

// Checks the start and the end of user 1's row, which pins the column order from both sides.
TEST_F(ForeignFiles, UsersCsv) {
  const Result r = run({"export", "users", dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // Neither the stored password nor a column named for it may reach the export.
  EXPECT_THAT(r.out, Not(HasSubstr("topsecret")));
  EXPECT_THAT(r.out, Not(HasSubstr("personal_password")));
  std::istringstream lines(r.out);
  std::string header, user1, user2, rest;
  std::getline(lines, header);
  std::getline(lines, user1);
  std::getline(lines, user2);
  // A fourth line must not exist: a header and one row for each of the two master records.
  EXPECT_FALSE(std::getline(lines, rest));
  EXPECT_THAT(header,
              ::testing::StartsWith("user_id,deleted,name,address,city_state,zip,sex,weight,age,"
                                    "fitness_level_1,"));
  // The address holds quotes and a comma, so it is wrapped in quotes with its own doubled. The
  // city stops after 25 letters although its length byte says 60, and the zip is intact.
  EXPECT_THAT(user1, ::testing::StartsWith("1,false,M\xc3\xbcller,\"1 \"\"Oak\"\",\","
                                           "ABCDEFGHIJKLMNOPQRSTUVWXY,12345,F,142,37,"
                                           "0,0,0,0,3,0,0,0,0,0,0,0,"      // fitness_level
                                           "0,0,0,0,10,0,0,0,0,0,0,0,"     // points
                                           "0,0,0,0,0,0,0,0,0,0,0,0.5,"    // calories
                                           "0,0,0,0,0,0,0,0,0,0,0,0,"      // prev_fitness_level
                                           "1,0,0,0,0,0,0,0,0,0,0,0,"      // prev_points
                                           "0,0,0,0,90,0,0,0,0,0,0,0,"     // code 1 minutes
                                           "0,0,0,0,10,0,0,0,0,0,0,0,"));  // code 1 miles
  // Reads backwards as test_fit_level 4, December's 77 minutes of code 49 behind eleven zeros, and
  // code 48's December amount of -5. The \r stays because getline removes just the \n of the line
  // end.
  EXPECT_THAT(user1, ::testing::EndsWith(",-5,0,0,0,0,0,0,0,0,0,0,0,77,4\r"));
  EXPECT_THAT(user2, ::testing::StartsWith("2,true, , , , , ,0,0,"));
}

TEST_F(ForeignFiles, UsersJson) {
  const Result r = run({"export", "users", "--format", "json", dir.path()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_THAT(r.out,
              ::testing::StartsWith("[\n{\"user_id\":1,\"deleted\":false,"
                                    "\"name\":\"M\xc3\xbcller\",\"address\":\"1 \\\"Oak\\\",\","
                                    "\"city_state\":\"ABCDEFGHIJKLMNOPQRSTUVWXY\","
                                    "\"zip\":\"12345\",\"sex\":\"F\",\"weight\":142,"
                                    "\"age\":37,\"fitness_level\":[0,0,0,0,3,0,0,0,0,0,0,0],"
                                    "\"points\":[0,0,0,0,10,0,0,0,0,0,0,0],"));
  // Here the miles of code 1 appear under the name amount, the same key that code 48 uses for its
  // integers.
  EXPECT_THAT(r.out, HasSubstr("\"exercise_totals\":{\"1\":{\"minutes\":[0,0,0,0,90,0,0,0,0,0,0,0],"
                               "\"amount\":[0,0,0,0,10,0,0,0,0,0,0,0]},"));
  // Code 13 has no amount, so its object closes right after the minutes.
  EXPECT_THAT(r.out, HasSubstr("\"13\":{\"minutes\":[0,0,18,0,0,0,0,0,0,0,0,0]},"));
  EXPECT_THAT(r.out, HasSubstr("\"48\":{\"minutes\":[0,0,0,0,0,0,0,0,0,0,0,0],"
                               "\"amount\":[0,0,0,0,0,0,0,0,0,0,0,-5]},"));
  EXPECT_THAT(r.out, HasSubstr("\"49\":{\"minutes\":[0,0,0,0,0,0,0,0,0,0,0,77]}},"
                               "\"test_fit_level\":4},\n{\"user_id\":2,\"deleted\":true,"));
  EXPECT_THAT(r.out, ::testing::EndsWith("}\n]\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("topsecret")));
}

TEST_F(ForeignFiles, EntriesCsvAndJson) {
  const Result csv = run({"export", "entries", dir.path()});
  ASSERT_EQ(csv.code, kExitOk) << csv.err;
  // The record column is the position in the file with the header as 0, so the first entry is 1.
  // Year 00 becomes 2000 and 99 becomes 1999.
  EXPECT_EQ(csv.out,
            "user_id,record,date,code,time,amount,elevation,points,calories\r\n"
            "1,1,2000-02-29,13,0.5,0,0,10,0\r\n"
            "1,2,1999-12-31,1,10,0,0,1,0\r\n");
  const Result json = run({"export", "entries", "--user=1", "--format=json", dir.path()});
  ASSERT_EQ(json.code, kExitOk) << json.err;
  EXPECT_EQ(json.out,
            "[\n{\"user_id\":1,\"record\":1,\"date\":\"2000-02-29\",\"code\":13,\"time\":0.5,"
            "\"amount\":0,\"elevation\":0,\"points\":10,\"calories\":0},\n"
            "{\"user_id\":1,\"record\":2,\"date\":\"1999-12-31\",\"code\":1,\"time\":10,"
            "\"amount\":0,\"elevation\":0,\"points\":1,\"calories\":0}\n]\n");
  // User 2 was deleted and has no history file: skipped, unless asked for by name.
  EXPECT_EQ(run({"export", "entries", "--user", "2", dir.path()}).code, kExitData);
  // The master file holds two records, so there is no user 3.
  EXPECT_EQ(run({"export", "entries", "--user", "3", dir.path()}).code, kExitData);
}

TEST_F(ForeignFiles, EntriesOfAHistoryFileWithoutItsHeaderAreFlagged) {
  // The system never reads record 0, so neither does the export; it says so.
  write_bytes(dir.file("hist002.dat"), join({history_record(0, "910101", 4, kOne, kOne),
                                             history_record(0, "910102", 4, kTen, kOne)}));
  // A missing header is a warning: the export goes on and succeeds, with the message on standard
  // error so the CSV stays usable.
  const Result r = run({"export", "entries", "--user", "2", dir.path()});
  EXPECT_EQ(r.code, kExitOk);
  // The entry of 910101 sits in the header's place and is left out; the next one keeps its record
  // number 1.
  EXPECT_EQ(r.out,
            "user_id,record,date,code,time,amount,elevation,points,calories\r\n"
            "2,1,1991-01-02,4,10,0,0,1,0\r\n");
  EXPECT_THAT(r.err, HasSubstr("hist002.dat record 0 is not a header record"));
  // User 1's file has a proper header, so the warning must not appear there.
  EXPECT_EQ(run({"export", "entries", "--user", "1", dir.path()}).err, "");
}

TEST_F(ForeignFiles, CheckReportsEveryViolationWithFileAndRecord) {
  // One fault of each kind on top of the damaged length byte already there.
  Bytes master = read_bytes(dir.file("kelvmast.dat"));
  // Record n is expected to hold user_id n + 1, so record 1 should hold 2.
  put_i16(master, kMaster, 7);                         // record 1 holds user_id 7
  put_real(master, kMaster + 309 + 6 * 2, kMinusOne);  // negative prev_points, March
  // Makes the file 2 x 2039 + 1 = 4079 bytes; the two whole records in front are still checked.
  master.push_back(0);                                 // a trailing byte
  write_bytes(dir.file("kelvmast.dat"), master);
  write_bytes(
      dir.file("hist002.dat"),
      join({history_record(1, "", 0, kZero, kZero), history_record(0, "910505", 1, kOne, kOne),
            history_record(0, "910230", 1, kOne, kOne),  // not a date, out of order
            history_record(0, "910601", 50, kOne, kMinusOne)}));
  // An ordinary entry as the first record, so the file has no header.
  write_bytes(dir.file("hist003.dat"), join({history_record(0, "910101", 3, kOne, kOne)}));
  Bytes damaged_date = history_record(1, "", 0, kZero, kZero);
  Bytes entry = history_record(0, "910101", 3, kOne, kOne);
  // The date's length byte follows the two bytes of the reserved field, hence index 2.
  entry[2] = 9;  // date length byte above its 6
  write_bytes(dir.file("hist004.dat"), join({damaged_date, entry}));
  // One record of 24 bytes where two are needed.
  write_bytes(dir.file("kelvpw.dat"), Bytes(24, 0));
  const auto before = read_bytes(dir.file("kelvmast.dat"));

  const Result r = run({"check", dir.path()});
  EXPECT_EQ(r.code, kExitData);
  // The whole report is compared, so its order counts: password file, master file, then the
  // history files by number. One record may give two lines, as 910230 does: no such day, and
  // earlier than 910505. Record 3 is not called out of order.
  EXPECT_EQ(r.out,
            "kelvpw.dat: holds 1 records; it needs two\n"
            "kelvmast.dat: 4079 bytes is not a whole number of 2039-byte records\n"
            "kelvmast.dat record 0: city_state length byte 60 is above its field of 25\n"
            "kelvmast.dat record 1: user_id is 7, expected 2\n"
            "kelvmast.dat record 1: prev_points of month 3 is negative (-1)\n"
            "hist002.dat record 2: date '910230' is not a calendar date\n"
            "hist002.dat record 2: date 910230 is out of order after 910505\n"
            "hist002.dat record 3: code 50 is outside 1..49\n"
            "hist002.dat record 3: points are negative (-1)\n"
            "hist003.dat record 0: is not a header record (reserved 1, empty date, code 0, "
            "reals 0)\n"
            "hist004.dat record 1: date length byte 9 is above its field of 6\n");
  EXPECT_EQ(read_bytes(dir.file("kelvmast.dat")), before);  // never writes
}

// An empty master file passes, as zero bytes are a whole number of records, while an empty history
// file is reported, because it needs at least its header.
TEST(KelvtoolCheck, EmptyHistoryFileHasNoHeader) {
  TempFolder dir;
  write_bytes(dir.file("kelvpw.dat"), Bytes(48, 0));
  write_bytes(dir.file("kelvmast.dat"), {});
  write_bytes(dir.file("hist001.dat"), {});
  const Result r = run({"check", dir.path()});
  EXPECT_EQ(r.code, kExitData);
  EXPECT_EQ(r.out, "hist001.dat: has no header record\n");
}

TEST(KelvtoolCheck, HistoryFilesFromTheField) {
  Bytes scribbled_header = history_record(1, "", 0, kZero, kZero);
  // Index 2 is left at 0, so the date is still empty although bytes 3 to 8 behind it are filled.
  // The other indexes lie in reals whose exponent byte stays 0, so they still read as zero.
  for (std::size_t at : {3, 4, 5, 6, 7, 8, 12, 13, 20, 40}) scribbled_header[at] = 0xa5;
  Bytes minus_half = kHalf;
  // The sign is the top bit of the last of the six bytes, so this turns 0.5 into -0.5.
  minus_half[5] = 0x80;
  struct Case {
    const char* name;
    Bytes entry;
    // The complete report; empty means that nothing is found and that the exit code is kExitOk.
    std::string out;
  };
  const std::vector<Case> cases = {
      {"bytes past the lengths and behind zero exponents",
       history_record(0, "910101", 4, kOne, kOne), ""},
      {"control bytes in a date are shown, not sent to the terminal",
       history_record(0, "\x1b[2J\x07\xff", 4, kOne, kOne),
       "hist001.dat record 1: date '\\x1b[2J\\x07\\xff' is not a calendar date\n"},
      {"negative points in their shortest form", history_record(0, "910101", 4, kOne, minus_half),
       "hist001.dat record 1: points are negative (-0.5)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    write_bytes(dir.file("kelvpw.dat"), Bytes(48, 0));
    write_bytes(dir.file("kelvmast.dat"), {});
    // The scribbled header goes in front of each entry, so the cases with a finding also require
    // that the header itself is accepted.
    write_bytes(dir.file("hist001.dat"), join({scribbled_header, c.entry}));
    const Result r = run({"check", dir.path()});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.code, c.out.empty() ? kExitOk : kExitData);
  }
}

// The stored bytes are decoded to UTF-8 first and quoted or escaped afterwards; the cases pin that
// order.
TEST(TextOut, StoredTextsDecodedThenQuotedOrEscaped) {
  struct Case {
    std::string stored;  // code page 437 bytes
    std::string csv;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"plain", "plain", "\"plain\""},
      {"a,b", "\"a,b\"", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "back\\slash", "\"back\\\\slash\""},
      {std::string("nul\0", 4), std::string("nul\0", 4), "\"nul\\u0000\""},
      {"\r\n\x01", "\u266a\u25d9\u263a", "\"\u266a\u25d9\u263a\""},  // glyphs, not controls
      {"M\x81ller \xe1", "M\u00fcller \u00df", "\"M\u00fcller \u00df\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(csv_field(stored_text(c.stored)), c.csv) << c.stored;
    EXPECT_EQ(json_string(stored_text(c.stored)), c.json) << c.stored;
  }
}

}  // namespace
}  // namespace kelv::tools
