/*
 * Plays scripted keys through the exercise logging screen and checks both what it showed and what
 * it left in the data files. The fixture writes a password file and two users, Ann as ID 1 and Bob
 * as ID 2, and run() records a copy of the screen for each key read. Tests pick snapshots by
 * cursor position, because the cursor tells which field was waiting, and read the master and
 * history files back once the screen has left. Two parameterised suites cover moving between
 * fields: one checks the entry stored, the other the order of the fields asked.
 */
#include "logging/log_in_exercises.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/temp_dir.h"
#include "scoring/bookkeeping.h"
#include "scoring/catalogue.h"
#include "screen_data.h"
#include "shell/screen_test_support.h"
#include "tools/kelvtool.h"

namespace kelv::logging {
namespace {

using data::HistoryRecord;
using testing_support::RecordingConsole;
using testing_support::text_at;
using ui::Key;

// Compared with row_of() output, so no line may end in a blank, while the leading blank of the
// one-digit codes must stay. The columns run downwards and hold 17, 17 and 15 codes, which makes
// 49; the last two lines are therefore one code short.
constexpr std::array<const char*, 17> kPopUp = {
    " 1 walking/jogging/running  18 badminton- doubles    35 archery",
    " 2 bicycling- outdoors      19 snow skiing downhill  36 back packing",
    " 3 swimming                 20 water skiing          37 baseball/softball",
    " 4 hockey/lacrosse          21 cross country skiing  38 bowling",
    " 5 soccer                   22 skating- ice/roller   39 canoe/kayak",
    " 6 hndball/squash/racqtbll  23 volleyball            40 climbing",
    " 7 basketball               24 fencing               41 horseback riding",
    " 8 stationary running       25 football/rugby        42 gymnastics",
    " 9 stat cycling- screw dwn  26 wrestling             43 judo/karate/tae kwon do",
    "10 stat cycling- calibratd  27 calisthenics          44 orienteering",
    "11 stair climbing           28 treadmill             45 rifle",
    "12 rope skipping            29 circuit wgt- trng     46 sailing",
    "13 golf                     30 circuit wgt- super    47 scuba/skin diving",
    "14 rowing                   31 minitrampoline        48 skeet/trap shooting",
    "15 tennis- singles          32 aerobic class/dance   49 table tennis",
    "16 tennis- doubles          33 Air-Dyne Ergometer arms",
    "17 badminton- singles       34 Air-Dyne Ergometer arms/legs",
};

// Strips the blanks on the right only, so expected strings still pin the column in which a text
// starts. A row of nothing but blanks gives an empty string, which the tests use to check that a
// row was cleared.
std::string row_of(const ui::Screen& s, int row) {
  std::string text = s.row_text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The members are built before SetUp() runs, so the temporary folder is there when the first files
// are written.
class LogScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // This login gives full access, so scripts start at the user ID field. Tests of a personal
    // login write the password file again before they call run().
    testing::write_password_file(testing::system_login());
    testing::write_users({{"Ann Example", "F", 130, 41}, {"Bob Sample", "M", 150, 35}});
  }

  // Each call replaces the console, so the snapshots and the bell count are those of the latest
  // run only, while the files carry over from one run to the next within a test. A script must end
  // with the key that makes the screen leave.
  void run(std::vector<Key> keys) {
    console = std::make_unique<RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
    run_log_in_exercises();
    // Keys left over mean that the screen returned early, and the snapshots a test then looks at
    // would not be the ones its script was written for.
    EXPECT_EQ(console->keys_left(), 0u) << "the screen left before the script ended";
  }

  // The screen at the first key read with the cursor at column,row.
  const ui::Screen* first_shown_at(int column, int row) const {
    // Snapshots stand in the order of the key reads. The pointer returned points into the current
    // console, so it must not be used after another run().
    for (const ui::Screen& s : console->shown) {
      if (s.cursor_column == column && s.cursor_row == row) return &s;
    }
    return nullptr;
  }

  static std::vector<std::uint8_t> bytes(const std::string& name) {
    return testing::file_bytes(name);
  }

