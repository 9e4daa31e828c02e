// kelvtool export sqlite, read back with the sqlite3 program and held against the CSV exports.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scoring/catalogue.h"
#include "support/temp_folder.h"
#include "tools/run_tool.h"

namespace kelv::tools {
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using namespace kelv::tools::testing;

Bytes text_bytes(const std::string& t) {
  return Bytes(t.begin(), t.end());
}

// The sqlite3 program's CSV output of `sql` on the database.
std::string sqlite(const std::string& db, const std::string& sql) {
  // The shell sees `db` in single quotes and `sql` in double quotes, so a query has to use single
  // quotes for its strings and hold no double quote, dollar sign or backtick. Standard error is
  // folded into the result, so a failing query shows its message in the comparison that fails.
  const std::string command = "sqlite3 -csv '" + db + "' \"" + sql + "\" 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  std::array<char, 4096> block;
  // The block is not zero-terminated, so each append takes exactly the count read; a count of 0,
  // at the end or on an error, stops the loop.
  while (const std::size_t n = std::fread(block.data(), 1, block.size(), p)) {
    out.append(block.data(), n);
  }
  ::pclose(p);
  return out;
}

// A quote only flips `quoted` and is dropped, even a doubled one: "Al, ""the"" runner" in quotes
// reads as Al, the runner. Both sides of a comparison lose the same characters, so they still
// match. Lines are split before quotes are looked at, so no field may hold a line break.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (const char c : line) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    // The last field has no comma after it, so it is added here; an empty line thus gives one row
    // with one empty field.
    fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// A real's bits, as sqlite3 shows them with hex(ieee754_to_blob(x)).
std::string bits(const std::string& text) {
  // The text is parsed back to a double and its 64 bits are printed high digit first, in capitals
  // and with leading zeros, as hex() prints a blob: "1" gives 3FF0000000000000 and "0" gives
  // sixteen zeros. Text that is not a number makes stod throw, so empty fields must not come here.
  const double v = std::stod(text);
  std::uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(u));
  return hex;
}

// Users 1 to 4 (3 deleted again), entries of many codes and values for 1, 2 and 4.
void make_folder(const TempFolder& dir) {
  // The ASSERT macros return from the function they stand in, which must therefore be void; a
  // failure here ends make_folder but not the test that called it.
  ASSERT_EQ(run({"init", dir.path()}, "secret\n").code, 0);
  write_bytes(dir.file("users.csv"),
              text_bytes("name,sex,weight,age,address,city_state,zip\r\n"
                         "\"Al, \"\"the\"\" runner\",M,180,40,1 Main St,Springfield,12345\r\n"
                         "B\xc3\xa9\x61,F,121,35,,,\r\nCy,M,150,50,,,\r\nDee,f,99,20,,,\r\n"));
  ASSERT_EQ(run({"import", "users", dir.file("users.csv"), dir.path()}).code, 0);
  // IDs follow the order of the rows above, so 3 is Cy. The deleted user keeps a row in the
  // exports, which is why the tests count four users and not three.
  write_bytes(dir.file("del.csv"), text_bytes("user_id,deleted\r\n3,true\r\n"));
  ASSERT_EQ(run({"import", "users", dir.file("del.csv"), dir.path()}).code, 0);
  // Three entries for user 1 and two each for users 2 and 4 make the seven that the tests count.
  // Values such as 31.7 have no exact binary form, so a rounding difference between the two
  // exports would show in their bits.
  write_bytes(dir.file("in.csv"), text_bytes("user_id,date,code,time,amount,elevation\r\n"
                                             "1,2026-01-03,1,31.7,3.33,\r\n"
                                             "1,2026-01-02,2,61.3,17.77,\r\n"
                                             "1,2026-02-11,28,20,3.7,12.3\r\n"
                                             "2,2025-12-31,3,41.1,1234.5,\r\n"
                                             "2,2026-03-01,13,17.9,,\r\n"
                                             "4,1999-07-04,10,15,3.5,\r\n"
                                             "4,2026-11-30,34,25.25,6.75,\r\n"));
  ASSERT_EQ(run({"import", dir.file("in.csv"), dir.path()}).code, 0);
  // The inputs go away again so that later listings of the folder do not include them.
  for (const char* f : {"users.csv", "del.csv", "in.csv"}) std::filesystem::remove(dir.file(f));
}

