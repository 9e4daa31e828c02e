/*
 * Runs the user ID listing against files in a temporary folder, with scripted keys for a keyboard
 * and a printer that keeps its output in memory. Each test enters its own folder, writes the
 * password and master files, builds a ListingRun from a key script and calls go(). That order
 * matters, because the file helpers take no path. The checks then read the printed text or
 * console.shown, which holds one screen per key read, as it stood when that key was asked for.
 */
#include "maintenance/user_id_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/golden.h"
#include "support/screen_data.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"

namespace kelv::maintenance {
namespace {

using testing::person;
using testing::RecordingConsole;
using testing::TempFolder;
using testing::text_at;
using ui::Key;

// 53 users: one more than a page holds. User 2 is deleted, user 3 a record not filled in yet.
void write_fixture(std::string_view require = "N") {
  testing::write_password_file(require, 7, "pw");
  std::vector<data::MasterRecord> users;
  for (int id = 1; id <= 53; ++id) {
    users.push_back(person(id, "USER NUMBER " + std::to_string(id), id % 2 ? "M" : "f", 100 + id,
                           20 + id, "pass" + std::to_string(id)));
  }
  // These three replace entries the loop has already made, so a user always sits at index ID - 1.
  // The name has 21 characters, one more than a listing line shows.
  users[0] = person(1, "MAXIMILIAN OVERBRIDGE", "M", 999, 100, "Sesame1");
  users[1] = data::deleted_master_record(2);
  users[2] = data::new_master_record(3);
  testing::write_master_file(users);
}

// Ties a key script and a memory printer to the ui for one run. install() is given the members
// themselves, so the object has to stay alive until the run is over.
struct ListingRun {
  explicit ListingRun(std::vector<Key> k, bool printer_ready = true) : console(std::move(k)) {
    printer.is_ready = printer_ready;
    ui::install(console, printer);
  }
  void go() {
    run_user_id_listing();
    // A key left over means the program ended before the script did, so a test cannot pass by
    // stopping too soon.
    EXPECT_EQ(console.keys_left(), 0u);
  }
  RecordingConsole console;
  ui::MemoryPrinter printer;
};

TEST(UserIdListing, PrintsEveryRecordWithoutPasswords) {
  TempFolder folder{testing::Current::enter};
  write_fixture();
  ListingRun run(ui::script("123191\r\r"));
  run.go();
  testing::expect_golden("user_id_listing.txt", run.printer.output);

  const std::vector<std::string> lines = run.printer.lines();
  // 4 heading lines, 52 users, a form feed, 4 heading lines, user 53 and the last form feed make
  // 63. So the first form feed is at index 4 + 52 = 56 and user 53 at 57 + 4 = 61.
  ASSERT_EQ(lines.size(), 4u + 52 + 1 + 4 + 1 + 1);
  EXPECT_EQ(lines[56], "\f");
  EXPECT_EQ(lines[57].substr(72), "PAGE   2");
  EXPECT_EQ(lines[61].substr(0, 3), " 53");
  EXPECT_EQ(lines.back(), "\f");
  EXPECT_EQ(run.printer.output.find("Sesame1"), std::string::npos);
  // The search is case-sensitive, so the heading PASSWORD does not match, while any of the stored
  // passwords pass4 to pass53 would.
  EXPECT_EQ(run.printer.output.find("pass"), std::string::npos);
  // A name of all 20 characters runs on into the blanks before SEX.
  EXPECT_EQ(lines[4], "  1" + std::string(16, ' ') + "MAXIMILIAN OVERBRIDG" + std::string(7, ' ') +
                          "M      999    100");
}

TEST(UserIdListing, EmptyMasterFilePrintsTheHeaderAndAFormFeed) {
  TempFolder folder{testing::Current::enter};
  testing::write_password_file("N", 0, "");
  testing::write_master_file({});
  ListingRun run(ui::script("010100\r\r"));
  run.go();
  EXPECT_EQ(run.printer.output,
            "01/01/00                        KELVORAN PELTRANOVIX                    PAGE   1\r\n"
            "                                  AEROBIC USER IDS\r\n"
            "ID    PASSWORD     NAME                      SEX     WGT     AGE\r\n" +
                std::string(80, '-') + "\r\n\f\r\n");
}

TEST(UserIdListing, Screen) {
  TempFolder folder{testing::Current::enter};
  write_fixture();
  ListingRun run(ui::script({"0231", Key::Up, "022892\r", Key::Esc}));
  run.go();
  // text_at takes column, row and length, with column and row counted from 1; the string from
  // row_text is indexed from 0.
  const ui::Screen& first = run.console.shown.front();
  EXPECT_EQ(text_at(first, 30, 1, 20), "KELVORAN PELTRANOVIX");
  EXPECT_EQ(text_at(first, 33, 2, 14), "PRINT USER IDS");
  EXPECT_EQ(first.row_text(4).substr(0, 29), "REPORT DATE          (MMDDYY)");
  EXPECT_EQ(first.at(1, 4).fg, ui::colour::light_grey);
  EXPECT_EQ(first.at(1, 4).bg, ui::colour::blue);
  EXPECT_EQ(first.cursor_row, 4);
  EXPECT_EQ(first.cursor_column, 13);
  // Up in the date field starts it afresh, empty.
  const ui::Screen& after_up = run.console.shown[5];
  // The four digits are keys 0 to 3 and Up is key 4, so screen 5 is the first one after Up.
  EXPECT_EQ(text_at(after_up, 13, 4, 8), "        ");
  EXPECT_EQ(after_up.cursor_column, 13);
  const ui::Screen& confirm = run.console.shown.back();
  EXPECT_EQ(text_at(confirm, 13, 4, 8), "02/28/92");
  EXPECT_EQ(text_at(confirm, 4, 24, 10), "OK (Y) ? Y");
  EXPECT_EQ(confirm.cursor_column, 13);
  EXPECT_EQ(confirm.cursor_row, 24);
  EXPECT_TRUE(run.printer.output.empty());
}

TEST(UserIdListing, AnswersThatPrintNothing) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int last_row;  // where the last key was read
  } cases[] = {
      {"Esc in the date field", ui::script({Key::Esc}), 4},
      {"an invalid date is asked again", ui::script({"023091\r", Key::Esc}), 4},
      {"Esc at the confirmation", ui::script({"010191\r", Key::Esc}), 24},
      {"no at the confirmation", ui::script("010191\rn\r"), 24},
      {"Up from the confirmation asks the date again", ui::script({"010191\r", Key::Up, Key::Esc}),
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder{testing::Current::enter};
    write_fixture();
    ListingRun run(c.keys);
    run.go();
    EXPECT_TRUE(run.printer.output.empty());
    // Row 4 is the date field and row 24 the confirmation, so the row of the last read tells which
    // question ended the run.
    EXPECT_EQ(run.console.shown.back().cursor_row, c.last_row);
  }
}

TEST(UserIdListing, PrinterNotReadyAsksAgain) {
  TempFolder folder{testing::Current::enter};
  write_fixture();
  ListingRun run(ui::script("010191\r\r\r"), false);
  // The hook makes the printer ready once the error stands on the screen. The second Enter
  // therefore meets a printer that is not ready, and the third one prints.
  run.console.on_read = [&] {
    if (text_at(ui::screen(), 17, 24, 16) == "printer error...") run.printer.is_ready = true;
  };
  run.go();
  int errors = 0;
  for (const ui::Screen& s : run.console.shown) {
    if (text_at(s, 17, 24, 16) == "printer error...") {
      ++errors;
      EXPECT_TRUE(s.at(17, 24).blink);
    }
  }
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(run.printer.output.empty());
  EXPECT_EQ(text_at(ui::screen(), 17, 24, 18), "printing report...");
}

// A listing the printer has no room for is taken back: the printer error and the question again.
TEST(UserIdListing, APrintWithoutRoomAsksAgain) {
  TempFolder folder{testing::Current::enter};
  write_fixture();
  ListingRun run(ui::script("123191\r\r\x1b"));
  run.printer.room = 100;
  run.go();
  EXPECT_TRUE(run.printer.output.empty());
  EXPECT_EQ(run.console.bell_count(), 1);
  // The two trailing blanks matter: "printing report..." has 18 characters and "printer error..."
  // has 16, so the shorter text must wipe the last two dots of the longer one.
  EXPECT_EQ(text_at(ui::screen(), 17, 24, 18), "printer error...  ");
  EXPECT_EQ(text_at(ui::screen(), 4, 24, 8), "OK (Y) ?");
}

TEST(UserIdListing, RefusedWithoutFullAccess) {
  TempFolder folder{testing::Current::enter};
  write_fixture("Y");
  ListingRun run(ui::script("x"));
  run.go();
  ASSERT_EQ(run.console.shown.size(), 1u);
  EXPECT_EQ(text_at(run.console.shown[0], 12, 12, 47),
            "*** User Not Logged On With System Password ***");
  EXPECT_EQ(run.console.bell_count(), 1);
  EXPECT_TRUE(run.printer.output.empty());
}

}  // namespace
}  // namespace kelv::maintenance
