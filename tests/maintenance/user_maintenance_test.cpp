/*
 * Drives the screen that adds, changes and deletes users with key scripts, then compares the files
 * on disk with what they should hold. The fixture's helpers write master records and histories,
 * run() plays a script and returns the console with its recorded screens, and user(), bytes() and
 * snapshot() read the result back. A script follows the order of the fields: user ID, password,
 * name, address, city and state, zip, sex, weight, age, then the question on row 24. Enter alone
 * leaves a field's value as it is, so counting the Enters tells where a script stands.
 */
#include "maintenance/user_maintenance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "maintenance/maintenance_screen.h"

namespace kelv::maintenance {
namespace {

using testing::text_at;
using ui::Key;

class UserMaintenance : public MaintenanceScreen {
 protected:
  // Only January gets figures, so one row of the month table is filled and eleven show zeros. Two
  // of the values need rounding on the screen: 12.25 appears as 12.3 and 1234.56 as 1234.6.
  static data::MasterRecord person(int id, const std::string& name, const std::string& password) {
    data::MasterRecord r = data::new_master_record(id);
    r.personal_password = values::LStr<9>::from(password);
    r.name = values::LStr<20>::from(name);
    r.address = values::LStr<25>::from("1 Elm Road");
    r.city_state = values::LStr<25>::from("Springfield, ST");
    r.zip = values::LStr<25>::from("55555");
    r.sex = values::LStr<1>::from("m");
    r.weight = 180;
    r.age = 44;
    r.points[0] = values::Real6::from_double(12.25);
    r.calories[0] = values::Real6::from_double(1234.56);
    r.fitness_level[0] = 3;
    r.prev_points[0] = values::Real6::from_double(50);
    r.prev_fitness_level[0] = 2;
    // totals() counts codes from 1, while minutes counts months from 0. No script types this
    // value, so it shows whether an edit carries the rest of the record over unchanged.
    r.totals(1).minutes[0] = 95;
    return r;
  }

  // Two users with a history each; user 2 logs in with "pw2" while passwords are required.
  void two_users() {
    put_user(person(1, "Ann Lee", "pw1"));
    put_user(person(2, "Bob Stone", "pw2"));
    put_history(1, {entry("900105", 1, 30)});
    put_history(2, {entry("900106", 2, 40), entry("900107", 3, 20)});
  }

