#include "shell/start_up.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/file_ops.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/session.h"
#include "data/transaction.h"
#include "shell/credits.h"
#include "shell/program_end.h"
#include "support/fault_model.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "values/fatal.h"
#include "version.h"

namespace kelv::shell {
namespace {

using data::MasterRecord;
using data::PasswordRecord;
using testing::RecordingConsole;
using testing::text_at;
using values::LStr;

// The character in the top left corner of the main menu's backdrop. The credits have their first
// line there, so reached_menu() can tell the two screens apart.
constexpr std::uint8_t kShade = 176;

// The stored last try, ID 7 with "old", matches no result expected in the login cases, so a try
// that was not written shows up.
PasswordRecord password_record(std::string_view require) {
  PasswordRecord r;
  r.system_password = LStr<9>::from("Boss9");
  r.login_id = 7;
  r.login_password = LStr<9>::from("old");
  r.require_passwords = LStr<1>::from(require);
  return r;
}

MasterRecord user(int id, std::string_view password) {
  MasterRecord r = data::new_master_record(id);
  r.personal_password = LStr<9>::from(password);
  r.name = LStr<20>::from("Someone");
  return r;
}

// User 2 has an empty personal password, which Enter alone must satisfy.
std::vector<MasterRecord> three_users() {
  return {user(1, "Pine"), user(2, ""), user(3, "oak")};
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string file_bytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const char* name, const std::string& bytes) {
  // The stream is a temporary, so the file is truncated, written and closed by the end of this
  // statement.
  std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

class StartUpTest : public ::testing::Test {
 protected:
  void write_password_file(const PasswordRecord& r) {
    std::string bytes(2 * PasswordRecord::kSize, '\xa5');  // record 0 may hold anything
    // The settings are record 1 and start kSize bytes into the file; stored() reads them back from
    // the same place.
    data::encode(r, reinterpret_cast<std::uint8_t*>(bytes.data() + PasswordRecord::kSize));
    write_bytes("kelvpw.dat", bytes);
  }

  // Unlike the password file, this one has no leading spare record: user 1 is at offset 0, user 2
  // at kSize. An empty vector makes a file of no bytes.
  void write_master_file(const std::vector<MasterRecord>& users) {
    std::string bytes(users.size() * MasterRecord::kSize, '\0');
    for (std::size_t i = 0; i < users.size(); ++i) {
      data::encode(users[i],
                   reinterpret_cast<std::uint8_t*>(bytes.data() + i * MasterRecord::kSize));
    }
    write_bytes("kelvmast.dat", bytes);
  }

  void set_up_files(std::string_view require, const std::vector<MasterRecord>& users) {
    write_password_file(password_record(require));
    write_master_file(users);
  }

  static PasswordRecord stored() {
    const std::string bytes = file_bytes("kelvpw.dat");
    // A missing or short file gives a default record instead of a read past the end of the bytes.
    if (bytes.size() < 2 * PasswordRecord::kSize) return {};
    return data::decode_password(
        reinterpret_cast<const std::uint8_t*>(bytes.data() + PasswordRecord::kSize));
  }

  // Runs the program on `keys` until it ends and returns the exit code.
  int run(std::vector<ui::Key> keys) {
    console = std::make_unique<RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
    try {
      run_start_up();
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(console->keys_left(), 0u) << "the program ended before the script did";
      return end.code;
    }
    // Reached if the start-up returns without ProgramEnd; -1 then fails the tests, which expect 0.
    return -1;
  }

  // Looks through the whole run, not just the last screen. The menu counts once it has waited for
  // a key, since screens are kept at key reads.
  bool reached_menu() const {
    for (const ui::Screen& s : console->shown) {
      if (s.at(1, 1).ch == kShade) return true;
    }
    return false;
  }

  // Searches row by row, so a text that wraps onto the next row is not found.
  bool ever_shown(std::string_view text) const {
    for (const ui::Screen& s : console->shown) {
      for (int row = 1; row <= ui::kRows; ++row) {
        if (s.row_text(row).find(text) != std::string::npos) return true;
      }
    }
    return false;
  }

  ~StartUpTest() override { data::clear_session_login(); }

  testing::TempFolder folder{testing::Current::enter};
  ui::MemoryPrinter printer;
  std::unique_ptr<RecordingConsole> console;
};

// ---- credits and the passwords-required flag ------------------------------------------------

struct FlagCase {
  const char* require;
  bool login_asked;
};

std::ostream& operator<<(std::ostream& os, const FlagCase& c) {
  return os << "require_passwords '" << c.require << "'";
}

class RequirePasswords : public StartUpTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(RequirePasswords, DecidesWhetherTheLoginIsAsked) {
  const FlagCase& c = GetParam();
  set_up_files(c.require, three_users());
  const std::string before = file_bytes("kelvpw.dat");

  // Without a login any key leads to the menu; with one, Esc at the user ID ends at once.
  EXPECT_EQ(run(c.login_asked ? ui::script("\x1b") : ui::script(" 6")), 0);

  const ui::Screen& first = console->shown.front();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(text_at(first, 1, i + 1, kCreditLines[i].size()), kCreditLines[i]);
  EXPECT_EQ(text_at(first, 1, 6, product_line().size()), product_line());
  // The spaces around the version make it match as a whole word, so 1.2 would not be found inside
  // 11.2.
  EXPECT_NE(product_line().find(" " KELV_VERSION " "), std::string::npos) << product_line();
  EXPECT_EQ(text_at(first, 1, 10, kBlockFirstWord[0].size()), kBlockFirstWord[0]);
  EXPECT_EQ(text_at(first, 1, 20, kBlockSecondWord[4].size()), kBlockSecondWord[4]);
  EXPECT_EQ(first.at(1, 1).bg, ui::colour::blue);
  // The user ID field is already on the first screen, below the credits, so no key is needed to
  // get past them. Without a login the prompt for any key stands there instead.
  if (c.login_asked) {
    EXPECT_EQ(text_at(first, 1, 23, 7), "user ID");
    EXPECT_FALSE(reached_menu());
  } else {
    EXPECT_EQ(text_at(first, 1, 24, 25), "hit any 'key' to continue");
    EXPECT_EQ(first.cursor_column, 27);
    EXPECT_EQ(first.cursor_row, 24);
    EXPECT_TRUE(reached_menu());
  }
  // The last login stays in the file when no login is asked.
  EXPECT_EQ(file_bytes("kelvpw.dat"), before);
}

INSTANTIATE_TEST_SUITE_P(Flags, RequirePasswords,
                         ::testing::Values(FlagCase{"Y", true}, FlagCase{"y", true},
                                           FlagCase{"N", false}, FlagCase{"n", false},
                                           FlagCase{" ", false}, FlagCase{"", false}));

// ---- the login ------------------------------------------------------------------------------

struct LoginCase {
  const char* keys;  // user ID, passwords; "6" at the end leaves the main menu
  bool reaches_menu;
  // One bell for each rejection that leaves another try. Three wrong passwords therefore ring
  // twice, as the third ends the program.
  int bells;
  int stored_id;
  const char* stored_password;
};

std::ostream& operator<<(std::ostream& os, const LoginCase& c) {
  return os << testing::readable(c.keys);
}

class Login : public StartUpTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(Login, JudgesThePasswordAndStoresTheLastTry) {
  const LoginCase& c = GetParam();
  set_up_files("Y", three_users());
  EXPECT_EQ(run(ui::script(c.keys)), 0);
  EXPECT_EQ(reached_menu(), c.reaches_menu);
  EXPECT_EQ(console->bell_count(), c.bells);
  const PasswordRecord after = stored();
  EXPECT_EQ(after.login_id, c.stored_id);
  EXPECT_EQ(after.login_password.str(), c.stored_password);
  // Only the login fields change.
  EXPECT_EQ(after.system_password.str(), "Boss9");
  EXPECT_EQ(after.require_passwords.str(), "Y");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Login,
    ::testing::Values(LoginCase{"1\rPine\r6", true, 0, 1, "Pine"},
                      // letter case counts; the third try still gets in
                      LoginCase{"1\rpine\rPINE\rPine\r6", true, 2, 1, "Pine"},
                      // three rejections end the program without a message
                      LoginCase{"1\rpine\rx\ry\r", false, 2, 1, "y"},
                      // the system password opens every user ID
                      LoginCase{"3\rBoss9\r6", true, 0, 3, "Boss9"},
                      LoginCase{"1\rboss9\rBoss9\r6", true, 1, 1, "Boss9"},
                      // ID 0 is the person in charge: the blank record's one space does not get in
                      LoginCase{"0\r \rBoss9\r6", true, 1, 0, "Boss9"},
                      LoginCase{"\rBoss9\r6", true, 0, 0, "Boss9"},
                      // an empty personal password is Enter alone
                      LoginCase{"2\r\r6", true, 0, 2, ""},
                      // another user's password is no good
                      LoginCase{"3\rPine\roak\r6", true, 1, 3, "oak"}));

TEST_F(StartUpTest, EveryTryIsStoredBeforeItIsJudgedAndNeverShown) {
  set_up_files("Y", three_users());
  // Starts with the value from the set-up, so seen.back() is valid at the first key read.
  std::vector<std::string> seen{stored().login_password.str()};
  auto watch = [&] {
    const std::string now = stored().login_password.str();
    // Notes changes only: many keys are read between two tries, and the list should hold one entry
    // per stored password.
    if (now != seen.back()) seen.push_back(now);
  };
  // Built here instead of through run(), because on_read has to be set before the program starts
  // and run() would replace the console.
  console = std::make_unique<RecordingConsole>(ui::script("1\rbad1\rbad2\rbad3\r"));
  console->on_read = watch;
  ui::install(*console, printer);
  EXPECT_THROW(run_start_up(), ProgramEnd);
  // No key is read after the third rejection, so the last stored try has to be picked up here.
  watch();
  EXPECT_EQ(seen, (std::vector<std::string>{"old", "bad1", "bad2", "bad3"}));

  // The three tries share the prefix "bad", so one search covers them all.
  EXPECT_FALSE(ever_shown("bad"));
  // Before Enter of the first try: four masks in the field.
  const ui::Screen& typed = console->shown[6];
  // Index 6 is the seventh key read: 1, Enter, b, a, d, 1 came before it. The label and its blank
  // take 9 columns and the masks 4, which makes 13.
  EXPECT_EQ(text_at(typed, 1, 24, 13), "password \x0f\x0f\x0f\x0f");
  EXPECT_TRUE(ever_shown("*** Invalid Password ***"));
  // The last screen kept is the one at Enter of the third try, so this message comes from the
  // second rejection and stays up while the next password is typed.
  EXPECT_EQ(text_at(console->shown.back(), 23, 24, 24), "*** Invalid Password ***");
  // The user ID stays on show, right-aligned in three columns.
  EXPECT_EQ(text_at(console->shown.back(), 10, 23, 3), "  1");
}

struct UserIdCase {
  int users;
  const char* keys;
  const char* message;  // the refusal the field shows
  int stored_id;
};

std::ostream& operator<<(std::ostream& os, const UserIdCase& c) {
  return os << c.users << " users, " << testing::readable(c.keys);
}

class UserIdLimits : public StartUpTest, public ::testing::WithParamInterface<UserIdCase> {};

// A refusal waits for a key, which is what the spaces in the scripts are for. In "4\r -1\r
// 3\roak\r6" both 4 and -1 are refused and resumed by a space, then 3 logs in with "oak" and 6
// leaves the menu.
TEST_P(UserIdLimits, RefusesIdsOutsideTheMasterFile) {
  const UserIdCase& c = GetParam();
  std::vector<MasterRecord> users = three_users();
  // Cuts the list down to the wanted number. A count above three would add default records
  // instead.
  users.resize(static_cast<std::size_t>(c.users));
  set_up_files("Y", users);
  EXPECT_EQ(run(ui::script(c.keys)), 0);
  EXPECT_TRUE(ever_shown(c.message)) << c.message;
  EXPECT_TRUE(reached_menu());
  EXPECT_EQ(stored().login_id, c.stored_id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserIdLimits,
    ::testing::Values(
        UserIdCase{3, "4\r -1\r 3\roak\r6",
                   "Error value must be in the range 0 to 3 - press any key to resume", 3},
        UserIdCase{3, "x\r 0\rBoss9\r6", "Invalid number - press any key to resume", 0},
        // an empty master file: only 0 and the system password
        UserIdCase{0, "1\r \rBoss9\r6",
                   "Error value must be in the range 0 to 0 - press any key to resume", 0}));

TEST_F(StartUpTest, EscInEitherLoginFieldEndsWithoutWriting) {
  for (const char* keys : {"\x1b", "1\r\x1b", "1\rPi\x1b", "1\rpine\r\x1b"}) {
    SCOPED_TRACE(keys);
    // The files are written anew for each script, because the last one leaves its try in the
    // password file.
    set_up_files("Y", three_users());
    const PasswordRecord before = stored();
    EXPECT_EQ(run(ui::script(keys)), 0);
    EXPECT_FALSE(reached_menu());
    // A completed try stays stored; Esc itself writes nothing.
    const bool tried = std::string_view(keys).find("pine\r") != std::string_view::npos;
    // Just the fourth script completes a try. "Pi" followed by Esc is dropped, so "old" is still
    // stored.
    EXPECT_EQ(stored().login_password.str(), tried ? "pine" : before.login_password.str());
  }
}

// ---- a change that a killed copy left half done -------------------------------------------

TEST_F(StartUpTest, ALeftoverChangeIsRolledBackBeforeAnythingIsRead) {
  // The flag is the probe: the child changes N to Y, so a start-up that read the file before
  // rolling back would ask for a login and the script would not reach the menu.
  set_up_files("N", three_users());
  const std::string before = file_bytes("kelvpw.dat");
  const pid_t pid = ::fork();
  if (pid == 0) {  // killed in the middle of writing the password settings
    data::Transaction change;
    data::RecordFile f = data::open_password_file();
    PasswordRecord r = data::read_password_record(f);
    r.require_passwords = LStr<1>::from("Y");
    data::write_password_record(f, r);
    // Ends the child with no destructors run: the uncommitted change stays in the file with its
    // journal beside it, and the child cannot remove the temporary folder that the parent still
    // uses.
    std::_Exit(9);
  }
  // The parent waits for the child to end before it looks at the files.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // These two checks make sure there is something to roll back; without them the test could pass
  // on an untouched file.
  ASSERT_TRUE(std::filesystem::exists("kelv.jnl"));
  ASSERT_NE(file_bytes("kelvpw.dat"), before);
  // As before the change: no login is asked.
  EXPECT_EQ(run(ui::script(" 6")), 0);
  EXPECT_TRUE(reached_menu());
  EXPECT_EQ(file_bytes("kelvpw.dat"), before);
  EXPECT_FALSE(std::filesystem::exists("kelv.jnl"));
}

TEST_F(StartUpTest, TheLoginKeepsPasswordSettingsAnotherCopySavedWhileItAsked) {
  set_up_files("Y", three_users());
  console = std::make_unique<RecordingConsole>(ui::script("1\rPine\r6"));
  int reads = 0;
  console->on_read = [&reads] {
    // Reads 1 and 2 are the ID and its Enter, so read 3 is the first key of the password. The
    // change is made once, at that moment.
    if (++reads != 3) return;  // while the password is typed
    data::Transaction change;
    data::RecordFile f = data::open_password_file();
    PasswordRecord r = data::read_password_record(f);
    r.system_password = LStr<9>::from("New1");
    data::write_password_record(f, r);
    // Committed before the key is handed to the login, which then stores its try in the changed
    // file.
    change.commit();
  };
  ui::install(*console, printer);
  int code = -1;
  try {
    run_start_up();
  } catch (const ProgramEnd& end) {
    code = end.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(stored().login_password.str(), "Pine");
  // Storing the record as read at the start would bring back "Boss9" here. The login itself
  // succeeds either way, as "Pine" is the personal password of user 1.
  EXPECT_EQ(stored().system_password.str(), "New1");
  EXPECT_FALSE(std::filesystem::exists("kelv.jnl"));
}

// ---- this copy's own login -----------------------------------------------------------------

// What another copy's login or password settings leave in the file while this copy runs.
void store_elsewhere(const std::function<void(PasswordRecord&)>& edit) {
  data::Transaction change;
  data::RecordFile f = data::open_password_file();
  PasswordRecord r = data::read_password_record(f);
  edit(r);
  data::write_password_record(f, r);
  change.commit();
}

struct OwnLoginCase {
  const char* name;
  const char* login;                               // keys up to the main menu
  std::function<void(PasswordRecord&)> elsewhere;  // done once the main menu stands
  bool refused;                                    // by REQUIRE PASSWORDS
};

// Rights come from the login typed here, read against the system password and flag as the
// file holds them when the function starts, never from a login stored by another copy.
TEST_F(StartUpTest, RightsFollowThisCopysLoginNotTheLastOneStored) {
  const auto login_as = [](int id, const char* password) {
    return [=](PasswordRecord& r) {
      r.login_id = static_cast<std::int16_t>(id);
      r.login_password = LStr<9>::from(password);
    };
  };
  const OwnLoginCase cases[] = {
      {"member, then the system password elsewhere", "1\rPine\r", login_as(0, "Boss9"), true},
      {"system password, then a member elsewhere", "0\rBoss9\r", login_as(1, "Pine"), false},
      {"system password changed elsewhere", "0\rBoss9\r",
       [](PasswordRecord& r) { r.system_password = LStr<9>::from("New1"); }, true},
      {"no login asked, passwords switched on elsewhere", " ",
       [](PasswordRecord& r) { r.require_passwords = LStr<1>::from("Y"); }, true},
  };
  for (const OwnLoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_up_files(c.login[0] == ' ' ? "N" : "Y", three_users());
    // REQUIRE PASSWORDS, then a key for the refusal or Esc for the form, back and out.
    console = std::make_unique<RecordingConsole>(
        ui::script(std::string(c.login) + "52" + (c.refused ? " " : "\x1b") + "66"));
    bool stored_elsewhere = false;
    console->on_read = [&] {
      if (stored_elsewhere || console->screen().at(1, 1).ch != kShade) return;
      store_elsewhere(c.elsewhere);
      stored_elsewhere = true;
    };
    ui::install(*console, printer);
    EXPECT_THROW(run_start_up(), ProgramEnd);
    EXPECT_TRUE(stored_elsewhere);
    EXPECT_EQ(ever_shown("*** User Not Logged On With System Password ***"), c.refused);
    EXPECT_EQ(ever_shown("(9 CHARS MAXIMUM)"), !c.refused);
  }
}

// A login without a record of its own (the last login's ID 0, kept while no passwords were
// asked) gets the refusal from user maintenance once passwords are required.
TEST_F(StartUpTest, UserMaintenanceRefusesALoginWithoutARecord) {
  write_password_file([] {
    PasswordRecord r = password_record("N");
    r.login_id = 0;
    return r;
  }());
  write_master_file(three_users());
  console = std::make_unique<RecordingConsole>(ui::script(" 51 66"));
  bool switched = false;
  console->on_read = [&] {
    if (switched || console->screen().at(1, 1).ch != kShade) return;
    store_elsewhere([](PasswordRecord& r) { r.require_passwords = LStr<1>::from("Y"); });
    switched = true;
  };
  ui::install(*console, printer);
  EXPECT_THROW(run_start_up(), ProgramEnd);
  EXPECT_TRUE(ever_shown("*** User Not Logged On With System Password ***"));
  EXPECT_FALSE(ever_shown("TO ADD AN ID ENTER"));
}

// A disk that refuses the login's record lets the person in with the login typed; the status
// line says why the file still holds the last one.
TEST_F(StartUpTest, ALoginTheDiskRefusesStillGetsIn) {
  set_up_files("Y", three_users());
  const std::string before = file_bytes("kelvpw.dat");
  // ADD/CHANGE/DELETE USERS opens the own record: user 1's, not the file's 7.
  console =
      std::make_unique<RecordingConsole>(ui::script("1\rPine\r51\x1b"
                                                    "66"));
  ui::install(*console, printer);
  data::file_ops::arm(1, data::file_ops::Fault::fail, ENOSPC);
  EXPECT_THROW(run_start_up(), ProgramEnd);
  data::file_ops::arm(0);
  EXPECT_EQ(file_bytes("kelvpw.dat"), before);
  EXPECT_FALSE(std::filesystem::exists("kelv.jnl"));
  EXPECT_TRUE(reached_menu());
  bool said = false;
  for (const ui::Screen& s : console->shown) {
    const std::string row = s.row_text(25);
    if (s.at(1, 1).ch == kShade && row.starts_with("login not stored: kelv.jnl: ") &&
        row.find("No space left on device") != std::string::npos)
      said = true;
  }
  EXPECT_TRUE(said) << console->shown.back().row_text(25);
  EXPECT_TRUE(ever_shown("ADD/CHANGE/DELETE USERS"));
  bool own_record = false;
  for (const ui::Screen& s : console->shown) {
    if (text_at(s, 29, 2, 23) == "ADD/CHANGE/DELETE USERS" && text_at(s, 9, 4, 3) == "  1")
      own_record = true;
  }
  EXPECT_TRUE(own_record);
}

// ---- files that are not there -------------------------------------------------------------

using StartUpDeathTest = StartUpTest;

TEST_F(StartUpDeathTest, MissingOrShortFilesStopWithTheFileError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto start = [this](const char* keys) {
    console = std::make_unique<RecordingConsole>(ui::script(keys));
    ui::install(*console, printer);
    run_start_up();
  };
  write_master_file(three_users());
  // Started outside a data folder, it says how to make one after the error line.
  EXPECT_EXIT(start(" 6"), ::testing::ExitedWithCode(ENOENT),
              "kelvpw.dat: open failed.*\nkelv: make a data folder with `kelvtool init DIR`, or "
              "start kelv in it\n");

  write_bytes("kelvpw.dat", std::string(PasswordRecord::kSize, '\0'));
  EXPECT_EXIT(start(" 6"), ::testing::ExitedWithCode(values::kReadPastEnd), "kelvpw.dat[^`]*$");

  write_password_file(password_record("Y"));
  std::filesystem::remove("kelvmast.dat");
  EXPECT_EXIT(start("1\r"), ::testing::ExitedWithCode(ENOENT), "kelvmast.dat");
}

}  // namespace
}  // namespace kelv::shell
