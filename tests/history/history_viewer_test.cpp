/*
 * Drives the history viewer with scripted keys over real data files in a temporary folder, and
 * checks both the screens it showed and the files it left. The fixture writes the login, four
 * users and their logged entries; run() plays one script, after which shown_at() picks out the
 * screens by cursor position. Deletions are checked on both sides: the entry must leave the
 * history file, and its share must leave the month's sums in the master file. A few tests call the
 * line-formatting functions directly, without a script.
 */
#include "history/history_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scoring/bookkeeping.h"
#include "support/screen_data.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"

namespace kelv::history {
namespace {

using data::HistoryRecord;
using data::MasterRecord;
using testing::RecordingConsole;
using testing::text_at;
using ui::Key;
using values::Real6;

// Indexes into the per-month arrays of a MasterRecord, counted from 0. The functions that format
// monthly lines take the month from 1, so March is 2 here and 3 there.
constexpr std::size_t kMarch = 2;
constexpr std::size_t kAugust = 7;
constexpr std::size_t kSeptember = 8;

// Drops the blanks that fill the row up to the screen width, so expected texts can end at their
// last character; a blank row gives an empty string.
std::string row_of(const ui::Screen& s, int row) {
  std::string text = s.row_text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The record number shown on a list row, or -1.
int record_on(const ui::Screen& s, int row) {
  // Reads three columns, which is enough for the lists of up to 20 entries it is used on. stoi
  // skips the leading blanks, but a row marked DEL would make it throw.
  const std::string number = text_at(s, 1, row, 3);
  return number == "   " ? -1 : std::stoi(number);
}

TEST(HistoryEntryLine, LaysOutEachKindOfEntry) {
  const auto entry = [](const char* date, int code, double time, double amount, double elevation,
                        double points, double calories) {
    HistoryRecord e;
    e.date = values::LStr<6>::from(date);
    e.code = static_cast<std::int16_t>(code);
    e.time = Real6::from_double(time);
    e.amount = Real6::from_double(amount);
    e.elevation = Real6::from_double(elevation);
    e.points = Real6::from_double(points);
    e.calories = Real6::from_double(calories);
    return e;
  };
  struct Case {
    long record;
    HistoryRecord entry;
    std::string line;
  };
  // The cases cover what is rounded, cut or left blank: 5.25 points show as 5.3 and 99.95 calories
  // as 100.0, while golf's 18.9 shows as 18 and an amount of 3.9 under code 6 as 3. Elevation
  // appears only for the treadmill, and hockey has no amount at all.
  const Case cases[] = {
      {20, entry("260320", 1, 30, 2, 0, 5, 113.1),
       " 20 260320  1 walk/jog/run             30.0       2.0               5.0   113.1"},
      {7, entry("260815", 28, 30, 3.5, 12, 5.25, 296),
       "  7 260815 28 treadmill                30.0       3.5      12.0     5.3   296.0"},
      {1, entry("991231", 13, 18.9, 0, 0, 3, 1296),
       "  1 991231 13 golf                       18                         3.0  1296.0"},
      {12, entry("260101", 6, 30.5, 3.9, 0, 4.575, 212.3),
       " 12 260101  6 hndball/squash/rcqtbll   30.5         3               4.6   212.3"},
      {3, entry("260101", 35, 45.7, 60.2, 0, 0, 99.95),
       "  3 260101 35 archery                    45        60               0.0   100.0"},
      {999, entry("260101", 4, 20, 0, 0, 3, 70),
       "999 260101  4 hockey/lacrosse          20.0                         3.0    70.0"},
      // A value wider than its columns takes its room from the name: nothing is cut at 80.
      {5, entry("260101", 4, 1234567.8, 0, 0, 185185.17, 70),
       "  5 260101  4 hockey/lacrosse    1234567.8                      185185.2    70.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(history_entry_line(c.record, c.entry), c.line) << c.entry.code;
  }
  // Record numbers as wide as the largest one: the calories stay whole.
  const HistoryRecord calories = entry("260101", 3, 30, 1500, 0, 7.5, 1234.5);
  // The argument is one above the largest record number, as a file's record count is with its
  // header included: 1000 means numbers up to 999 and three columns, 1001 means 1000 and four.
  EXPECT_EQ(record_number_width(1000), 3);
  EXPECT_EQ(record_number_width(1001), 4);
  EXPECT_EQ(record_number_width(10001), 5);
  // The extra digit of 10000 is paid for with one blank less after the name, so both lines still
  // end in column 80.
  EXPECT_EQ(history_entry_line(1000, calories, 4),
            "1000 260101  3 swimming                 30.0    1500.0               7.5  1234.5");
  EXPECT_EQ(history_entry_line(10000, calories, 5),
            "10000 260101  3 swimming                30.0    1500.0               7.5  1234.5");
}

// Gives each test a fresh folder with the same four users. User 1 fills more than one list page,
// user 2 has entries in two months, user 3 has no history file and user 4 has one with only its
// header.
class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_password_file(testing::system_login());
    // Users are numbered from 1 in this order; the false is what leaves Cy Nofile, number 3,
    // without a history file.
    testing::write_users({{"Ann Example", "F", 130, 41},
                          {"Bob Sample", "M", 150, 35},
                          {"Cy Nofile", "M", 160, 50, false},
                          {"Dee Empty", "F", 120, 30}});
    // Record k of user 1 is dated March k and lasts 30 + k minutes.
    for (int day = 1; day <= 20; ++day) {
      const std::string date = "2603" + std::string(day < 10 ? "0" : "") + std::to_string(day);
      testing::log_entry(1, {date, 1, 30.0 + day, 2 + day * 0.13});
    }
    // These become records 1, 2 and 3 of user 2. The first two share August, a very large entry
    // beside a tiny one, and golf is alone in September.
    bike = testing::log_entry(2, {"260801", 2, 300, 100});
    walk = testing::log_entry(2, {"260802", 1, 29.999, 1});
    golf = testing::log_entry(2, {"260915", 13, 18});
  }

  // Plays one script from start to end and needs every key of it used, so a viewer that returns
  // too early fails here. Each call makes a new console, and the recorded screens of the call
  // before are gone.
  void run(std::vector<Key> keys) {
    console = std::make_unique<RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
    run_history_viewer();
    EXPECT_EQ(console->keys_left(), 0u) << "the viewer left before the script ended";
  }

  // The screens at the key reads with the cursor at column,row, in order.
  std::vector<const ui::Screen*> shown_at(int column, int row) const {
    // The cursor tells which field is being read: 9,4 is the user ID, 17,5 the month, 37,5 the
    // scroll question and 73,5 the deletion question for three-digit numbers. Typing a digit moves
    // the cursor on, but y or n leaves it in place, so "y" and Enter count as two screens. The
    // pointers go into console->shown and are invalid after the next run().
    std::vector<const ui::Screen*> found;
    for (const ui::Screen& s : console->shown) {
      if (s.cursor_column == column && s.cursor_row == row) found.push_back(&s);
    }
    return found;
  }

  std::vector<int> records_listed(const ui::Screen& s) const {
    std::vector<int> records;
    // The list area is rows 7 to 23, which makes 17 entries a page.
    for (int row = 7; row <= 23; ++row) {
      if (record_on(s, row) >= 0) records.push_back(record_on(s, row));
    }
    return records;
  }

  // Counts downwards with both ends included, as the list does: range(20, 4) is the 17 numbers of
  // a full first page.
  static std::vector<int> range(int from, int down_to) {
    std::vector<int> r;
    for (int k = from; k >= down_to; --k) r.push_back(k);
    return r;
  }

  std::vector<std::uint8_t> bytes(const char* name) const { return testing::read_bytes(name); }

  // As a member it is set up before SetUp runs, so the relative file names used there and in the
  // tests already fall inside the temporary folder.
  testing::TempFolder folder{testing::Current::enter};
  ui::MemoryPrinter printer;
  std::unique_ptr<RecordingConsole> console;
  HistoryRecord bike, walk, golf;
};

TEST_F(Viewer, DrawsItsLabelsAndTheUser) {
  run(ui::script("1\r\x1b"));
  const ui::Screen& s = *shown_at(17, 5).front();
  EXPECT_EQ(text_at(s, 30, 1, 20), "KELVORAN PELTRANOVIX");
  EXPECT_EQ(text_at(s, 30, 2, 20), "VIEW AEROBIC HISTORY");
  EXPECT_EQ(row_of(s, 4), "USER ID   1   NAME Ann Example            SEX F   WEIGHT 130   AGE 41");
  EXPECT_EQ(row_of(s, 5), "MONTHLY SUMMARY    (1..12)   SCROLL   (Y)   DELETE RECORD NO.");
  EXPECT_EQ(row_of(s, 6),
            "REC DATE   CD EXERCISE                 E N T R Y    F I E L D S  POINTS    CALS");
  EXPECT_EQ(row_of(s, 24), "                          TOTALS FOR");
  EXPECT_EQ(s.at(1, 6).fg, ui::colour::light_grey);
  EXPECT_EQ(s.at(1, 7).fg, ui::colour::white);
  EXPECT_EQ(s.at(1, 7).bg, ui::colour::blue);
  EXPECT_TRUE(testing::blank(ui::screen()));
}

TEST_F(Viewer, ListsSeventeenAPageNewestFirstAndScrolls) {
  // User 1, Enter past the month, then y to scroll. The second page holds only three entries and
  // skips the scroll question, so one Enter past the month leads straight to the record number,
  // where 0 ends the listing.
  run(ui::script("1\r\ry\r\r0\r\x1b"));
  const auto scroll = shown_at(37, 5);
  ASSERT_EQ(scroll.size(), 2u) << "only the full page asks to scroll (read for y and Enter)";
  EXPECT_EQ(records_listed(*scroll[0]), range(20, 4));
  EXPECT_EQ(text_at(*scroll[0], 1, 7, 10), " 20 260320");
  EXPECT_EQ(text_at(*scroll[0], 1, 23, 10), "  4 260304");
  const auto months = shown_at(17, 5);
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(records_listed(*months[1]), range(3, 1));
  EXPECT_EQ(text_at(*months[1], 1, 9, 10), "  1 260301");
  // Record number 0 ends the user's listing: the ID is asked again.
  EXPECT_EQ(console->shown.back().cursor_column, 9);
  EXPECT_EQ(console->shown.back().cursor_row, 4);
}

TEST_F(Viewer, AFullLastPageStillAsksToScrollAndYesEndsTheListing) {
  for (int i = 0; i < 3; ++i) {
    std::vector<HistoryRecord> h = testing::read_history_file(1);
    // Index 0 is the header, so this takes out the oldest entry. Three rounds leave 17 entries,
    // exactly one page, renumbered 1 to 17.
    h.erase(h.begin() + 1);
    data::rewrite_history(1, h);
  }
  run(ui::script("1\r\ry\r\x1b"));
  const auto scroll = shown_at(37, 5);
  ASSERT_EQ(scroll.size(), 2u);
  EXPECT_EQ(records_listed(*scroll[0]), range(17, 1));
  EXPECT_EQ(console->shown.back().cursor_row, 4) << "back at the user ID";
}

TEST_F(Viewer, TheRecordNumberMustBeOnThePageShown) {
  const auto master = bytes("kelvmast.dat");
  const auto history = bytes("hist001.dat");
  // The page shows 20 to 4, so 3 and 21 are refused and asked again. Record 4 is then declined
  // with Enter alone, which takes the preset N, and record 20 with a typed n; after each the
  // script passes the month and scroll fields anew.
  run(ui::script("1\r\r\r3\r21\r4\r\r\r\r20\rn\r\r\r0\r\x1b"));
  EXPECT_EQ(console->bell_count(), 2) << "3 and 21 are not on the page";
  const auto asks = shown_at(73, 5);
  ASSERT_EQ(asks.size(), 3u);  // Enter; n and Enter
  // The entry to delete blinks on its own row with DEL in place of its number.
  const ui::Screen& fourth = *asks[0];
  EXPECT_EQ(text_at(fourth, 1, 23, 10), "DEL 260304");
  EXPECT_TRUE(fourth.at(1, 23).blink);
  EXPECT_TRUE(fourth.at(79, 23).blink);
  EXPECT_EQ(fourth.at(1, 23).fg, ui::colour::white);
  EXPECT_FALSE(fourth.at(1, 22).blink);
  EXPECT_EQ(text_at(fourth, 63, 5, 11), "  4 (Y) ? N");
  EXPECT_EQ(text_at(*asks[1], 1, 7, 10), "DEL 260320");
  EXPECT_EQ(bytes("kelvmast.dat"), master);
  EXPECT_EQ(bytes("hist001.dat"), history);
  // After a no the page is listed again from its first entry, without the prompt.
  const auto months = shown_at(17, 5);
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(records_listed(*months[1]), range(20, 4));
  EXPECT_FALSE(months[1]->at(1, 23).blink);
  EXPECT_EQ(row_of(*months[1], 5), "MONTHLY SUMMARY    (1..12)   SCROLL   (Y)   DELETE RECORD NO.");
}

// Entries from 1,000 on: the record number field is as wide as the largest number, and every
// line keeps its calories inside column 80.
TEST_F(Viewer, EntriesFromOneThousandOnCanBeDeletedAndNoLineIsCut) {
  for (const long entries : {1000L, 10000L}) {
    SCOPED_TRACE(entries);
    HistoryRecord e;
    e.date = values::LStr<6>::from("260101");
    e.code = 3;
    e.time = Real6::from_double(30);
    e.amount = Real6::from_double(1500);
    e.calories = Real6::from_double(1234.5);
    // Record k starts at k times the record size, with the header in place 0, hence one record
    // more than there are entries. Writing the file directly skips the logging, so none of these
    // entries is counted in the user's month.
    std::vector<std::uint8_t> bytes((static_cast<std::size_t>(entries) + 1) * HistoryRecord::kSize);
    data::encode(data::history_header(), bytes.data());
    for (long k = 1; k <= entries; ++k) data::encode(e, bytes.data() + k * HistoryRecord::kSize);
    std::ofstream("hist004.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string last = std::to_string(entries);
    run(ui::script("4\r\r\r" + last + "\ry\r\r\r0\r\x1b"));
    // The header and the remaining entries: 1001 records less the deleted one make 1000.
    EXPECT_EQ(testing::read_history_file(4).size(), static_cast<std::size_t>(entries));
    // Each digit beyond three moves the question one column to the right: the answer stands in
    // column 74 for 1000 and 75 for 10000.
    const auto asked = shown_at(73 + static_cast<int>(last.size()) - 3, 5);
    ASSERT_FALSE(asked.empty()) << "no deletion question";
    EXPECT_EQ(text_at(*asked[0], 63, 5, last.size() + 6), last + " (Y) ?");
    const ui::Screen& first = *shown_at(17, 5).front();
    EXPECT_EQ(row_of(first, 7).substr(0, last.size() + 7), last + " 260101");
    EXPECT_EQ(row_of(first, 7).substr(74), "1234.5");
    // The next number is one digit shorter and must be padded on the left: 999 shows as " 999"
    // under 1000.
    EXPECT_EQ(row_of(first, 8).substr(0, last.size()), " " + std::to_string(entries - 1));
  }
}

TEST_F(Viewer, DeletingAnEntryRewritesTheHistoryAndTakesItOutOfTheMonth) {
  MasterRecord expected = testing::read_user(1);
  const std::vector<HistoryRecord> before = testing::read_history_file(1);
  // The expected sums come from applying the scoring rule to a copy of the record before the
  // viewer runs. March keeps 19 other entries, hence has_entries.
  ASSERT_TRUE(scoring::remove_entry(expected, before[5], scoring::MonthAfterDeletion::has_entries));

  run(ui::script("1\r\r\r5\ry\r\r\r0\r\x1b"));

  const std::vector<HistoryRecord> after = testing::read_history_file(1);
  ASSERT_EQ(after.size(), 20u);
  EXPECT_TRUE(data::is_history_header(after[0]));
  for (std::size_t k = 1; k < after.size(); ++k) {
    // Records below the deleted number 5 keep their place and later ones move down by one, so the
    // new record 5 is the old 6.
    const std::size_t was = k < 5 ? k : k + 1;
    EXPECT_EQ(after[k].date, before[was].date) << k;
    EXPECT_EQ(after[k].time, before[was].time) << k;
  }
  const MasterRecord m = testing::read_user(1);
  EXPECT_EQ(m.points[kMarch], expected.points[kMarch]);
  EXPECT_EQ(m.calories[kMarch], expected.calories[kMarch]);
  EXPECT_EQ(m.fitness_level[kMarch], expected.fitness_level[kMarch]);
  int minutes = 0;
  // Adds up what the other 19 entries lasted: 810 minutes for all twenty less the 35 of day 5,
  // which is 775.
  for (int day = 1; day <= 20; ++day) minutes += day == 5 ? 0 : 30 + day;
  EXPECT_EQ(m.totals(1).minutes[kMarch], minutes);
  EXPECT_EQ(m.totals(1).real_amount[kMarch], expected.totals(1).real_amount[kMarch]);
  EXPECT_FALSE(std::filesystem::exists("temp001.dat"));

  // The page shows the same entries less the deleted one, and the next older one at the bottom.
  const auto months = shown_at(17, 5);
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(records_listed(*months[1]), range(19, 3));
  EXPECT_EQ(text_at(*months[1], 1, 21, 10), "  5 260306");
  EXPECT_EQ(row_of(*months[1], 5), "MONTHLY SUMMARY    (1..12)   SCROLL   (Y)   DELETE RECORD NO.");
  const auto deleting = shown_at(37, 5);
  // The scroll question comes once before the deletion and once after it, because 19 entries still
  // fill the page.
  ASSERT_EQ(deleting.size(), 2u);
}

TEST_F(Viewer, TakingBackKeepsARealRemainderAndEmptiesAnEmptiedMonth) {
  // September's only entry, then August's big one beside a walk worth 0.0000667 points.
  run(ui::script("2\r\r3\ry\r\r1\ry\r\r0\r\x1b"));
  MasterRecord m = testing::read_user(2);
  EXPECT_EQ(m.points[kSeptember].value(), 0);
  EXPECT_EQ(m.calories[kSeptember].value(), 0);
  EXPECT_EQ(m.fitness_level[kSeptember], 0);
  EXPECT_EQ(m.totals(13).minutes[kSeptember], 0);
  EXPECT_GT(m.points[kAugust].value(), 0);
  // The walk's points are what remains after a far larger number was added and subtracted again,
  // so they are compared within a tolerance. The remainder must survive, however small, because
  // the month still has an entry.
  EXPECT_NEAR(m.points[kAugust].value(), walk.points.value(), 1e-9);
  EXPECT_NEAR(m.calories[kAugust].value(), walk.calories.value(), 1e-9);
  EXPECT_EQ(m.fitness_level[kAugust], 1);
  EXPECT_EQ(m.totals(2).minutes[kAugust], 0);
  // The walk of 29.999 minutes is counted as 30 whole minutes in the month.
  EXPECT_EQ(m.totals(1).minutes[kAugust], 30);
  ASSERT_EQ(testing::read_history_file(2).size(), 2u);

  // The walk was the last of August: nothing is left of the month's sums. Deleting the last
  // entry of the file ends the listing.
  run(ui::script("2\r\r1\ry\r\x1b"));
  m = testing::read_user(2);
  EXPECT_EQ(m.points[kAugust].value(), 0);
  EXPECT_EQ(m.calories[kAugust].value(), 0);
  EXPECT_EQ(m.fitness_level[kAugust], 0);
  EXPECT_EQ(testing::read_history_file(2).size(), 1u);
}

TEST_F(Viewer, AMonthDeletedEntryByEntryEndsAtExactlyZero) {
  std::string keys = "1\r";
  // Deletes the newest entry each time, so n is also the number of entries left. From 17 up the
  // page is full and a second Enter must pass the scroll question; below that only the month field
  // comes first.
  for (int n = 20; n >= 1; --n)
    keys += std::string(n >= 17 ? "\r\r" : "\r") + std::to_string(n) + "\ry\r";
  run(ui::script(keys + "\x1b"));
  const MasterRecord m = testing::read_user(1);
  EXPECT_EQ(m.points[kMarch].value(), 0);
  EXPECT_EQ(m.calories[kMarch].value(), 0);
  EXPECT_EQ(m.fitness_level[kMarch], 0);
  EXPECT_EQ(m.totals(1).minutes[kMarch], 0);
  // Points and calories must end at exactly zero, but the distance is a sum of fractions taken
  // back one by one and may keep a rounding remainder.
  EXPECT_NEAR(m.totals(1).real_amount[kMarch].value(), 0, 1e-9);
  EXPECT_EQ(testing::read_history_file(1).size(), 1u);
}

TEST_F(Viewer, AUserOfWeightZeroHasEachDeletedEntryTakenOutOfTheMonth) {
  // Without a weight the per-pound rules give no calories: the month holds only points.
  MasterRecord dee = testing::read_user(4);
  dee.weight = 0;
  {
    // The inner block ends the life of the open master file before log_entry and the viewer work
    // with it.
    data::RecordFile master = data::open_master_file();
    data::write_master(master, 4, dee);
  }
  const HistoryRecord run_entry = testing::log_entry(4, {"260301", 1, 60, 4});  // 11 points
  testing::log_entry(4, {"260302", 2, 60, 30});                                 // 88.5 points
  MasterRecord m = testing::read_user(4);
  ASSERT_EQ(m.calories[kMarch].value(), 0);
  // Both entries count: 11 and 88.5 points make 99.5, level 3, although the calories are 0. Zero
  // calories therefore do not mean that a month is empty.
  ASSERT_EQ(m.fitness_level[kMarch], 3);

  run(ui::script("4\r\r2\ry\r\r0\r\x1b"));  // the cycling, shown on top
  m = testing::read_user(4);
  EXPECT_NEAR(m.points[kMarch].value(), run_entry.points.value(), 1e-9);
  EXPECT_EQ(m.calories[kMarch].value(), 0);
  EXPECT_EQ(m.fitness_level[kMarch], 1);
  EXPECT_EQ(m.totals(1).minutes[kMarch], 60);
  EXPECT_EQ(m.totals(1).real_amount[kMarch].value(), 4);
  EXPECT_EQ(m.totals(2).minutes[kMarch], 0);
  EXPECT_NEAR(m.totals(2).real_amount[kMarch].value(), 0, 1e-9);
  EXPECT_EQ(monthly_totals_line(m, 3), "March     Fitness Level 1     11.0     0.0");

  run(ui::script("4\r\r1\ry\r\x1b"));  // the last entry: the listing ends
  m = testing::read_user(4);
  EXPECT_EQ(m.points[kMarch].value(), 0);
  EXPECT_EQ(m.fitness_level[kMarch], 0);
  EXPECT_EQ(m.totals(1).minutes[kMarch], 0);
  EXPECT_NEAR(m.totals(1).real_amount[kMarch].value(), 0, 1e-9);
  EXPECT_EQ(testing::read_history_file(4).size(), 1u);
}

// As year end leaves a month: nothing of the entry is counted in it any more.
TEST_F(Viewer, AnEntryOfAClearedMonthChangesOnlyTheHistory) {
  MasterRecord m = testing::read_user(2);
  m.points[kSeptember] = Real6{};
  m.calories[kSeptember] = Real6{};
  // The totals of every exercise code are cleared for September, but the fitness level is left as
  // it stands, so the byte comparison below also shows that the deletion does not touch it.
  for (data::CodeTotals& t : m.exercise_totals) {
    t.minutes[kSeptember] = 0;
    t.real_amount[kSeptember] = Real6{};
    t.whole_amount[kSeptember] = 0;
  }
  {
    data::RecordFile master = data::open_master_file();
    data::write_master(master, 2, m);
  }
  const auto before = bytes("kelvmast.dat");
  run(ui::script("2\r\r3\ry\r\r0\r\x1b"));
  EXPECT_EQ(bytes("kelvmast.dat"), before);
  // The header, the bike ride and the walk remain; golf is gone from the history even though the
  // master file did not change.
  EXPECT_EQ(testing::read_history_file(2).size(), 3u);
}

TEST_F(Viewer, ShowsTheMonthOnThreePagesAndListsThePageAgain) {
  // Month 8 shows three pages, each left with an x. The list then returns at the month field, and
  // its three entries bring no scroll question before the 0.
  run(ui::script("2\r8\rxxx\r0\r\x1b"));
  const auto pages = shown_at(17, 5);
  ASSERT_EQ(pages.size(), 5u);  // the month field, three pages, the month field again
  const ui::Screen& first = *pages[1];
  EXPECT_EQ(row_of(first, 7), "            1 walking/jogging/running      30 mins       1.0 miles");
  EXPECT_EQ(row_of(first, 8), "            2 cycling- outdoors           300 mins     100.0 miles");
  EXPECT_EQ(row_of(first, 9), "            3 swimming                      0 mins         0 yards");
  EXPECT_EQ(row_of(first, 10), "            4 hockey/lacrosse               0 mins");
  EXPECT_EQ(row_of(first, 19), "           13 golf                          0 holes");
  EXPECT_EQ(row_of(first, 23),
            "           17 badminton- singles            0 mins         0 matches");
  const std::string totals = "August    Fitness Level 4    198.5  3325.5";
  EXPECT_EQ(row_of(first, 24), "                          TOTALS FOR " + totals);
  const ui::Screen& second = *pages[2];
  EXPECT_EQ(row_of(second, 7),
            "           18 badminton- doubles            0 mins         0 matches");
  // Each page holds 17 codes from row 7 on, so code 34 stands on row 7 + 34 - 18 = 23. The third
  // page starts at 35 and ends with 49 on row 21.
  EXPECT_EQ(row_of(second, 23), "           34 Air-Dyne Ergomt arms/legs     0 mins");
  const ui::Screen& third = *pages[3];
  EXPECT_EQ(row_of(third, 7),
            "           35 archery                       0 mins         0 arrows");
  EXPECT_EQ(row_of(third, 17),
            "           45 rifle                         0 mins         0 rounds");
  EXPECT_EQ(row_of(third, 21), "           49 table tennis                  0 mins");
  // The third page has only 15 codes, so the last two rows must not keep lines of the second.
  EXPECT_EQ(row_of(third, 22), "");
  EXPECT_EQ(row_of(third, 23), "");
  // Back to the same page, the totals line still on row 24.
  EXPECT_EQ(records_listed(*pages[4]), range(3, 1));
  EXPECT_EQ(row_of(*pages[4], 24), "                          TOTALS FOR " + totals);
}

TEST_F(Viewer, TheTotalsOfMonthsWithAndWithoutEntries) {
  const MasterRecord m = testing::read_user(2);
  EXPECT_EQ(monthly_totals_line(m, 1), "January   Fitness Level 0      0.0     0.0");
  EXPECT_EQ(monthly_totals_line(m, 9), "September Fitness Level 1      3.0  1215.0");
  EXPECT_EQ(monthly_summary_line(13, m, 9), "           13 golf                         18 holes");
}

TEST_F(Viewer, EscLeavesFromEveryFieldWithAClearedScreen) {
  const auto master = bytes("kelvmast.dat");
  const auto history = bytes("hist001.dat");
  // The prefixes stop in turn at the user ID, the month, the scroll question, the record number
  // and the deletion question; Esc at any of them must leave both files byte for byte as they
  // were.
  for (const char* prefix : {"", "1\r", "1\r\r", "1\r\r\r", "1\r\r\r4\r"}) {
    SCOPED_TRACE(testing::readable(prefix));
    run(ui::script(std::string(prefix) + "\x1b"));
    EXPECT_TRUE(testing::blank(ui::screen()));
    EXPECT_EQ(bytes("kelvmast.dat"), master);
    EXPECT_EQ(bytes("hist001.dat"), history);
  }
  // The Up key mixed in between Enters must not keep Esc from leaving with a cleared screen.
  run(ui::script({"1\r", Key::Up, Key::Up, "\r", Key::Up, "\r", Key::Up, "\x1b"}));
  EXPECT_TRUE(testing::blank(ui::screen()));
}

TEST_F(Viewer, WithFullAccessAUserWithoutHistoryFileIsAskedAgain) {
  run(ui::script("3\r4\r\x1b"));
  const auto ids = shown_at(9, 4);
  // One stop for the first question, one after user 3, whose file is missing, and one after user
  // 4, whose list is empty.
  ASSERT_EQ(ids.size(), 3u);
  // The user with only the header lists nothing: the listing ends at once.
  EXPECT_EQ(console->shown.back().cursor_row, 4);
}

TEST_F(Viewer, WithoutFullAccessOnlyTheOwnHistoryIsShown) {
  testing::write_password_file(testing::personal_login(2));
  // A personal login starts at the month field of its own user, so the script has no ID; the 0
  // that would lead back to the ID field ends the viewer instead.
  run(ui::script("\r0\r"));
  const ui::Screen& first = console->shown.front();
  EXPECT_EQ(first.cursor_column, 17) << "no user ID field";
  EXPECT_EQ(first.cursor_row, 5);
  EXPECT_EQ(text_at(first, 9, 4, 14), "  2   NAME Bob");
  EXPECT_EQ(records_listed(first), range(3, 1));
  EXPECT_FALSE(testing::blank(ui::screen())) << "returns to the menu as it stands";

  testing::write_password_file(testing::personal_login(4));
  // The empty script shows that the viewer returns without reading a single key.
  run({});  // only the header: nothing to list, straight back to the menu
}

TEST_F(Viewer, WithoutFullAccessAHistoryFileThatCannotBeOpenedIsNamed) {
  testing::write_password_file(testing::personal_login(3));
  // The x only answers the message; the viewer then returns with the screen cleared, and the bell
  // has rung once.
  run(ui::script("x"));
  EXPECT_EQ(row_of(console->shown.back(), 24),
            "cannot open hist003.dat - hit any 'key' to continue");
  EXPECT_EQ(console->bell_count(), 1);
  EXPECT_TRUE(testing::blank(ui::screen()));
}

}  // namespace
}  // namespace kelv::history
