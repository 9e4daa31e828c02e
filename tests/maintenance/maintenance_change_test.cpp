// The maintenance screens' changes: a saved, added or deleted user, the password settings and
// the whole of year end are one change each, failed or killed at any file call; and each is
// made on the records as they are on file, so that another copy's change in between stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/transaction.h"
#include "data/users.h"
#include "maintenance/maintenance_screen.h"
#include "maintenance/password_settings.h"
#include "maintenance/user_id_listing.h"
#include "maintenance/user_maintenance.h"
#include "maintenance/year_end.h"
#include "scoring/bookkeeping.h"
#include "support/change_harness.h"
#include "support/change_meanwhile.h"
#include "support/temp_folder.h"

namespace kelv::maintenance {
namespace {

using ui::Key;

class MaintenanceChange : public MaintenanceScreen {
 protected:
  static data::MasterRecord person(int id, const std::string& name) {
    data::MasterRecord r = data::new_master_record(id);
    r.personal_password = values::LStr<9>::from("pw");
    r.name = values::LStr<20>::from(name);
    r.sex = values::LStr<1>::from("f");
    r.weight = 120;
    r.age = 30 + id;
    for (int m = 0; m < data::kMonths; ++m) {
      r.points[m] = values::Real6::from_double(10.5 * (m + 1) + id);
      r.fitness_level[m] = static_cast<std::int16_t>(1 + m % 6);
    }
    r.totals(1).minutes[4] = 120;
    return r;
  }
  void two_users() {
    put_user(person(1, "Ann Lee"));
    put_user(person(2, "Bob Stone"));
    put_history(1, {entry("891231", 1, 30), entry("900115", 2, 40), entry("910110", 4, 50)});
    put_history(2, {entry("900106", 2, 40), entry("900107", 3, 20)});
  }

  // Runs the screen on the keys; at the first key read with the cursor at column,row,
  // `meanwhile` runs in another process as a change of its own.
  void run_with(void (*screen)(), const std::string& keys, int column, int row,
                void (*meanwhile)()) {
    console = std::make_unique<testing::RecordingConsole>(ui::script(keys));
    const testing::ChangeMeanwhile change(*console, testing::cursor_at(*console, column, row),
                                          meanwhile);
    ui::install(*console, printer);
    screen();
    EXPECT_TRUE(change.ran());
    EXPECT_EQ(console->keys_left(), 0u) << console->screen().to_utf8();
  }
};

TEST_F(MaintenanceChange, EachSavedOrDeletedUserIsAllOrNothing) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case cases[] = {
      {"edited", "2\r\rRobert Stone\r\r\r\r\r185\r\ry\r\x1b"},
      {"added", "3\rnew\rCleo\r\r\r\rF\r\r\ry\r\x1b"},
      {"deleted", "1\r\r\r\r\r\r\r\r\rd\rD\r\x1b"},
  };
  two_users();
  const testing::Folder before = testing::folder_files(".");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::AllOrNothing change{
        .change = [&] { run(run_user_maintenance, ui::script(c.keys)); }};
    change.expect(before);
  }
}

TEST_F(MaintenanceChange, ThePasswordSettingsAreAllOrNothing) {
  const testing::Folder before = testing::folder_files(".");
  const testing::AllOrNothing change{
      .change = [&] { run(run_password_settings, ui::script("new pw\rN\r\r")); }};
  const testing::Folder after = change.expect(before);
  EXPECT_NE(after.at("kelvpw.dat"), before.at("kelvpw.dat"));
}

// Users edited, added and deleted one after another, killed with SIGKILL at random moments.
TEST_F(MaintenanceChange, ASessionKilledAtRandomMomentsLeavesWholeChangesOnly) {
  two_users();
  const std::string steps[] = {"2\r\rRobert Stone\r\r\r\r\r185\r\ry\r",
                               "3\rnew\rCleo\r\r\r\rF\r\r\ry\r", "1\r\r\r\r\r\r\r\r\rd\rD\r",
                               "4\rdan\rDan\r\r\r\rm\r\r\ry\r"};
  const auto session = [&](int changes) {
    std::string keys;
    for (int i = 0; i < changes; ++i) keys += steps[i];
    run(run_user_maintenance, ui::script(keys + "\x1b"));
  };
  testing::expect_whole_changes_when_killed(session, 4, 30, 9);
}