  static void expect_same(const data::MasterRecord& a, const data::MasterRecord& b) {
    // Encoding both records makes every stored byte count, also in fields that no test names. The
    // bytes go into vectors because comparing two plain arrays with == would compare their
    // addresses.
    std::uint8_t x[data::MasterRecord::kSize];
    std::uint8_t y[data::MasterRecord::kSize];
    data::encode(a, x);
    data::encode(b, y);
    EXPECT_EQ(std::vector<std::uint8_t>(x, x + sizeof x),
              std::vector<std::uint8_t>(y, y + sizeof y));
  }
};

TEST_F(UserMaintenance, TheFirstUserOfAnEmptyMasterFileGetsAHistoryFileWithItsHeader) {
  auto& c = run(run_user_maintenance,
                ui::script("1\rsecret\rAnn Lee\r1 Elm Road\rSpringfield, ST\r55555\rf\r130\r41\r"
                           "y\r\x1b"));
  const ui::Screen& first = c.shown.front();
  EXPECT_EQ(text_at(first, 30, 1, 20), "KELVORAN PELTRANOVIX");
  EXPECT_EQ(text_at(first, 29, 2, 23), "ADD/CHANGE/DELETE USERS");
  // The number after ENTER is the next free ID, one more than the number of records: 1 for the
  // empty file here, 2 once this user is saved.
  EXPECT_EQ(first.row_text(4).substr(0, 45), "USER ID             (TO ADD AN ID ENTER 1   )");
  EXPECT_EQ(first.at(41, 4).fg, ui::colour::white);
  EXPECT_EQ(first.at(1, 4).fg, ui::colour::light_grey);

  ASSERT_EQ(user_count(), 1);
  const data::MasterRecord r = user(1);
  EXPECT_EQ(r.user_id, 1);
  EXPECT_EQ(r.personal_password, "secret");
  EXPECT_EQ(r.name, "Ann Lee");
  EXPECT_EQ(r.address, "1 Elm Road");
  EXPECT_EQ(r.city_state, "Springfield, ST");
  EXPECT_EQ(r.zip, "55555");
  EXPECT_EQ(r.sex, "f");
  EXPECT_EQ(r.weight, 130);
  EXPECT_EQ(r.age, 41);
  // With no entries yet, the history file is the 41-byte header record and nothing else, so the
  // whole file can be compared.
  std::vector<std::uint8_t> header(41);
  data::encode(data::history_header(), header.data());
  EXPECT_EQ(bytes("hist001.dat"), header);

  // The next screen offers ID 2; the password never stood on the screen in plain characters.
  EXPECT_EQ(text_at(c.shown.back(), 41, 4, 2), "2 ");
  // Without this flag the loop would also pass if the password field were never drawn. The mask
  // has six characters for the six letters of "secret", followed by a blank.
  bool mask_seen = false;
  for (const ui::Screen& s : c.shown) {
    EXPECT_EQ(s.row_text(5).find("secr"), std::string::npos) << s.to_utf8();
    mask_seen |= text_at(s, 9, 5, 7) == std::string(6, '\x0f') + " ";
  }
  EXPECT_TRUE(mask_seen);
}

TEST_F(UserMaintenance, ShowsTheRecordWithBothYearsOfMonths) {
  two_users();
  auto& c = run(run_user_maintenance, ui::script("2\r\x1b"));
  const ui::Screen& s = c.shown.back();  // at the password field
  EXPECT_EQ(text_at(s, 9, 4, 3), "  2");
  EXPECT_EQ(text_at(s, 9, 5, 9), std::string(3, '\x0f') + "      ");
  EXPECT_EQ(text_at(s, 9, 6, 20), "Bob Stone           ");
  EXPECT_EQ(text_at(s, 52, 7, 1), "m");
  EXPECT_EQ(text_at(s, 50, 8, 3), "180");
  EXPECT_EQ(text_at(s, 50, 9, 3), "44 ");
  // January is on row 12, so April is on 15 and December on 23. The columns are last year's
  // points, this year's points, calories, last year's level and this year's level.
  EXPECT_EQ(s.row_text(12).substr(0, 62),
            "JAN       50.0     12.3            1234.6              2     3");
  EXPECT_EQ(s.row_text(15).substr(0, 79),
            "APR        0.0      0.0               0.0              0     0    1 = very poor");
  EXPECT_EQ(s.row_text(22).substr(66), "TEST FIT LVL  ");
  // The last 0 belongs to the TEST FIT LVL heading on the row above, not to December.
  EXPECT_EQ(s.row_text(23).substr(0, 72),
            "DEC        0.0      0.0               0.0              0     0         0");
  EXPECT_EQ(s.at(20, 12).fg, ui::colour::white);
  EXPECT_EQ(s.at(1, 12).fg, ui::colour::light_grey);
}

TEST_F(UserMaintenance, ChangesOneUserAndDeletesAnother) {
  two_users();
  const auto history2 = bytes("hist002.dat");
  // Typing in a filled field replaces its value: 185 takes the place of 180, and later 1 takes the
  // place of the offered ID 2. The answers d and D show that either case deletes.
  run(run_user_maintenance, ui::script("2\r\rRobert Stone\r\r\r\r\r185\r\ry\r"
                                       "1\r\r\r\r\r\r\r\r\rd\rD\r"
                                       "\x1b"));
  data::MasterRecord expected = person(2, "Robert Stone", "pw2");
  expected.weight = 185;  // nothing stored is computed again from it
  expect_same(user(2), expected);
  EXPECT_EQ(bytes("hist002.dat"), history2);

  // A delete keeps the record's place and ID and removes only the history file. The count stays at
  // 2, so user 2 is still found as the second record.
  EXPECT_TRUE(data::is_deleted_form(user(1)));
  EXPECT_EQ(user(1).user_id, 1);
  EXPECT_FALSE(std::filesystem::exists("hist001.dat"));
  EXPECT_EQ(user_count(), 2);
}

TEST_F(UserMaintenance, AnEditOfEveryFieldIsSaved) {
  two_users();
  run(run_user_maintenance, ui::script("2\rnewpw\rBobby Stone\r2 Oak Lane\rShelbyville, ST\r"
                                       "66666\rF\r201\r45\ry\r\x1b"));
  // Starting from person() means that January's figures and the totals must come through the edit
  // as they were, next to the eight fields typed.
  data::MasterRecord expected = person(2, "Bobby Stone", "newpw");
  expected.address = values::LStr<25>::from("2 Oak Lane");
  expected.city_state = values::LStr<25>::from("Shelbyville, ST");
  expected.zip = values::LStr<25>::from("66666");
  expected.sex = values::LStr<1>::from("F");
  expected.weight = 201;
  expected.age = 45;
  expect_same(user(2), expected);
}

TEST_F(UserMaintenance, TheNextScreenOffersTheIdJustSaved) {
  two_users();
  auto& c = run(run_user_maintenance, ui::script("2\r\rRobert\r\r\r\r\r\r\ry\r\r\x1b"));
  // The last key, Esc, is read at the password field; the one before it is the Enter at the ID,
  // hence size() - 2.
  const ui::Screen& again = c.shown[c.shown.size() - 2];  // the second screen's ID field
  EXPECT_EQ(again.cursor_row, 4);
  EXPECT_EQ(text_at(again, 9, 4, 3), "2  ");
  EXPECT_EQ(text_at(again, 9, 6, 6), "      ") << "a fresh screen";
  // Enter takes the offered ID.
  EXPECT_EQ(text_at(c.shown.back(), 9, 6, 20), "Robert              ");
}

TEST_F(UserMaintenance, ADeletedIdIsFilledInAgainWithAnEmptyHistory) {
  put_user(data::deleted_master_record(1));
  run(run_user_maintenance, ui::script("1\rnew\rCleo\r\r\r\rF\r\r\ry\r\x1b"));
  const data::MasterRecord r = user(1);
  EXPECT_EQ(r.name, "Cleo");
  EXPECT_EQ(r.personal_password, "new");
  EXPECT_EQ(r.sex, "F");
  EXPECT_EQ(history_dates(1), std::vector<std::string>{});
}

// The deleted form's one-space password and texts are gone: a single space logs in no one.
TEST_F(UserMaintenance, ADeletedIdFilledInAgainStartsFromABlankRecord) {
  put_user(data::deleted_master_record(1));
  auto& c = run(run_user_maintenance, ui::script("1\r\rCleo\r\r\r\rF\r\r\ry\r\x1b"));
  // The password was passed with Enter alone, so whatever the record started with has been saved.
  // A space left from the deleted form would now be the password.
  const data::MasterRecord r = user(1);
  EXPECT_EQ(r.name, "Cleo");
  EXPECT_TRUE(r.personal_password.empty());
  EXPECT_TRUE(r.address.empty());
  EXPECT_TRUE(r.zip.empty());
  EXPECT_FALSE(data::is_deleted_form(r));
  EXPECT_EQ(c.shown.front().row_text(5).substr(8, 9), std::string(9, ' '));
}

TEST_F(UserMaintenance, AtNineHundredNinetyNineUsersTheFolderIsFull) {
  for (int id = 1; id <= 999; ++id) put_user(data::new_master_record(id));
  auto& c = run(run_user_maintenance, ui::script("\x1b"));
  EXPECT_EQ(c.shown.front().row_text(4).substr(0, 52),
            "USER ID             (THE FOLDER IS FULL: 999 USERS) ");
  EXPECT_EQ(user_count(), 999);
}

TEST_F(UserMaintenance, DeletingTheNextFreeIdAppendsADeletedRecord) {
  // The m is typed because a new record has no sex and the field is not left without M or F. The
  // record was never saved before the delete, yet the count goes from 0 to 1.
  run(run_user_maintenance, ui::script("1\r\r\r\r\r\rm\r\r\rd\rd\r\x1b"));
  ASSERT_EQ(user_count(), 1);
  EXPECT_TRUE(data::is_deleted_form(user(1)));
  EXPECT_FALSE(std::filesystem::exists("hist001.dat"));
}

TEST_F(UserMaintenance, WithoutFullAccessOnlyTheOwnRecordOnce) {
  struct Case {
    const char* name;
    const char* keys;
    bool deleted;
  };
  // The scripts start at the password because the ID comes from the login. They carry no Esc,
  // since the program ends by itself after one save or one delete.
  for (const Case& c : {Case{"save", "\rBobby\r\r\r\r\r\r\ry\r", false},
                        Case{"delete", "\r\r\r\r\r\r\r\rD\rd\r", true}}) {
    SCOPED_TRACE(c.name);
    // The save case renames user 2, so both users are written again before the delete case.
    two_users();
    set_login("sys", 2, "pw2", "Y");
    const auto before1 = bytes("hist001.dat");
    auto& screen = run(run_user_maintenance, ui::script(c.keys));
    EXPECT_EQ(text_at(screen.shown.front(), 9, 4, 3), "  2");
    EXPECT_EQ(data::is_deleted_form(user(2)), c.deleted);
    if (!c.deleted) {
      EXPECT_EQ(user(2).name, "Bobby");
    }
    EXPECT_EQ(std::filesystem::exists("hist002.dat"), !c.deleted);
    EXPECT_EQ(user(1).name, "Ann Lee");
    EXPECT_EQ(bytes("hist001.dat"), before1);
  }
}

TEST_F(UserMaintenance, EscAnywhereLeavesEveryFileAsItWas) {
  two_users();
  const auto before = snapshot();
  // Esc at the user ID, each field, the question and the delete question; 0 and an empty ID.
  const std::string fields = "2\rx\rx\rx\rx\rx\rf\r1\r1\r";
  // Each pass sends the script up to the given number of Enters and then Esc. With 0 the Esc falls
  // on the user ID, with 3 on the address, after the ID, password and name, and with 9 on the
  // question.
  for (std::size_t enters = 0; enters <= 9; ++enters) {
    std::string keys;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < fields.size() && seen < enters; ++i) {
      keys += fields[i];
      if (fields[i] == '\r') ++seen;
    }
    SCOPED_TRACE(testing::readable(keys + "\x1b"));
    run(run_user_maintenance, ui::script(keys + "\x1b"));
    EXPECT_EQ(snapshot(), before);
  }
  // The ID 0 and the empty ID have no Esc behind them because these answers end the run on their
  // own.
  for (const char* keys : {"2\rx\rx\rx\rx\rx\rf\r1\r1\rd\r\x1b", "0\r", "\r",
                           "2\r\r\r\r\r\r\r\r\rn\r\x1b", "2\r\r\r\r\r\r\r\r\rd\rn\r\x1b"}) {
    SCOPED_TRACE(testing::readable(keys));
    run(run_user_maintenance, ui::script(keys));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(UserMaintenance, UpOnThePasswordThrowsAwayTheEditsOfThisUser) {
  two_users();
  const auto before = snapshot();
  // After "Changed" the cursor is on the address. The three Ups lead to the name, the password and
  // the user ID, and the Enter there loads user 2 from the file again.
  auto& c = run(run_user_maintenance,
                ui::script({"2\r\rChanged\r", Key::Up, Key::Up, Key::Up, "\r", Key::Esc}));
  // Back at the password field after the ID was taken again: the name is the stored one.
  EXPECT_EQ(text_at(c.shown.back(), 9, 6, 20), "Bob Stone           ");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(UserMaintenance, UpGoesBackOneFieldAndNeverSavesOrDeletes) {
  two_users();
  const auto before = snapshot();
  // Up on the question goes back to the age; Up on the delete question asks the first again.
  auto& c = run(run_user_maintenance, ui::script({"2\r\r\r\r\r\r\r\r\ry", Key::Up, "50\r", "d\r",
                                                  "d", Key::Up, "n\r", Key::Esc}));
  // The y and the second d were typed but left with Up, and the new age 50 was turned down with n,
  // so nothing may have been written.
  EXPECT_EQ(snapshot(), before);
  bool asked_again = false;
  // Looks for two neighbouring screens, the delete question followed by the first one. That
  // question has 25 characters; the eight blanks after it show that no earlier answer is left
  // standing there.
  for (std::size_t i = 1; i < c.shown.size(); ++i) {
    asked_again |= text_at(c.shown[i - 1], 4, 24, 12) == "DELETE (D) ?" &&
                   text_at(c.shown[i], 4, 24, 33) == "OK (Y) OR (D) TO DELETE ?        ";
  }
  EXPECT_TRUE(asked_again);
  // Both questions are bright prompts, not dim labels.
  for (const ui::Screen& s : c.shown) {
    if (text_at(s, 4, 24, 12) == "DELETE (D) ?" || text_at(s, 4, 24, 13) == "OK (Y) OR (D)") {
      EXPECT_EQ(s.at(4, 24).fg, ui::colour::white) << text_at(s, 4, 24, 25);
    }
  }
}

TEST_F(UserMaintenance, SexIsAskedAgainUntilItIsMOrF) {
  two_users();
  // An Up with a wrong value asks the sex again instead of going back to the zip.
  run(run_user_maintenance,
      ui::script({"2\r\r\r\r\r\rx\r", Key::Delete, "\r", "q", Key::Up, "F\r\r\ry\r", Key::Esc}));
  // The x, the empty field and the q with Up are each refused. Had Up moved to the zip, the F
  // would have been typed there, which is why the zip is checked too.
  EXPECT_EQ(user(2).sex, "F");
  EXPECT_EQ(user(2).zip, "55555");
}

TEST_F(UserMaintenance, AHistoryFileThatCannotBeCreatedStopsBeforeTheMasterWrite) {
  // A folder with the name of the history file keeps that file from being created.
  std::filesystem::create_directory("hist001.dat");
  // Has the error stop arrive as an exception, which the test can catch.
  stop_throws();
  EXPECT_THROW(run(run_user_maintenance, ui::script("1\rpw\rAnn\r\r\r\rf\r\r\ry\r")), ErrorStop);
  // The history file has to come first and the master record second. In the other order, a failure
  // here would leave a user without a history file.
  EXPECT_EQ(user_count(), 0);
}

}  // namespace
}  // namespace kelv::maintenance
