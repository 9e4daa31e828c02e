// The real program on a real terminal, from a folder made by kelvtool init: a user is added
// through the maintenance menu, an entry logged, found in the history viewer and deleted again;
// then passwords are switched on and the year rolled over. The data files are held byte by byte
// at each stage, the logged entry against kelvtool import of the same row, and the terminal must
// be as it was each time the program has ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/fake_clock.h"
#include "support/kelvtool_binary.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace kelv::shell {
namespace {

using testing::file_text;
using testing::Tmux;
namespace fs = std::filesystem;

std::string kelvtool_command() {
  return testing::kelvtool_shell_word() + " ";
}

int kelvtool(const std::string& arguments) {
  return std::system((kelvtool_command() + arguments + " >/dev/null 2>&1").c_str());
}

// A history record as the files hold it: reserved word, LStr[6] date, code, five reals.
std::string history_bytes(const std::string& date, int code, const std::string& reals) {
  std::string r(41, '\0');
  r[2] = static_cast<char>(date.size());
  r.replace(3, date.size(), date);
  r[9] = static_cast<char>(code);
  r.replace(11, reals.size(), reals);
  return r;
}

const std::string kHeader = std::string("\x01", 1) + std::string(40, '\0');

// The pane as a person sees it, driven one field at a time. Once a screen did not come, the
// rest of the script is not sent: it would only type into the wrong fields.
class Session {
 public:
  explicit Session(const Tmux& tmux) : tmux_(tmux) {}

  // Literal characters, then Enter.
  std::string type(const std::string& text, const std::string& then_shown) {
    if (lost_) return {};
    tmux_.run("send-keys -t kelv -l '" + text + "'");
    return key("Enter", then_shown);
  }
  std::string key(const std::string& name, const std::string& then_shown) {
    if (lost_) return {};
    tmux_.run("send-keys -t kelv " + name);
    return shown(then_shown, name);
  }
  // Esc alone: the next key is only sent once the screen it leaves has gone, so that the two
  // never read as one escape sequence.
  std::string escape(const std::string& gone, const std::string& then_shown) {
    if (lost_) return {};
    tmux_.run("send-keys -t kelv Escape");
    if (!tmux_.wait_gone(gone)) {
      lost_ = true;
      ADD_FAILURE() << "Esc did not leave the screen showing " << gone << "\n" << tmux_.capture();
      return {};
    }
    return shown(then_shown, "Escape");
  }

 private:
  std::string shown(const std::string& text, const std::string& after) {
    const std::string pane = tmux_.wait_for(text);
    if (pane.find(text) == std::string::npos) {
      lost_ = true;
      ADD_FAILURE() << "after " << after << ", no " << text << " on the screen:\n" << pane;
    }
    return pane;
  }

  const Tmux& tmux_;
  bool lost_ = false;
};

#define EXPECT_SHOWN(pane, text) EXPECT_NE((pane).find(text), std::string::npos) << (pane)

// A folder made by kelvtool init with the system password Boss9, and a terminal of its own, on
// which the program is started as often as a test needs.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::tmux_missing()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_EQ(
        std::system(("echo Boss9 | " + kelvtool_command() + "init . >/dev/null 2>&1").c_str()), 0);
    // The modes are printed one word each, so that a mode left off shows as -echo.
    std::ofstream("kelv.sh") << KELV_BINARY_DIR "/bin/kelv\n"
                             << "echo kelv-exit=$?\n"
                             << "stty -a | tr ' ;' '\\n\\n' | grep -x -E -- "
                                "'-?(echo|icanon|icrnl)' | tr '\\n' ' '; echo modes-shown\n";
  }

  // Starts the program on a cleared terminal, `before` (a faked clock, say) ahead of it;
  // returns the credits screen, on which the login is asked when passwords are required.
  std::string start_program(const std::string& before = "") {
    EXPECT_TRUE(tmux.start(folder.path(), before + "sh kelv.sh; exec sleep 600"));
    // The credits are whole once row 24 or the login is drawn.
    tmux.wait_until([](const std::string& pane) {
      return pane.find("hit any 'key' to continue") != std::string::npos ||
             pane.find("user ID") != std::string::npos;
    });
    return tmux.capture();
  }

  // Item 6 of the main menu; the program must end and leave the terminal as it found it.
  void exit_program() {
    const std::string pane = s.key("6", "modes-shown");
    EXPECT_SHOWN(pane, "kelv-exit=0");
    EXPECT_SHOWN(pane, "icrnl icanon echo modes-shown");
    EXPECT_EQ(pane.find("EXIT TO DOS"), std::string::npos) << "the menu stayed on the terminal";
    EXPECT_EQ(tmux.query("#{alternate_on}"), "0\n");
    EXPECT_EQ(tmux.query("#{cursor_flag}"), "1\n");
  }

  // From the main menu through the maintenance menu and back: user 1, Ann Walker.
  void add_user() {
    s.key("5", "RETURN TO MAIN MENU");
    std::string pane = s.key("1", "(TO ADD AN ID ENTER 1   )");
    EXPECT_SHOWN(pane, "ADD/CHANGE/DELETE USERS");
    s.type("1", "PPW");
    s.type("Walk7", "NAME");
    s.type("Ann Walker", "ADDRESS");
    s.type("1 Main St", "CITY,ST");
    s.type("Springfield IL", "ZIP");
    s.type("62701", "SEX");
    s.type("f", "WEIGHT");
    s.type("130", "AGE");
    pane = s.type("34", "OK (Y) OR (D) TO DELETE ?");
    EXPECT_SHOWN(pane, "Ann Walker");
    EXPECT_EQ(pane.find("Walk7"), std::string::npos) << "the personal password stood on the screen";
    s.type("y", "(TO ADD AN ID ENTER 2   )");
    s.escape("(TO ADD AN ID ENTER", "RETURN TO MAIN MENU");
    s.escape("RETURN TO MAIN MENU", "EXIT TO DOS");
  }

  testing::TempFolder folder{testing::Current::enter};
  Tmux tmux;
  Session s{tmux};
};