  testing_support::TempFolder folder;
  ui::MemoryPrinter printer;
  std::unique_ptr<RecordingConsole> console;
};

TEST_F(LogScreen, DrawsItsLayout) {
  run(ui::script("\x1b"));
  // The only key is Esc, so this snapshot is the untouched form, taken before any input changed
  // it.
  const ui::Screen& s = console->shown.front();
  EXPECT_EQ(text_at(s, 30, 1, 20), "KELVORAN PELTRANOVIX");
  EXPECT_EQ(text_at(s, 32, 2, 16), "LOG IN EXERCISES");
  EXPECT_EQ(row_of(s, 4), "HIT 'ESC' KEY TO EXIT");
  EXPECT_EQ(row_of(s, 5), "USER ID       NAME                        SEX     WEIGHT       AGE");
  EXPECT_EQ(row_of(s, 7), "DATE                           (MMDDYY)");
  EXPECT_EQ(row_of(s, 8), "AEROBIC CD                     (1..49, HIT 'ENTER' TO SEE LIST)");
  EXPECT_EQ(row_of(s, 9), "TIME                           (MINUTES)");
  EXPECT_EQ(row_of(s, 18),
            "GAME/SET/MATCHES               (BADMINTON,BOWL,HNDBALL/RACQTBALL/SQUASH,TENNIS)");
  EXPECT_EQ(row_of(s, 20), "POINTS EARNED                  CALORIES BURNED");
  EXPECT_EQ(s.at(1, 7).fg, ui::colour::light_grey);
  EXPECT_EQ(s.at(1, 7).bg, ui::colour::blue);
  EXPECT_EQ(s.cursor_column, 9);  // the user ID field
  EXPECT_EQ(s.cursor_row, 5);
  // The live screen, not a snapshot: it must be cleared by the time the viewer of the form gets
  // control back.
  EXPECT_TRUE(testing_support::blank(ui::screen()));
}

// Rows 9 to 18 name the measurement fields in the catalogue's order, each hint from column 32.
TEST_F(LogScreen, MeasurementRowsNameTheFieldsInOrder) {
  run(ui::script("\x1b"));
  const ui::Screen& s = console->shown.front();
  int row = 9;
  for (const scoring::FieldSpec& f : scoring::field_table()) {
    const std::string line = row_of(s, row++);
    EXPECT_TRUE(line.starts_with(std::string(f.name) + " ")) << line;
    // Offsets 30 and 31 are both read below, so the line needs at least 32 characters. Offset 31
    // is column 32, where the hint's bracket opens.
    ASSERT_GT(line.size(), 31u) << line;
    EXPECT_EQ(line.substr(30, 2), " (") << line;
  }
  // Ten fields starting on row 9 leave the counter at 19; a field added to or dropped from the
  // table shows up here.
  EXPECT_EQ(row, 19);
}

// Several entries of different kinds, one of them dated before all others, for two users:
// both files hold the same bytes as after kelvtool import of the same rows.
TEST_F(LogScreen, ConfirmedEntriesWriteWhatTheImporterWrites) {
  // Kept to show at the end that the run changed the file at all.
  const auto before = bytes("hist001.dat");
  // The golf line answers the user ID and the date with a bare Enter, which keeps user 1 and
  // 08/12/26 from the entry before. Golf asks no time, so 18 is its number of holes. The swimming
  // entry is typed last but dated first, so it has to be placed ahead of entries already on file.
  run(ui::script({"1\r", "081226\r", "1\r",  "45.5\r", "3\r",    "\r",  // walking
                  "\r",  "\r",       "13\r", "18\r",   "\r",            // golf, same user and date
                  "2\r", "081526\r", "28\r", "30\r",   "3.5\r",  "12\r", "\r",  // treadmill
                  "1\r", "010526\r", "3\r",  "30\r",   "1000\r", "\r",          // swimming, earlier
                  "\x1b"}));

  // The second folder starts from the same login and users, so any difference in the bytes comes
  // from the way the entries were added.
  kelv::testing::TempDir other;
  testing::write_password_file(testing::system_login(), other.path());
  testing::write_users({{"Ann Example", "F", 130, 41}, {"Bob Sample", "M", 150, 35}}, other.path());
  // The rows stand in the order typed above, because entries of the same date keep the order in
  // which they were added. The holes of the golf row go in the time column, and its amount stays
  // empty.
  const std::string csv =
      "user_id,date,code,time,amount,elevation\n"
      "1,2026-08-12,1,45.5,3,\n"
      "1,2026-08-12,13,18,,\n"
      "2,2026-08-15,28,30,3.5,12\n"
      "1,2026-01-05,3,30,1000,\n";
  kelv::testing::write_bytes(other.file("in.csv"), {csv.begin(), csv.end()});
  std::istringstream in;
  std::ostringstream out, err;
  tools::ToolIo io{in, out, err, false};
  const std::vector<std::string> args = {"import", other.file("in.csv"), other.path()};
  // A failed import would leave the other folder without the entries, so the comparison is not
  // worth making then.
  ASSERT_EQ(tools::run_kelvtool(args, io), 0) << err.str();

  for (const char* name : {"kelvmast.dat", "hist001.dat", "hist002.dat"}) {
    EXPECT_EQ(bytes(name), testing::file_bytes(other.file(name))) << name;
  }
  // Four records are record 0, which is no entry, and the three entries. January comes first
  // although it was logged last, and walking stays ahead of golf within August 12.
  const std::vector<HistoryRecord> history = testing::read_history_file(1);
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[1].date, "260105");
  EXPECT_EQ(history[1].code, 3);
  EXPECT_EQ(history[2].code, 1);
  EXPECT_EQ(history[3].code, 13);
  EXPECT_EQ(history[3].time.value(), 18);
  EXPECT_EQ(history[3].amount.value(), 0);
  EXPECT_NE(bytes("hist001.dat"), before);
}