TEST(ExportSqlite, RowsEqualTheCsvExports) {
  TempFolder dir;
  make_folder(dir);
  const std::string db = dir.file("all.db");
  const Result r = run({"export", "sqlite", db, dir.path()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");

  // entries: the CSV export's columns, the exercise name beside the code, reals bit for bit.
  const auto csv_entries = csv_rows(run({"export", "entries", dir.path()}).out);
  // Ordering by user and record puts row i here beside row i + 1 of the CSV, whose row 0 is the
  // header.
  const auto db_entries =
      csv_rows(sqlite(db,
                      "SELECT user_id, record, date, code, exercise, hex(ieee754_to_blob(time)), "
                      "hex(ieee754_to_blob(amount)), hex(ieee754_to_blob(elevation)), "
                      "hex(ieee754_to_blob(points)), hex(ieee754_to_blob(calories)) FROM entries "
                      "ORDER BY user_id, record"));
  ASSERT_EQ(csv_entries.size(), 8u);  // the header and seven entries
  ASSERT_EQ(db_entries.size(), 7u);
  for (std::size_t i = 0; i < db_entries.size(); ++i) {
    const std::vector<std::string>& c = csv_entries[i + 1];
    const std::vector<std::string>& s = db_entries[i];
    ASSERT_EQ(c.size(), 9u);
    ASSERT_EQ(s.size(), 10u) << s[0];
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 4),
              std::vector<std::string>(c.begin(), c.begin() + 4));
    EXPECT_EQ(s[4], scoring::catalogue(std::stoi(c[3])).name);
    // The exercise name at index 4 pushes the reals one column along: time is c[4] but s[5],
    // calories c[8] but s[9].
    for (std::size_t k = 4; k < 9; ++k) EXPECT_EQ(s[k + 1], bits(c[k])) << c[0] << "," << c[1];
  }

  // users: every column of the users export, in its order; reals bit for bit; deleted 1 or 0.
  const auto csv_users = csv_rows(run({"export", "users", dir.path()}).out);
  const std::vector<std::string>& header = csv_users[0];
  // The query is built from the CSV header, so a column missing from the table makes it fail. A
  // value stored as a real comes back as r and its bits, so 180 would read r4066800000000000,
  // while integers and text come back as they are.
  std::string select;
  for (const std::string& column : header) {
    if (!select.empty()) select += ", ";
    select += "CASE typeof(" + column + ") WHEN 'real' THEN 'r' || hex(ieee754_to_blob(" + column +
              ")) ELSE " + column + " END";
  }
  // The query above would not notice a column that only the table has; the count does.
  EXPECT_EQ(sqlite(db, "SELECT count(*) FROM pragma_table_info('users')"),
            std::to_string(header.size()) + "\n");
  const auto db_users = csv_rows(sqlite(db, "SELECT " + select + " FROM users ORDER BY user_id"));
  ASSERT_EQ(db_users.size(), 4u);
  for (std::size_t u = 0; u < 4; ++u) {
    const std::vector<std::string>& c = csv_users[u + 1];
    const std::vector<std::string>& s = db_users[u];
    ASSERT_EQ(s.size(), header.size());
    for (std::size_t k = 0; k < header.size(); ++k) {
      std::string want = c[k];
      if (header[k] == "deleted") want = c[k] == "true" ? "1" : "0";
      // The mark decides how the CSV text is compared. A text field that began with a small r
      // would be taken for a real, so the names and addresses in make_folder must not start with
      // one.
      if (!s[k].empty() && s[k][0] == 'r') want = "r" + bits(c[k]);
      EXPECT_EQ(s[k], want) << "user " << u + 1 << ", " << header[k];
    }
  }
  // csv_rows drops quotes, so the names are also checked in the raw output, where the quotes
  // inside the first one still show. The deleted user's name is a single space.
  EXPECT_EQ(sqlite(db, "SELECT name, deleted FROM users WHERE user_id IN (1, 2, 3)"),
            "\"Al, \"\"the\"\" runner\",0\n\"B\xc3\xa9\x61\",0\n\" \",1\n");

  // months: the users export's monthly columns, one row per user, year and month.
  const auto db_months = csv_rows(
      sqlite(db,
             "SELECT user_id, year, month, hex(ieee754_to_blob(points)), "
             "CASE WHEN calories IS NULL THEN 'NULL' ELSE hex(ieee754_to_blob(calories)) END, "
             "fitness_level FROM months "
             "ORDER BY user_id, year = 'previous', month"));
  // Four users, two years and twelve months give 96 rows, the deleted user's included.
  ASSERT_EQ(db_months.size(), 4u * 24u);
  // The name has to be in the header: for an unknown one this gives header.size(), one past the
  // end of a row.
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  for (const std::vector<std::string>& m : db_months) {
    // IDs run from 1 without gaps and row 0 is the header, so the user ID is itself the row index.
    const std::vector<std::string>& c = csv_users[static_cast<std::size_t>(std::stoi(m[0]))];
    const std::string month = m[2];
    SCOPED_TRACE(m[0] + " " + m[1] + " " + month);
    if (m[1] == "current") {
      EXPECT_EQ(m[3], bits(c[column("points_" + month)]));
      EXPECT_EQ(m[4], bits(c[column("calories_" + month)]));
      EXPECT_EQ(m[5], c[column("fitness_level_" + month)]);
    } else {
      ASSERT_EQ(m[1], "previous");
      EXPECT_EQ(m[3], bits(c[column("prev_points_" + month)]));
      // Calories are expected only for the current year. The query spells out NULL because hex()
      // of NULL is empty text, and a stored zero has to stay distinct from no value.
      EXPECT_EQ(m[4], "NULL");
      EXPECT_EQ(m[5], c[column("prev_fitness_level_" + month)]);
    }
  }

  // Each index is listed as name:columns, and origin 'c' keeps those made by CREATE INDEX, leaving
  // out the ones SQLite makes for keys. The colon stops entries_user from matching
  // entries_user_date.
  const std::string indexes =
      sqlite(db,
             "SELECT group_concat(name || ':' || (SELECT group_concat(name) FROM "
             "pragma_index_info(i.name)), ' ') FROM pragma_index_list('entries') i "
             "WHERE origin = 'c'");
  EXPECT_THAT(indexes, HasSubstr("entries_user:user_id"));
  EXPECT_THAT(indexes, HasSubstr("entries_user_date:user_id,date"));
}

