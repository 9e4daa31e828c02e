// Export followed by import --as-stored into a fresh folder gives back the same data files.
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
#include "formats/text_out.h"
#include "scoring/bookkeeping.h"
#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "tools/run_tool.h"

namespace kelv::tools {

using formats::csv_field;
using formats::json_string;
using formats::stored_text;
namespace {

using data::HistoryRecord;
using data::MasterRecord;
using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using values::Real6;
using namespace kelv::tools::testing;

// A person's place in kPeople decides the user ID: make_fixture counts from 1 in table order, and
// with_passwords matches exported rows to the table by position, so a row moved or added here also
// shifts the users named in kEntries. A hex escape takes in every hex digit after it, which is why
// "Stra\xe1" and "e 5" are separate literals.
struct Person {
  const char* password;  // code page 437 bytes, as every text below
  const char* name;
  const char* address;
  const char* sex;
  std::int16_t weight;
};

// User 1 and 4 have code page 437 letters, 2 is deleted, 3 has no entries; the entries run
// over three years, two of them on one day, and user 1 has a year-end behind it.
const Person kPeople[] = {
    {"Gr\x81n9", "J\x81rgen M\x81ller", "1 \"Oak\", Apt\\2", "M", 181},
    {"gone", "Gone", "", "F", 120},
    {"", "Ann Lee", "", "f", 0},
    {"x", "\x01 Zo\x89 \x9b\xff\xe1",
     "Stra\xe1"
     "e 5",
     "m", 999},
};

// One exercise entry before scoring. `user` is the 1-based place in kPeople; points and calories
// are not given here, since log_entry works them out.
struct Logged {
  int user;
  const char* yymmdd;
  int code;
  double time, amount, elevation;
};
// The order is not by date: user 1's second entry of 911231 comes last, after 010203, so
// insert_entry has to deal with a late entry. The import message in the round trip test counts
// these rows, 7 entries for 2 users, and must change with them.
const Logged kEntries[] = {
    {1, "900105", 1, 30, 3.1, 0},     {1, "911231", 28, 26.1, 4.5, 12.5},
    {1, "010203", 13, 9.75, 0, 0},    {4, "990715", 3, 25.5, 880.5, 0},
    {4, "990715", 2, 60.25, 18.7, 0}, {4, "000229", 10, 15, 3.5, 0},
    {1, "911231", 6, 45, 3, 0},
};

// Records an entry in both places that hold it: the user's master record, through add_entry, and
// the user's history file. The weight for the score comes from the master record, so the user must
// be saved before this is called.
void log_entry(const std::string& dir, const Logged& l) {
  data::RecordFile master = data::open_master_file(dir);
  MasterRecord m = data::read_master(master, l.user);
  HistoryRecord e;
  e.date = values::LStr<6>::from(l.yymmdd);
  e.code = static_cast<std::int16_t>(l.code);
  e.time = Real6::from_double(l.time);
  e.amount = Real6::from_double(l.amount);
  e.elevation = Real6::from_double(l.elevation);
  const scoring::EntryScore s =
      scoring::score_entry(e.code, e.time, e.amount, e.elevation, m.weight);
  e.points = s.points;
  e.calories = s.calories;
  // The score is already in e here, so the master record and the history file are given the same
  // finished entry.
  scoring::add_entry(m, e);
  data::write_master(master, l.user, m);
  auto history = data::try_open_history(l.user, dir);
  // A failed ASSERT leaves log_entry but not its caller, and by then the master record has been
  // written.
  ASSERT_TRUE(history);
  data::insert_entry(*history, e);
}

void make_fixture(const TempFolder& dir) {
  // The line on standard input differs from the one given to the restored folders ("system" here,
  // "other" there), so data_files leaves the password file out of the comparison.
  ASSERT_EQ(run({"init", dir.path()}, "system\n").code, kExitOk);
  {
    // The inner block ends the life of this RecordFile before log_entry opens the master file
    // again for itself.
    data::RecordFile master = data::open_master_file(dir.path());
    int id = 1;
    for (const Person& p : kPeople) {
      MasterRecord r = data::new_master_record(id);
      r.personal_password = values::LStr<9>::from(p.password);
      r.name = values::LStr<20>::from(p.name);
      r.address = values::LStr<25>::from(p.address);
      r.city_state = values::LStr<25>::from("Springfield, IL");
      r.zip = values::LStr<25>::from(std::to_string(62700 + id));
      r.sex = values::LStr<1>::from(p.sex);
      r.weight = p.weight;
      r.age = static_cast<std::int16_t>(20 + id);
      // Fields that the entries below do not set directly, to show that the export carries them
      // too. Neither 26.1 nor 1e-7 has an exact binary value, so the exported text needs enough
      // digits to give back the same stored bytes.
      if (id == 1) {
        r.prev_points[0] = Real6::from_double(26.1);
        r.prev_points[11] = Real6::from_double(1e-7);
        r.prev_fitness_level[0] = 3;
        r.test_fit_level = 4;
      }
      data::save_user(master, r, dir.path());
      ++id;
    }
    // Deleted after all four are saved, so the gap lies between users 1 and 3 and the later IDs
    // stay as they are in the table.
    data::delete_user(master, 2, dir.path());
  }
  for (const Logged& l : kEntries) log_entry(dir.path(), l);
}

std::map<std::string, Bytes> data_files(const TempFolder& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = f.path().filename().string();
    if (name.ends_with(".dat") && name != data::kPasswordFile) {
      files[name] = read_bytes(f.path().string());
    }
  }
  return files;
}

// The export with every user's personal password added, as the person restoring would.
std::string with_passwords(const std::string& users, bool json) {
  std::string out;
  std::size_t line_start = 0;
  int row = 0;
  // Takes one line at a time with its newline kept; the last line must end in one as well.
  while (line_start < users.size()) {
    const std::size_t end = users.find('\n', line_start);
    std::string line = users.substr(line_start, end - line_start + 1);
    line_start = end + 1;
    // In JSON the lines that open an object are the users; others are copied unchanged and do not
    // advance row. This needs one object per line and a row for the deleted user too, or later
    // passwords would go to the wrong person.
    if (json && line.starts_with("{")) {
      const Person& p = kPeople[row++];
      line.insert(1, "\"personal_password\":" + json_string(stored_text(p.password)) + ",");
    } else if (!json) {
      // Row 0 of the CSV is the header and gets the column's name, so the people are one behind:
      // row 1 takes kPeople[0].
      const std::string value =
          row == 0 ? "personal_password" : stored_text(kPeople[row - 1].password);
      // Two characters from the end is just before a CR LF line end, which makes the password the
      // last column.
      line.insert(line.size() - 2, "," + csv_field(value));
      ++row;
    }
    out += line;
  }
  return out;
}

TEST(KelvtoolRoundTrip, ExportThenImportAsStoredGivesTheSameBytes) {
  TempFolder original;
  make_fixture(original);
  for (const char* format : {"json", "csv"}) {
    SCOPED_TRACE(format);
    const bool json = std::string(format) == "json";
    const Result users = run({"export", "users", "--format", format, original.path()});
    const Result entries = run({"export", "entries", "--format", format, original.path()});
    ASSERT_EQ(users.code, kExitOk) << users.err;
    ASSERT_EQ(entries.code, kExitOk) << entries.err;
    // The reals as typed (26.1 minutes, 4.5 miles), and still every byte back below.
    EXPECT_THAT(entries.out, ::testing::HasSubstr("26.1"));
    EXPECT_THAT(entries.out, ::testing::Not(::testing::HasSubstr("26.100000")));
    TempFolder restored;
    ASSERT_EQ(run({"init", restored.path()}, "other\n").code, kExitOk);
    const std::string users_file = restored.file(std::string("users.") + format);
    const std::string entries_file = restored.file(std::string("entries.") + format);
    const std::string users_text = with_passwords(users.out, json);
    write_bytes(users_file, Bytes(users_text.begin(), users_text.end()));
    write_bytes(entries_file, Bytes(entries.out.begin(), entries.out.end()));

    // The users go in first: the entries belong to users 1 and 4, who are not in the fresh folder
    // until this step.
    const Result u = run({"import", "users", users_file, "--as-stored", restored.path()});
    ASSERT_EQ(u.code, kExitOk) << u.err;
    // All four rows are accounted for: 1, 3 and 4 are added, and 2 arrives as a deleted user.
    EXPECT_EQ(u.err, "kelvtool import users: 3 added, 0 changed, 1 deleted\n");
    const Result e = run({"import", entries_file, "--as-stored", restored.path()});
    ASSERT_EQ(e.code, kExitOk) << e.err;
    EXPECT_EQ(e.err, "kelvtool import: appended 7 entries for 2 users\n");

    // The users were exported after log_entry had updated their totals, so for kelvmast.dat to
    // match, importing the entries must not leave them counted twice.
    const auto want = data_files(original);
    const auto got = data_files(restored);
    // Only users 1 and 4 have entries, so one of the history files belongs to a user without any.
    EXPECT_EQ(want.size(), 4u);  // kelvmast.dat and three history files
    // With equal counts, finding each wanted name below also proves that the restored folder has
    // no extra file.
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, bytes] : want) {
      ASSERT_TRUE(got.contains(name)) << name;
      EXPECT_EQ(got.at(name), bytes) << name;
    }
  }
}