// The speed is 3 / (45.5 / 60) = 3.956 mph, so the points are 2.956 x 3 - 1 = 7.87, shown as 7.9.
// Esc at the prompt ends the run once the score has been drawn.
TEST_F(LogScreen, ShowsTheScoreAndAsksForConfirmation) {
  run(ui::script("1\r081226\r1\r45.5\r3\r\x1b"));
  // Column 13 of row 24 is the place of the offered Y, so a key read there is the answer to the
  // confirmation.
  const ui::Screen* s = first_shown_at(13, 24);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(row_of(*s, 5), "USER ID   1   NAME Ann Example            SEX F   WEIGHT 130   AGE 41");
  EXPECT_EQ(text_at(*s, 19, 7, 8), "08/12/26");
  EXPECT_EQ(row_of(*s, 8), "AEROBIC CD               1     walking/jogging/running");
  EXPECT_EQ(text_at(*s, 19, 9, 8), "   45.50");
  EXPECT_EQ(text_at(*s, 19, 10, 8), "    3.00");
  // 3 miles at 3.96 mph: (S - 1) x 3 - 1; 130 lb at the base factor.
  EXPECT_EQ(text_at(*s, 20, 20, 7), "    7.9");
  EXPECT_EQ(text_at(*s, 53, 20, 7), "  171.5");
  EXPECT_EQ(row_of(*s, 24), "   OK (Y) ? Y");
  EXPECT_EQ(s->at(20, 20).fg, ui::colour::white);
  EXPECT_EQ(s->at(4, 24).fg, ui::colour::white) << "the prompt is no dim label";
  EXPECT_EQ(s->at(1, 20).fg, ui::colour::light_grey);
}

// A score wider than its 7 columns keeps to its place, and a shorter one after it leaves none of
// its digits behind.
TEST_F(LogScreen, AWideScoreLeavesNoDigitBehindAndKeepsOffTheLabel) {
  // 202800.0 takes columns 53 to 60, one more than the field has. The second score, 171.5, ends in
  // column 59, so a digit left in column 60 would make it read 171.50. The first entry is
  // confirmed and the second starts with Enter at the user ID and the date.
  run(ui::script("1\r081226\r4\r30000\r\r\r\r1\r45.5\r3\r\x1b"));
  // The first prompt is answered with a single Enter, so it gives one snapshot, and the next one
  // found belongs to the second entry.
  std::vector<const ui::Screen*> asked;
  for (const ui::Screen& s : console->shown) {
    if (s.cursor_column == 13 && s.cursor_row == 24) asked.push_back(&s);
  }
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(text_at(*asked[0], 1, 20, 80).substr(31, 15), "CALORIES BURNED");
  EXPECT_EQ(row_of(*asked[0], 20), "POINTS EARNED       4500.0     CALORIES BURNED      202800.0");
  EXPECT_EQ(row_of(*asked[1], 20), "POINTS EARNED          7.9     CALORIES BURNED        171.5");
}