// No file of the folder but OUT is touched, and nothing is left beside OUT.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    names.push_back(f.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted to be compared as a list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExportSqlite, ReplacesOnlyWithForceAndNeverADataFile) {
  TempFolder dir;
  make_folder(dir);
  const std::string db = dir.file("all.db");
  write_bytes(db, text_bytes("mine"));
  const Result kept = run({"export", "sqlite", db, dir.path()});
  EXPECT_EQ(kept.code, 1);
  EXPECT_THAT(kept.err, HasSubstr(db + " exists (--force replaces it)"));
  EXPECT_EQ(read_bytes(db), text_bytes("mine"));

  ASSERT_EQ(run({"export", "sqlite", "--force", db, dir.path()}).code, 0);
  EXPECT_EQ(sqlite(db, "SELECT count(*) FROM entries"), "7\n");

  // Taken after the forced export, so all.db is part of it, and before the hard link, which has to
  // be removed again before the two are compared.
  const auto before = kelv::testing::folder_files(dir.path());
  // A hard link is the master file under a harmless name, so a check of names alone would let it
  // through.
  ASSERT_EQ(::link(dir.file("kelvmast.dat").c_str(), dir.file("master.db").c_str()), 0);
  const std::string outside = dir.file("sub");
  std::filesystem::create_directory(outside);
  // Every case runs with --force, which must not override these refusals. The kelvpw.dat in the
  // subfolder does not exist, so it is refused for its name alone.
  const struct {
    std::string out;
    std::string says;
  } kRefused[] = {
      {dir.file("kelvmast.dat"), "the name of a data file of the program"},
      {dir.file("hist001.dat"), "the name of a data file of the program"},
      {outside + "/kelvpw.dat", "the name of a data file of the program"},
      {dir.file("master.db"), "is the data file"},
      {outside, "is not a plain file"},
  };
  for (const auto& c : kRefused) {
    const Result r = run({"export", "sqlite", "--force", c.out, dir.path()});
    EXPECT_EQ(r.code, 1) << c.out;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.out;
  }
  std::filesystem::remove(dir.file("master.db"));
  EXPECT_EQ(kelv::testing::folder_files(dir.path()), before);
  EXPECT_TRUE(std::filesystem::is_empty(outside));

  // A database that cannot be written leaves no temporary file.
  const Result r = run({"export", "sqlite", dir.file("nosuch/all.db"), dir.path()});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot create a file in " + dir.file("nosuch")));
  // OUT itself has no leading dot, so only names that begin with .all.db count as leftovers.
  const std::vector<std::string> names = names_in(dir.path());
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.rfind(".all.db", 0) == 0; }),
            0);
}