TEST_F(EndToEnd, AddAUserLogAnEntryViewItAndDeleteIt) {
  EXPECT_SHOWN(start_program(), "hit any 'key' to continue");
  s.key("Space", "EXIT TO DOS");
  add_user();

  const std::string added = file_text("kelvmast.dat");
  ASSERT_EQ(added.size(), 2039u);
  EXPECT_EQ(added.substr(0, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(added.substr(2, 6), "\x05Walk7");
  EXPECT_EQ(added.substr(12, 11),
            "\x0a"
            "Ann Walker");
  EXPECT_EQ(added.substr(111, 2),
            "\x01"
            "f");
  EXPECT_EQ(added.substr(113, 4), std::string("\x82\x00\x22\x00", 4));  // weight 130, age 34
  EXPECT_EQ(added.substr(117), std::string(2039 - 117, '\0')) << "a new user has no totals";
  EXPECT_EQ(file_text("hist001.dat"), kHeader);

  // The same folder for kelvtool import to log the same entry into.
  testing::TempFolder twin;
  for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist001.dat"}) {
    fs::copy_file(name, twin.file(name));
  }

  // One entry: March 15, 2026, walking 30 minutes, 2.5 miles.
  std::string pane = s.key("1", "LOG IN EXERCISES");
  pane = s.type("1", "Ann Walker");
  EXPECT_SHOWN(pane, "SEX f   WEIGHT 130   AGE 34");
  s.type("031526", "03/15/26");
  s.type("1", "walking/jogging/running");
  s.type("30", "30.00");
  pane = s.type("2.5", "OK (Y) ?");
  EXPECT_SHOWN(pane, "POINTS EARNED          9.0     CALORIES BURNED        234.0");
  // The code's label comes back once the entry is written.
  s.key("Enter", "AEROBIC CD                     (1..49");
  s.escape("HIT 'ESC' KEY TO EXIT", "EXIT TO DOS");

  // 30 = 0x85 70..., 2.5 = 0x82 20..., 9 = 0x84 10..., 234 = 0x88 6a... as 6-byte reals.
  const std::string reals = std::string("\x85\0\0\0\0\x70", 6) +
                            std::string("\x82\0\0\0\0\x20", 6) + std::string(6, '\0') +
                            std::string("\x84\0\0\0\0\x10", 6) + std::string("\x88\0\0\0\0\x6a", 6);
  EXPECT_EQ(file_text("hist001.dat"), kHeader + history_bytes("260315", 1, reals));
  const std::string logged = file_text("kelvmast.dat");
  EXPECT_EQ(logged.substr(141 + 2 * 6, 6), reals.substr(18, 6)) << "March points";
  EXPECT_EQ(logged.substr(213 + 2 * 6, 6), reals.substr(24, 6)) << "March calories";
  EXPECT_EQ(logged.substr(117 + 2 * 2, 2), std::string("\x01\x00", 2)) << "March fitness level";
  EXPECT_EQ(logged.substr(381 + 2 * 2, 2), std::string("\x1e\x00", 2)) << "code 1 March minutes";
  EXPECT_EQ(logged.substr(405 + 2 * 6, 6), reals.substr(6, 6)) << "code 1 March miles";
  std::ofstream(twin.file("rows.csv")) << "user_id,date,code,time,amount,elevation\n"
                                       << "1,2026-03-15,1,30,2.5,\n";
  ASSERT_EQ(kelvtool("import '" + twin.file("rows.csv") + "' '" + twin.path() + "'"), 0);
  EXPECT_EQ(file_text("hist001.dat"), file_text(twin.file("hist001.dat")));
  EXPECT_EQ(file_text("kelvmast.dat"), file_text(twin.file("kelvmast.dat")))
      << "the screen and kelvtool import store the entry differently";
  EXPECT_EQ(kelvtool("check ."), 0);

  // The history viewer lists it, and deletes it.
  s.key("2", "VIEW AEROBIC HISTORY");
  pane = s.type("1", "walk/jog/run");
  EXPECT_SHOWN(pane,
               "  1 260315  1 walk/jog/run             30.0       2.5               9.0   234.0");
  tmux.run("send-keys -t kelv Enter");  // no monthly summary; a page this short asks no scroll
  pane = s.type("1", "(Y) ?");
  EXPECT_SHOWN(pane, "DEL 260315  1 walk/jog/run");
  // The only entry gone, the listing ends and the next user is asked.
  tmux.run("send-keys -t kelv -l y");
  tmux.run("send-keys -t kelv Enter");
  EXPECT_TRUE(tmux.wait_gone("walk/jog/run")) << tmux.capture();
  s.escape("MONTHLY SUMMARY", "EXIT TO DOS");

  // Nothing of the entry is left: the record is the one the user was added with.
  EXPECT_EQ(file_text("hist001.dat"), kHeader);
  const std::string after = file_text("kelvmast.dat");
  EXPECT_EQ(after.substr(141 + 2 * 6, 6), std::string(6, '\0')) << "March points";
  EXPECT_EQ(after.substr(213 + 2 * 6, 6), std::string(6, '\0')) << "March calories";
  EXPECT_EQ(after.substr(117 + 2 * 2, 2), std::string(2, '\0')) << "March fitness level";
  EXPECT_EQ(after.substr(381 + 2 * 2, 2), std::string(2, '\0')) << "code 1 March minutes";
  EXPECT_EQ(after.substr(405 + 2 * 6, 6), std::string(6, '\0')) << "code 1 March miles";
  EXPECT_EQ(after, added);
  EXPECT_FALSE(fs::exists("temp001.dat"));
  EXPECT_EQ(kelvtool("check ."), 0);

  exit_program();
}

// Passwords are switched on, a user logs in with the personal password and logs for the own
// ID only, the maintenance that needs the system password is refused, and the person in charge
// then rolls the year over.
TEST_F(EndToEnd, PasswordsRequiredThenTheYearRolledOver) {
  EXPECT_SHOWN(start_program(), "hit any 'key' to continue");
  s.key("Space", "EXIT TO DOS");
  add_user();
  s.key("5", "RETURN TO MAIN MENU");
  s.key("2", "(9 CHARS MAXIMUM)");
  s.type("Chief1", "PASSWORDS (Y)");
  s.type("Y", "OK (Y) ?");
  s.key("Enter", "RETURN TO MAIN MENU");
  const std::string settings = file_text("kelvpw.dat");
  ASSERT_EQ(settings.size(), 48u);
  EXPECT_EQ(settings.substr(0, 24), std::string(24, '\0')) << "record 0 as kelvtool init left it";
  EXPECT_EQ(settings.substr(24, 7),
            "\x06"
            "Chief1");
  EXPECT_EQ(settings.substr(34, 3), std::string(3, '\0')) << "the login fields as they were";
  EXPECT_EQ(settings.substr(46, 2), "\x01Y");
  // The login of this run was not with the new system password.
  EXPECT_SHOWN(s.key("4", "hit any 'key' to continue"),
               "*** User Not Logged On With System Password ***");
  s.key("Space", "RETURN TO MAIN MENU");
  s.escape("RETURN TO MAIN MENU", "EXIT TO DOS");
  exit_program();

  // Ann logs in with her own password, the second time, and logs for herself.
  EXPECT_SHOWN(start_program(), "user ID");
  s.type("1", "password");
  EXPECT_SHOWN(s.type("wrong", "*** Invalid Password ***"), "*** Invalid Password ***");
  s.type("Walk7", "EXIT TO DOS");
  EXPECT_EQ(file_text("kelvpw.dat").substr(34, 8), std::string("\x01\x00\x05Walk7", 8));
  std::string pane = s.key("1", "Ann Walker");
  EXPECT_SHOWN(pane, "USER ID   1   NAME Ann Walker");
  s.type("121525", "12/15/25");
  s.type("1", "walking/jogging/running");
  s.type("30", "30.00");
  s.type("2.5", "OK (Y) ?");
  s.key("Enter", "AEROBIC CD                     (1..49");
  s.escape("HIT 'ESC' KEY TO EXIT", "EXIT TO DOS");
  s.key("5", "RETURN TO MAIN MENU");
  EXPECT_SHOWN(s.key("4", "hit any 'key' to continue"),
               "*** User Not Logged On With System Password ***");
  s.key("Space", "RETURN TO MAIN MENU");
  s.escape("RETURN TO MAIN MENU", "EXIT TO DOS");
  exit_program();
  const std::string history = file_text("hist001.dat");
  ASSERT_EQ(history.size(), 82u);
  EXPECT_EQ(history.substr(43, 7),
            "\x06"
            "251215");
  const std::string logged = file_text("kelvmast.dat");
  const std::string nine("\x84\0\0\0\0\x10", 6);
  EXPECT_EQ(logged.substr(141 + 11 * 6, 6), nine) << "December points";

  // The person in charge: the monthly totals move into the previous year, the history stays.
  start_program();
  s.type("0", "password");
  s.type("Chief1", "EXIT TO DOS");
  s.key("5", "RETURN TO MAIN MENU");
  s.key("4", "TODAYS DATE");
  EXPECT_SHOWN(s.type("010226", "PREVIOUS YEAR 2025"), "TODAYS DATE 01/02/26");
  s.key("Enter", "TRANSFER MONTHLY TOTALS (Y) ?");
  s.type("y", "OK (Y) ?");
  s.type("y", "W A R N I N G");
  s.type("y", "year end processing done");
  s.key("Space", "RETURN TO MAIN MENU");
  s.escape("RETURN TO MAIN MENU", "EXIT TO DOS");
  exit_program();

  const std::string rolled = file_text("kelvmast.dat");
  ASSERT_EQ(rolled.size(), 2039u);
  EXPECT_EQ(rolled.substr(0, 117), logged.substr(0, 117)) << "the personal fields stay";
  EXPECT_EQ(rolled.substr(117, 285 - 117), std::string(285 - 117, '\0'))
      << "the current year's levels, points and calories";
  EXPECT_EQ(rolled.substr(285, 309 - 285), std::string(22, '\0') + std::string("\x01\x00", 2))
      << "the previous year's levels: December 1";
  EXPECT_EQ(rolled.substr(309, 381 - 309), std::string(66, '\0') + nine)
      << "the previous year's points: December 9";
  EXPECT_EQ(rolled.substr(381), std::string(2039 - 381, '\0')) << "the exercise totals";
  EXPECT_EQ(file_text("hist001.dat"), history);
  EXPECT_EQ(kelvtool("check ."), 0);
}

// With the clock past what two-digit years hold, an entry typed today would be read back as
// 1978: logging and year end say so and store nothing.
TEST_F(EndToEnd, PastTheLastDateTwoDigitYearsHoldNothingDatedIsStored) {
  if (testing::fake_clock_missing()) GTEST_SKIP() << "faketime is not installed";
  start_program();
  s.key("Space", "EXIT TO DOS");
  add_user();
  exit_program();
  const auto before = testing::folder_files(".");

  const std::string refusal =
      "today, 2078-01-01, is past 2077-12-31: two-digit years would read it as 1978";
  EXPECT_SHOWN(start_program(testing::clock_at("2078-01-01 00:00:00")),
               "hit any 'key' to continue");
  s.key("Space", "EXIT TO DOS");
  std::string pane = s.key("1", refusal);
  EXPECT_SHOWN(pane, "LOG IN EXERCISES");
  EXPECT_EQ(pane.find("Ann Walker"), std::string::npos) << "no user was asked for";
  s.key("Space", "EXIT TO DOS");
  s.key("5", "RETURN TO MAIN MENU");
  pane = s.key("4", refusal);
  EXPECT_SHOWN(pane, "YEAR END PROCESSING");
  s.key("Space", "RETURN TO MAIN MENU");
  s.escape("RETURN TO MAIN MENU", "EXIT TO DOS");
  exit_program();

  EXPECT_EQ(testing::folder_files("."), before);
  EXPECT_FALSE(fs::exists("backup"));
}

}  // namespace
}  // namespace kelv::shell