// The screen shows user 2; meanwhile another copy logs an entry for the user and changes the
// age. Saving the new name keeps both.
TEST_F(MaintenanceChange, AnEditKeepsWhatAnotherCopyWroteMeanwhile) {
  two_users();
  run_with(run_user_maintenance, "2\r\rRobert Stone\r\r\r\r\r185\r\ry\r\x1b", 30, 24, [] {
    data::RecordFile master = data::open_master_file();
    data::MasterRecord r = data::read_master(master, 2);
    r.age = 77;
    scoring::add_entry(r, entry("900301", 4, 25));
    data::write_master(master, 2, r);
  });
  const data::MasterRecord r = user(2);
  EXPECT_EQ(r.name, "Robert Stone");
  EXPECT_EQ(r.weight, 185);
  EXPECT_EQ(r.age, 77);
  EXPECT_EQ(r.totals(4).minutes[2], 25);
  EXPECT_EQ(r.totals(1).minutes[4], 120);
}

// Another copy adds a user while the screen adds one: both are kept, the screen's under the ID
// that was free when it saved.
TEST_F(MaintenanceChange, ANewUserTakesTheIdFreeWhenItIsSaved) {
  two_users();
  run_with(run_user_maintenance, "3\rnew\rCleo\r\r\r\rF\r\r\ry\r\x1b", 30, 24, [] {
    data::RecordFile master = data::open_master_file();
    data::save_user(master, person(3, "Dan Other"));
  });
  ASSERT_EQ(user_count(), 4);
  EXPECT_EQ(user(3).name, "Dan Other");
  EXPECT_EQ(user(4).name, "Cleo");
  EXPECT_EQ(user(4).user_id, 4);
  EXPECT_EQ(history_dates(4), std::vector<std::string>{});
}

// Another copy deletes the user on the screen: saving the edit does not bring it back.
TEST_F(MaintenanceChange, AnEditOfAUserDeletedMeanwhileIsNotSaved) {
  two_users();
  run_with(run_user_maintenance, "2\r\rRobert Stone\r\r\r\r\r185\r\ry\r \x1b", 30, 24, [] {
    data::RecordFile master = data::open_master_file();
    data::delete_user(master, 2);
  });
  EXPECT_TRUE(data::is_deleted_form(user(2)));
  EXPECT_EQ(history_dates(2), std::vector<std::string>{"missing"});
  bool said = false;
  for (const ui::Screen& s : console->shown) {
    said = said || s.row_text(24).starts_with("another copy deleted this user meanwhile");
  }
  EXPECT_TRUE(said);
}

TEST_F(MaintenanceChange, ThePasswordSettingsKeepALoginStoredMeanwhile) {
  run_with(run_password_settings, "new pw\rN\r\r", 13, 24, [] {
    data::RecordFile f = data::open_password_file();
    data::PasswordRecord r = data::read_password_record(f);
    r.login_id = 2;
    r.login_password = values::LStr<9>::from("typed");
    data::write_password_record(f, r);
  });
  const data::PasswordRecord r = login();
  EXPECT_EQ(r.system_password, "new pw");
  EXPECT_EQ(r.require_passwords, "N");
  EXPECT_EQ(r.login_id, 2);
  EXPECT_EQ(r.login_password, "typed");
}

TEST_F(MaintenanceChange, TheUserIdListingPrintsAndWaitsForKeysWithoutTheLock) {
  two_users();
  testing::RecordingConsole keys(ui::script("123191\r\r"));
  int locked_reads = 0;
  keys.on_read = [&] { locked_reads += testing::folder_locked(); };
  testing::LockProbePrinter probe;
  ui::install(keys, probe);
  run_user_id_listing();
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(probe.locked_writes, 0);
  EXPECT_GT(probe.unlocked_writes, 0);
  EXPECT_EQ(locked_reads, 0);
}

// Year end is one change of the whole folder: failed, killed or losing power at any file call,
// every user is rolled over or none is, and a power loss just after it keeps them all.
TEST_F(MaintenanceChange, YearEndIsOneChangeOfTheWholeFolder) {
  two_users();
  put_user(person(3, "Cy Third"));
  put_history(3, {entry("900201", 1, 15), entry("910201", 1, 15)});
  const testing::Folder before = testing::folder_files(".");
  const testing::AllOrNothing proof{
      [&] { run(run_year_end, ui::script("052691\ry\ry\ry\ry\r ")); }};
  const testing::Folder after = proof.expect(before);
  const auto part = [](const testing::Folder& f, int user) {
    const testing::Bytes& m = f.at("kelvmast.dat");
    const auto at = m.begin() + (user - 1) * static_cast<long>(data::MasterRecord::kSize);
    return std::pair{testing::Bytes(at, at + data::MasterRecord::kSize),
                     f.at(data::history_file_name(user))};
  };
  for (int u = 1; u <= 3; ++u) EXPECT_NE(part(before, u), part(after, u)) << u;
  EXPECT_EQ(after.size(), before.size());
}

}  // namespace
}  // namespace kelv::maintenance