// What a killed run left beside OUT goes with the next run: its private folder (unlocked, since
// no run holds it) and an earlier version's temporary file. A live run's folder, locked, stays,
// and so does anything that is not this user's run's.
TEST(ExportSqlite, TheNextRunRemovesWhatAKilledOneLeft) {
  TempFolder dir;
  make_folder(dir);
  const std::string left = dir.file(".all.db.Ab3xQ9");
  std::filesystem::create_directory(left);
  ::chmod(left.c_str(), 0700);
  write_bytes(left + "/all.db", text_bytes("half a database"));
  write_bytes(dir.file(".all.db.k2PLmz"), text_bytes("an earlier temporary file"));
  const std::string live = dir.file(".all.db.Live00");
  std::filesystem::create_directory(live);
  ::chmod(live.c_str(), 0700);
  // The lock belongs to this open descriptor and holds until it is closed, so it stays open until
  // the listing has been checked. Had the open failed, flock would fail on -1 and stop the test.
  const int live_fd = ::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(live_fd, LOCK_EX), 0);
  // Two near misses that must stay: a suffix longer than six characters, and six characters after
  // the name of another output.
  std::filesystem::create_directory(dir.file(".all.db.longer-name"));
  std::filesystem::create_directory(dir.file(".other.db.Ab3xQ9"));

  ASSERT_EQ(run({"export", "sqlite", dir.file("all.db"), dir.path()}).code, 0);
  EXPECT_EQ(sqlite(dir.file("all.db"), "SELECT count(*) FROM entries"), "7\n");
  std::vector<std::string> names = names_in(dir.path());
  std::erase_if(names, [](const std::string& n) { return !n.starts_with("."); });
  std::sort(names.begin(), names.end());
  // Comparing the whole list shows at once that both leftovers are gone, that the other three stay
  // and that this run left no hidden file of its own.
  EXPECT_EQ(names,
            (std::vector<std::string>{".all.db.Live00", ".all.db.longer-name", ".other.db.Ab3xQ9"}));
  ::close(live_fd);
}

}  // namespace
}  // namespace kelv::tools