TEST(KelvtoolRoundTrip, WithoutThePasswordColumnOnlyThePasswordsDiffer) {
  TempFolder original;
  make_fixture(original);
  const Result users = run({"export", "users", "--format", "json", original.path()});
  TempFolder restored;
  ASSERT_EQ(run({"init", restored.path()}, "other\n").code, kExitOk);
  write_bytes(restored.file("u.json"), Bytes(users.out.begin(), users.out.end()));
  ASSERT_EQ(run({"import", "users", restored.file("u.json"), "--as-stored", restored.path()}).code,
            kExitOk);
  data::RecordFile a = data::open_master_file(original.path());
  data::RecordFile b = data::open_master_file(restored.path());
  ASSERT_EQ(a.count(), b.count());
  for (int u = 1; u <= a.count(); ++u) {
    MasterRecord want = data::read_master(a, u);
    const MasterRecord got = data::read_master(b, u);
    // User 2 is deleted and gets no allowance: its record must match as it stands, password field
    // included.
    if (u != 2) {
      EXPECT_TRUE(got.personal_password.empty()) << u;
      // Takes the one expected difference out of the comparison, so any other differing byte still
      // fails.
      want.personal_password = got.personal_password;
    }
    // The records are compared in their encoded form, as bytes of the file. The arrays start
    // uninitialised, so encode has to fill all kSize bytes.
    std::uint8_t x[MasterRecord::kSize];
    std::uint8_t y[MasterRecord::kSize];
    data::encode(want, x);
    data::encode(got, y);
    EXPECT_EQ(Bytes(x, x + sizeof x), Bytes(y, y + sizeof y)) << u;
  }
}

}  // namespace
}  // namespace kelv::tools
