// One run of the real program from a folder made by kelvtool init: a user is added through the
// maintenance menu, an entry logged, found in the history viewer and deleted again. The data
// files are held byte by byte at each stage, the logged entry against kelvtool import of the
// same row, and the terminal must be as it was once the program has ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/temp_dir.h"
#include "shell/screen_test_support.h"
#include "shell/tmux_session.h"

namespace kelv::shell {
namespace {

using testing_support::file_text;
using testing_support::Tmux;
namespace fs = std::filesystem;

const std::string kKelvtool = KELV_BINARY_DIR "/bin/kelvtool";

std::string kelvtool_command() {
  return "'" + kKelvtool + "' ";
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

// The pane as a person sees it, driven one field at a time.
class Session {
 public:
  explicit Session(const Tmux& tmux) : tmux_(tmux) {}

  // Literal characters, then Enter.
  std::string type(const std::string& text, const std::string& then_shown) {
    tmux_.run("send-keys -t kelv -l '" + text + "'");
    return key("Enter", then_shown);
  }
  std::string key(const std::string& name, const std::string& then_shown) {
    tmux_.run("send-keys -t kelv " + name);
    return tmux_.wait_for(then_shown);
  }
  // Esc alone: the next key is only sent once the screen it leaves has gone, so that the two
  // never read as one escape sequence.
  std::string escape(const std::string& gone, const std::string& then_shown) {
    tmux_.run("send-keys -t kelv Escape");
    EXPECT_TRUE(tmux_.wait_gone(gone)) << "Esc did not leave the screen showing " << gone;
    return tmux_.wait_for(then_shown);
  }

 private:
  const Tmux& tmux_;
};

#define EXPECT_SHOWN(pane, text) EXPECT_NE((pane).find(text), std::string::npos) << (pane)

TEST(EndToEnd, AddAUserLogAnEntryViewItAndDeleteIt) {
  if (testing_support::tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  testing_support::TempFolder folder;
  const std::string dir = folder.path().string();
  ASSERT_EQ(std::system(("echo Boss9 | " + kelvtool_command() + "init . >/dev/null 2>&1").c_str()),
            0);

  // The modes are printed one word each, so that a mode left off shows as -echo.
  std::ofstream("kelv.sh") << KELV_BINARY_DIR "/bin/kelv\n"
                           << "echo kelv-exit=$?\n"
                           << "stty -a | tr ' ;' '\\n\\n' | grep -x -E -- "
                              "'-?(echo|icanon|icrnl)' | tr '\\n' ' '; echo modes-shown\n";
  Tmux tmux;
  ASSERT_EQ(tmux.run("new-session -d -s kelv -x 80 -y 25 \"env PS1='ready\\$ ' sh\""), 0);
  tmux.wait_for("ready$");
  ASSERT_EQ(tmux.run("send-keys -t kelv \"cd '" + dir + "' && sh kelv.sh\" Enter"), 0);
  Session s(tmux);
  tmux.wait_for("hit any 'key' to continue");
  s.key("Space", "EXIT TO DOS");

  // A new user through the maintenance menu.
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
  pane = s.type("y", "(TO ADD AN ID ENTER 2   )");
  EXPECT_SHOWN(pane, "(TO ADD AN ID ENTER 2   )");
  s.escape("(TO ADD AN ID ENTER", "RETURN TO MAIN MENU");
  s.escape("RETURN TO MAIN MENU", "EXIT TO DOS");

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
  testing::TempDir twin;
  for (const char* name : {"kelvpw.dat", "kelvmast.dat", "hist001.dat"}) {
    fs::copy_file(name, twin.file(name));
  }

  // One entry: March 15, 2026, walking 30 minutes, 2.5 miles.
  pane = s.key("1", "LOG IN EXERCISES");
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

  // The program ends and leaves the terminal as it found it.
  pane = s.key("6", "modes-shown");
  EXPECT_SHOWN(pane, "kelv-exit=0");
  EXPECT_SHOWN(pane, "icrnl icanon echo modes-shown");
  EXPECT_EQ(pane.find("EXIT TO DOS"), std::string::npos) << "the menu stayed on the terminal";
  EXPECT_EQ(tmux.query("#{alternate_on}"), "0\n");
  EXPECT_EQ(tmux.query("#{cursor_flag}"), "1\n");
}

}  // namespace
}  // namespace kelv::shell