// One way through the fields that ends in exactly one confirmed entry, with the values that entry
// must hold. The date is in the stored form, year first: 081226 typed is 260812 here.
struct FieldPath {
  const char* name;
  std::vector<Key> keys;  // after the user ID
  const char* date;
  int code;
  double time, amount, elevation;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const FieldPath& p, std::ostream* os) {
  *os << p.name;
}

class LogFieldPaths : public LogScreen, public ::testing::WithParamInterface<FieldPath> {};

// Values typed before going back must not survive in the record. In the first case 30 minutes and
// 2 miles are entered, two Ups lead from the prompt to the time, 40 replaces 30, and Enter keeps
// the distance and then confirms: 40 and 2 are stored.
TEST_P(LogFieldPaths, StoreWhatWasLastAccepted) {
  const FieldPath& p = GetParam();
  std::vector<Key> keys = ui::script("1\r");
  keys.insert(keys.end(), p.keys.begin(), p.keys.end());
  // The confirmed entry leads back to the user ID, where this Esc leaves the screen.
  for (Key k : ui::script("\x1b")) keys.push_back(k);
  run(keys);
  const std::vector<HistoryRecord> history = testing::read_history_file(1);
  // Record 0 and the one confirmed entry; a path that stored twice or not at all stops here,
  // before history[1] is read.
  ASSERT_EQ(history.size(), 2u);
  const HistoryRecord& e = history[1];
  EXPECT_EQ(e.date, p.date);
  EXPECT_EQ(e.code, p.code);
  // The expected number goes through values::stored() too, because the comparison is exact and the
  // record holds the stored form, not the literal.
  EXPECT_EQ(e.time.value(), values::stored(p.time));
  EXPECT_EQ(e.amount.value(), values::stored(p.amount));
  EXPECT_EQ(e.elevation.value(), values::stored(p.elevation));
  // Scored afresh from the stored fields with Ann's weight of 130, so points or calories worked
  // out from a value that was later replaced would not match.
  const scoring::EntryScore s = scoring::score_entry(e.code, e.time, e.amount, e.elevation, 130);
  EXPECT_EQ(e.points, s.points);
  EXPECT_EQ(e.calories, s.calories);
}

// With the field option on, typing replaces the value a field offers; Enter keeps it.
INSTANTIATE_TEST_SUITE_P(
    Paths, LogFieldPaths,
    ::testing::Values(
        FieldPath{"distance_back_to_distance_and_time",
                  ui::script({"081226\r1\r30\r2\r", Key::Up, Key::Up, "40\r", "\r", "\r"}),
                  "260812", 1, 40, 2, 0},
        FieldPath{"treadmill_back_to_elevation_speed_and_time",
                  ui::script({"081226\r28\r30\r4\r5\r", Key::Up, Key::Up, Key::Up, "35\r", "\r",
                              "\r", "\r"}),
                  "260812", 28, 35, 4, 5},
        FieldPath{"treadmill_back_from_elevation_to_speed",
                  ui::script({"081226\r28\r30\r4\r5\r", Key::Up, Key::Up, "6\r", "\r", "\r"}),
                  "260812", 28, 30, 6, 5},
        // Golf never asks TIME; back from the holes the code and the holes are emptied.
        FieldPath{"golf_back_to_the_code",
                  ui::script({"081226\r13\r9\r", Key::Up, Key::Up, "13\r", "\r", "\r"}), "260812",
                  13, 0, 0, 0},
        FieldPath{"golf", ui::script("081226\r13\r18\r\r"), "260812", 13, 18, 0, 0},
        // Back from the time the code is emptied and the time too: Enter then gives 0, asked
        // again.
        FieldPath{"time_back_to_the_code",
                  ui::script({"081226\r1\r30", Key::Up, "4\r", "\r", "20\r", "\r"}), "260812", 4,
                  20, 0, 0},
        FieldPath{"code_back_to_the_date",
                  ui::script({Key::Up, "081226\r", "5", Key::Up, "091226\r", "\r", "20\r", "\r"}),
                  "260912", 5, 20, 0, 0},
        FieldPath{"rejected_dates_are_asked_again",
                  ui::script("133126\r\r022978\r022900\r4\r20\r\r"), "000229", 4, 20, 0, 0},
        FieldPath{"the_last_of_the_century", ui::script("123199\r4\r20\r\r"), "991231", 4, 20, 0,
                  0},
        FieldPath{"time_of_zero_asked_again", ui::script("081226\r4\r0\r\r15\r\r"), "260812", 4, 15,
                  0, 0},
        FieldPath{"limits_of_load", ui::script("081226\r10\r30\r11\r\r0\r\r"), "260812", 10, 30, 0,
                  0},
        FieldPath{"games_shown_whole", ui::script("081226\r6\r30.5\r3.5\r\r"), "260812", 6, 30.5,
                  3.5, 0}));

