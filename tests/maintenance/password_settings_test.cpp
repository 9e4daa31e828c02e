/*
 * Drives the password settings screen with scripted keys and checks what it shows and what it
 * leaves on disk. The fixture gives each test its own folder with a login record; the screen takes
 * a password, a flag and a final confirmation, and run() fails if a key is left unread. Results
 * are then read back from the folder, as record fields or as raw bytes.
 */
#include "maintenance/password_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "maintenance/maintenance_screen.h"

namespace kelv::maintenance {
namespace {

using testing::text_at;
using ui::Key;

using PasswordSettings = MaintenanceScreen;

TEST_F(PasswordSettings, ShowsTheSettingsWithThePasswordMasked) {
  auto& c = run(run_password_settings, ui::script("\x1b"));
  const ui::Screen& s = c.shown.front();
  EXPECT_EQ(text_at(s, 30, 1, 20), "KELVORAN PELTRANOVIX");
  EXPECT_EQ(text_at(s, 31, 2, 17), "REQUIRE PASSWORDS");
  // One mask character per stored character: "sys" gives three, starting at column 17 after the
  // 16-character label, where the cursor also waits.
  EXPECT_EQ(s.row_text(4).substr(0, 44), "SYSTEM PASSWORD \x0f\x0f\x0f        (9 CHARS MAXIMUM)");
  EXPECT_EQ(s.row_text(7).substr(0, 76),
            "PASSWORDS (Y)   Y         'Y'  Indicates all users will be required to enter");
  EXPECT_EQ(s.row_text(13).substr(0, 36), "                               data.");
  EXPECT_EQ(s.at(1, 4).fg, ui::colour::light_grey);
  EXPECT_EQ(s.at(17, 4).fg, ui::colour::white);
  EXPECT_EQ(s.cursor_column, 17);
  EXPECT_EQ(s.cursor_row, 4);
}

TEST_F(PasswordSettings, WritesWhatWasTypedAndKeepsTheLoginFields) {
  struct Case {
    const char* name;
    std::vector<ui::Key> keys;
    std::string system_password;
    std::string flag;
  };
  // Each script answers password, flag and question in turn. A bare Enter keeps the value on show,
  // so "flag kept" still ends with Y, and at the question it counts as yes.
  const Case cases[] = {
      {"both", ui::script("new pw\rN\r\r"), "new pw", "N"},
      {"flag kept", ui::script("abc\r\ry\r"), "abc", "Y"},
      {"emptied", ui::script({Key::End, "\b\b\b\r", "\r", "\r"}), "", "Y"},
      {"any flag", ui::script("sys\r?\r\r"), "sys", "?"},
      // Up on the flag and on the question go back one step; typed values stay.
      {"up", ui::script({"abc", Key::Up, "new\r", "n", Key::Up, "\r", "N\r", Key::Up, "\r", "\r"}),
       "new", "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case saves to the same file, so the record is reset first; otherwise "flag kept" would
    // start from the N that "both" stored.
    set_login("sys", 0, "sys", "Y");
    const auto record0 = bytes("kelvpw.dat");  // record 0 must survive
    auto& shown = run(run_password_settings, c.keys);
    const data::PasswordRecord r = login();
    EXPECT_EQ(r.system_password, c.system_password);
    EXPECT_EQ(r.require_passwords, c.flag);
    EXPECT_EQ(r.login_id, 0);
    EXPECT_EQ(r.login_password, "sys");
    const auto after = bytes("kelvpw.dat");
    ASSERT_EQ(after.size(), 48u);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 24, record0.begin()));
    for (const ui::Screen& s : shown.shown) {
      EXPECT_EQ(s.row_text(4).find("new"), std::string::npos) << s.to_utf8();
      EXPECT_EQ(s.row_text(4).find("abc"), std::string::npos) << s.to_utf8();
    }
    EXPECT_EQ(text_at(ui::screen(), 24, 24, 27), "updating system password...");
    // The answer must read as a capital Y whether the script typed a lower-case y or only pressed
    // Enter.
    EXPECT_EQ(text_at(ui::screen(), 4, 24, 10), "OK (Y) ? Y");
    EXPECT_EQ(ui::screen().at(4, 24).fg, ui::colour::white) << "the prompt is no dim label";
  }
}

TEST_F(PasswordSettings, NoOrEscWritesNothing) {
  // The first script answers n at the question; the others press Esc at the password, the flag and
  // the question.
  for (const char* keys : {"new\rN\rn\r", "\x1b", "new\r\x1b", "new\rN\r\x1b"}) {
    SCOPED_TRACE(testing::readable(keys));
    const auto before = snapshot();
    run(run_password_settings, ui::script(keys));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(PasswordSettings, WithoutFullAccessTheRefusalScreenOnly) {
  set_login("sys", 1, "pw1", "y");
  const auto before = snapshot();
  auto& c = run(run_password_settings, ui::script("x"));
  ASSERT_EQ(c.shown.size(), 1u);
  EXPECT_EQ(text_at(c.shown[0], 12, 12, 47), "*** User Not Logged On With System Password ***");
  EXPECT_EQ(c.bell_count(), 1);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace kelv::maintenance