// Which field a key was read in, by the cursor's row (column 79 of row 24 is the code list).
std::string field_at(const ui::Screen& s) {
  switch (s.cursor_row) {
    case 5:
      return "user";
    case 7:
      return "date";
    case 8:
      return "code";
    case 9:
      return "time";
    case 10:
      return "distance";
    case 11:
      return "load";
    case 12:
      return "mph";
    case 15:
      return "elev";
    case 16:
      return "holes";
    case 17:
      return "arrows";
    case 24:
      return s.cursor_column == 79 ? "list" : "ok";
    default:
      // A key read on a row without a name here, such as row 13, appears in the result as "row
      // 13", so an unexpected stop fails the comparison and says where it was.
      return "row " + std::to_string(s.cursor_row);
  }
}

// The last name in `fields` is where the closing Esc was read. As repeated reads count once, an Up
// that stays in its field leaves no trace: Up and then a date at the date field give just one
// "date".
struct OrderCase {
  const char* name;
  std::vector<Key> keys;  // after the user ID
  const char* fields;     // where keys were read, a field read several times in a row once
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class LogFieldOrder : public LogScreen, public ::testing::WithParamInterface<OrderCase> {};

// Golf shows the idea: from the holes the prompt is reached, one Up returns to the holes and the
// next to the code, so "time" must appear in neither direction.
TEST_P(LogFieldOrder, AsksTheFieldsOfTheCodeInOrder) {
  std::vector<Key> keys = ui::script("1\r");
  keys.insert(keys.end(), GetParam().keys.begin(), GetParam().keys.end());
  for (Key k : ui::script("\x1b")) keys.push_back(k);
  run(keys);
  std::string fields;
  // Starts empty, which field_at() does not return, so the first snapshot is always added.
  std::string last;
  for (const ui::Screen& s : console->shown) {
    const std::string now = field_at(s);
    if (now == last) continue;
    fields += (fields.empty() ? "" : " ") + now;
    last = now;
  }
  EXPECT_EQ(fields, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Order, LogFieldOrder,
    ::testing::Values(
        OrderCase{"up_at_the_date_stays", ui::script({Key::Up, "081226\r"}), "user date code"},
        OrderCase{"distance_and_back_up_to_the_date",
                  ui::script({"081226\r1\r30\r2\r", Key::Up, Key::Up, Key::Up, Key::Up}),
                  "user date code time distance ok distance time code date"},
        OrderCase{"no_amount_confirm_back_to_the_time",
                  ui::script({"081226\r4\r30\r", Key::Up, Key::Up}),
                  "user date code time ok time code"},
        OrderCase{"treadmill_confirm_back_to_the_elevation",
                  ui::script({"081226\r28\r30\r4\r5\r", Key::Up, Key::Up, Key::Up}),
                  "user date code time mph elev ok elev mph time"},
        OrderCase{"golf_skips_the_time_both_ways",
                  ui::script({"081226\r13\r18\r", Key::Up, Key::Up}),
                  "user date code holes ok holes code"},
        OrderCase{"an_empty_code_shows_the_list_then_asks_the_code",
                  ui::script({"081226\r\r", "x", "35\r20\r5\r"}),
                  "user date code list code time arrows ok"},
        OrderCase{"a_confirmed_entry_starts_again_at_the_user",
                  ui::script({"081226\r10\r20\r3\r\r"}), "user date code time load ok user"}));

TEST_F(LogScreen, FieldsRefuseOutOfRangeValuesWithTheToolkitMessage) {
  // The elevation 31 is refused, x answers the message, 5 is then accepted, and Esc leaves at the
  // confirmation.
  run(ui::script("1\r081226\r28\r30\r4\r31\rx5\r\x1b"));
  // The message stands only until its key is read, so every snapshot is searched instead of the
  // last one.
  bool shown = false;
  for (const ui::Screen& s : console->shown) {
    shown = shown || row_of(s, 25).starts_with(
                         "Error value must be in the range 0 to 30 - press any key to resume");
  }
  EXPECT_TRUE(shown);
}

TEST_F(LogScreen, ARejectedDateLeavesTheFieldEmpty) {
  // 1978 is no leap year, so February 29 is refused. The Esc is then read in the date field, which
  // makes the last snapshot the field as it is asked again.
  run(ui::script("1\r022978\r\x1b"));
  ASSERT_GE(console->shown.size(), 2u);
  const ui::Screen& again = console->shown.back();
  EXPECT_EQ(again.cursor_column, 19);
  EXPECT_EQ(again.cursor_row, 7);
  EXPECT_EQ(text_at(again, 19, 7, 8), "        ");
  EXPECT_GE(console->bell_count(), 1);
}

TEST_F(LogScreen, TheCodeListPopsUpOnAnEmptyCodeAndTheCodeIsAskedAgain) {
  // An empty code and a typed 0 must both bring up the list.
  for (const char* code : {"\r", "0\r"}) {
    SCOPED_TRACE(code);
    run(ui::script({"1\r081226\r", code, "x", "\x1b"}));
    const ui::Screen* list = first_shown_at(79, 24);
    ASSERT_NE(list, nullptr);
    // The list covers rows 8 to 24, its last line sharing row 24 with the waiting cursor. The
    // drawn row and code_list_popup_line() are checked against the same text, so neither can drift
    // from the other.
    for (int i = 0; i < 17; ++i) {
      EXPECT_EQ(row_of(*list, 8 + i), kPopUp[static_cast<std::size_t>(i)]) << "row " << 8 + i;
      EXPECT_EQ(code_list_popup_line(i), kPopUp[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(list->at(1, 9).fg, ui::colour::light_grey);
    EXPECT_EQ(text_at(*list, 19, 7, 8), "08/12/26");

    // The x has closed the list and the code is asked again. Everything the list covered must be
    // drawn anew or blanked, while the date and the user above it keep their values.
    const ui::Screen& after = console->shown.back();
    EXPECT_EQ(after.cursor_column, 25);
    EXPECT_EQ(after.cursor_row, 8);
    EXPECT_EQ(row_of(after, 8), "AEROBIC CD                     (1..49, HIT 'ENTER' TO SEE LIST)");
    EXPECT_EQ(row_of(after, 16), "NO. OF HOLES                   (GOLF)");
    EXPECT_EQ(row_of(after, 19), "");
    EXPECT_EQ(row_of(after, 20), "POINTS EARNED                  CALORIES BURNED");
    for (int row = 21; row <= 25; ++row) EXPECT_EQ(row_of(after, row), "") << row;
    EXPECT_EQ(text_at(after, 19, 7, 8), "08/12/26");
    EXPECT_EQ(row_of(after, 5).substr(0, 30), "USER ID   1   NAME Ann Example");
  }
}

TEST_F(LogScreen, AnswerNoWritesNothingAndStartsAgainAtTheUser) {
  const auto master = bytes("kelvmast.dat");
  const auto history = bytes("hist001.dat");
  // The entry is complete up to the prompt, so the answer n is the only thing that keeps it out of
  // the files.
  run(ui::script("1\r081226\r1\r30\r2\rn\r\x1b"));
  EXPECT_EQ(bytes("kelvmast.dat"), master);
  EXPECT_EQ(bytes("hist001.dat"), history);
  const ui::Screen& next = console->shown.back();
  EXPECT_EQ(next.cursor_column, 9);
  EXPECT_EQ(next.cursor_row, 5);
  EXPECT_EQ(text_at(next, 19, 7, 8), "08/12/26") << "the date stays for the next entry";
  // Thirteen columns from 19 reach up to the hint in column 32, so no part of the old time may
  // remain in between.
  EXPECT_EQ(text_at(next, 19, 9, 13), std::string(13, ' '));
  EXPECT_EQ(row_of(next, 24), "");
}

// A shorter age after a three-digit one (ages go to 999) leaves no digit of the longer.
TEST_F(LogScreen, TheNextUsersAgeLeavesNothingOfTheLastOne) {
  testing::write_users({{"Ann Example", "F", 130, 104}, {"Bob Sample", "M", 150, 35}});
  // Ann's entry is declined only to get back to the user ID; Bob is then chosen and Esc leaves at
  // his date.
  run(ui::script("1\r081226\r1\r30\r2\rn\r2\r\x1b"));
  const ui::Screen* ann = first_shown_at(19, 7);
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(text_at(*ann, 68, 5, 3), "104");
  const ui::Screen& bob = console->shown.back();
  EXPECT_EQ(text_at(bob, 20, 5, 10), "Bob Sample");
  // The third column has to be a blank: with the 4 of 104 left standing, the age would read 354.
  EXPECT_EQ(text_at(bob, 68, 5, 3), "35 ");
}

TEST_F(LogScreen, EscLeavesFromEveryFieldWithoutWriting) {
  const auto master = bytes("kelvmast.dat");
  const auto history = bytes("hist001.dat");
  // Each prefix stops in the field named beside it, where the Esc added below is read.
  const char* prefixes[] = {
      "",                        // user ID
      "1\r",                     // date
      "1\r081226\r",             // code
      "1\r081226\r1\r",          // time
      "1\r081226\r1\r30\r",      // distance
      "1\r081226\r28\r30\r",     // MPH
      "1\r081226\r28\r30\r4\r",  // ELEV FACTOR
      "1\r081226\r13\r",         // NO. OF HOLES
      "1\r081226\r1\r30\r2\r",   // confirmation
  };
  // All rounds share one folder, so a write in any of them would also fail the rounds after it.
  for (const char* prefix : prefixes) {
    SCOPED_TRACE(testing_support::readable(prefix));
    run(ui::script(std::string(prefix) + "\x1b"));
    EXPECT_TRUE(testing_support::blank(ui::screen()));
    EXPECT_EQ(bytes("kelvmast.dat"), master);
    EXPECT_EQ(bytes("hist001.dat"), history);
  }
  // At the date of the next entry, after one was written: only the confirmed entry is there.
  run(ui::script("1\r081226\r1\r30\r2\r\r2\r\x1b"));
  EXPECT_TRUE(testing_support::blank(ui::screen()));
  // Ann has record 0 and the confirmed entry; Bob was chosen but nothing was confirmed for him, so
  // he has record 0 alone.
  EXPECT_EQ(testing::read_history_file(1).size(), 2u);
  EXPECT_EQ(testing::read_history_file(2).size(), 1u);
}

TEST_F(LogScreen, UserZeroOrEscAtTheUserLeaves) {
  // The ID 0 leaves by itself, so this script has no Esc.
  run(ui::script("0\r"));
  EXPECT_TRUE(testing_support::blank(ui::screen()));
  // With two users, 3 is the first ID out of range; x answers the refusal and Esc is read back in
  // the field.
  run(ui::script({Key::Up, "3\r", "x", "\x1b"}));  // above the highest ID: refused, asked again
  EXPECT_TRUE(testing_support::blank(ui::screen()));
}

TEST_F(LogScreen, WithoutFullAccessTheOwnUserLogsWithoutAnIdField) {
  testing::write_password_file(testing::personal_login(2));
  // The script begins with the date, since this login offers no field for the ID.
  run(ui::script("081226\r4\r20\r\r\x1b"));
  const ui::Screen& first = console->shown.front();
  EXPECT_EQ(first.cursor_column, 19) << "straight to the date";
  EXPECT_EQ(first.cursor_row, 7);
  EXPECT_EQ(row_of(first, 5).substr(0, 29), "USER ID   2   NAME Bob Sample");
  EXPECT_EQ(testing::read_history_file(2).size(), 2u);
  EXPECT_EQ(testing::read_history_file(1).size(), 1u);
  // Months count from 0, so index 7 is August, the month of the entry.
  EXPECT_EQ(testing::read_user(2).totals(4).minutes[7], 20);
  // The next entry is again the own user's: straight to the date once more.
  EXPECT_EQ(console->shown.back().cursor_row, 7);
}

TEST_F(LogScreen, AccessDecidesWhetherTheIdIsAsked) {
  struct Case {
    testing::Login login;
    bool asks;
  };
  // The ID is asked when the system password was typed exactly, or when passwords are not
  // required, as with N or an empty setting. A small y requires them just as Y does.
  const Case cases[] = {
      {{"boss", 2, "boss", "Y"}, true},   // the system password
      {{"boss", 2, "pine", "N"}, true},   // passwords not required
      {{"boss", 2, "pine", ""}, true},    //
      {{"boss", 2, "pine", "y"}, false},  // a personal password
      {{"boss", 2, "Boss", "Y"}, false},  // letter case counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login.typed + " " + c.login.require_passwords);
    testing::write_password_file(c.login);
    run(ui::script("\x1b"));
    // Row 5 is the user ID field and row 7 the date, so the first key read tells which of them the
    // screen began with.
    EXPECT_EQ(console->shown.front().cursor_row, c.asks ? 5 : 7);
  }
}

TEST_F(LogScreen, AnOwnHistoryFileThatCannotBeOpenedIsNamedAndTheScreenLeaves) {
  std::filesystem::remove("hist002.dat");
  testing::write_password_file(testing::personal_login(2));
  // The one key answers the notice. No Esc follows, because with a personal login there is no
  // other user to ask for and the screen must leave by itself.
  run(ui::script("x"));
  const ui::Screen& notice = console->shown.back();
  EXPECT_EQ(row_of(notice, 24), "cannot open hist002.dat - hit any 'key' to continue");
  EXPECT_EQ(console->bell_count(), 1);
  EXPECT_TRUE(testing_support::blank(ui::screen()));
}

TEST_F(LogScreen, WithFullAccessAHistoryFileThatCannotBeOpenedAsksTheUserAgain) {
  std::filesystem::remove("hist002.dat");
  // Unlike with a personal login, no key is spent on a notice: the Esc is already read at the user
  // ID, with the name of the refused user still shown.
  run(ui::script("2\r\x1b"));
  const ui::Screen& again = console->shown.back();
  EXPECT_EQ(again.cursor_row, 5);
  EXPECT_EQ(text_at(again, 20, 5, 10), "Bob Sample");
}

// The person in charge logging for the same user again goes on from the record in memory.
// For the same user again the record in memory goes on, so it must hold the first entry too.
TEST_F(LogScreen, TheSameUserAgainGoesOnFromTheFirstEntry) {
  run(ui::script("1\r081226\r4\r20\r\r1\r\r4\r10\r\r\x1b"));
  const data::MasterRecord m = testing::read_user(1);
  // 20 minutes from the first entry and 10 from the second. Had the second started from the record
  // as it was before the first, only 10 would be left.
  EXPECT_EQ(m.totals(4).minutes[7], 30);
  const std::vector<HistoryRecord> history = testing::read_history_file(1);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(m.points[7].value(),
            values::stored(history[1].points.value() + history[2].points.value()));
}

// A user whose history file does not open is read, then left: the same user as before must not
// go on from that other user's record, or it would be written over the first user's.
TEST_F(LogScreen, AUserWhoseHistoryDoesNotOpenLeavesNothingOfItsRecordForThePreviousUser) {
  std::filesystem::remove("hist002.dat");
  // Read before the run, to compare with what is on file afterwards.
  const data::MasterRecord bob = testing::read_user(2);
  // Ann logs 20 minutes, Bob is chosen and fails to open, then Ann is chosen again, keeps the date
  // with Enter and logs 10 more.
  run(ui::script("1\r081226\r4\r20\r\r2\r1\r\r4\r10\r\r\x1b"));
  const data::MasterRecord ann = testing::read_user(1);
  EXPECT_EQ(ann.user_id, 1);
  EXPECT_EQ(ann.name, "Ann Example");
  EXPECT_EQ(ann.weight, 130);
  EXPECT_EQ(ann.totals(4).minutes[7], 30);
  EXPECT_EQ(testing::read_history_file(1).size(), 3u);
  // Still two records: the second entry was written in place, neither appended nor put in a third
  // slot.
  EXPECT_EQ(testing::file_bytes("kelvmast.dat").size(), 2 * data::MasterRecord::kSize);
  const data::MasterRecord bob_after = testing::read_user(2);
  EXPECT_EQ(bob_after.name, bob.name);
  EXPECT_EQ(bob_after.totals(4).minutes[7], 0);
  // The screen shows whom the entry is for.
  const ui::Screen* second_date = nullptr;
  // Does not stop at the first match, so it ends on the last date prompt, the one of Ann's second
  // entry; first_shown_at() would give the first entry's.
  for (const ui::Screen& s : console->shown) {
    if (s.cursor_column == 19 && s.cursor_row == 7) second_date = &s;
  }
  ASSERT_NE(second_date, nullptr);
  EXPECT_EQ(text_at(*second_date, 20, 5, 11), "Ann Example");
}

}  // namespace
}  // namespace kelv::logging
