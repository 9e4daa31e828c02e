/*
 * Checks the aerobic rankings from the inside out: first the value each activity code ranks, the
 * column headings and the table of 5000 entries, then whole reports. The early tests call the
 * functions directly on values or encoded records. The later ones use ReportScreenTest, which
 * writes a data folder, feeds scripted keys to run_rankings_report and keeps both the printed text
 * and the screen at each key read. File and month choices live in the ui code beyond a single run,
 * so within one test a later run opens on what the earlier run chose; SetUp resets them.
 */
#include "reports/rankings_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ranking_fixture.h"
#include "support/golden.h"
#include "support/temp_folder.h"
#include "ui/refusal_screen.h"
#include "ui/scripted_console.h"

namespace kelv::reports::ranking_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ui::Key;
using ui::script;

// MasterFields reads a record through a pointer to its encoded bytes, so the caller keeps the
// returned vector in a named variable for as long as it reads fields.
std::vector<std::uint8_t> encoded(const MasterRecord& r) {
  std::vector<std::uint8_t> b(MasterRecord::kSize);
  data::encode(r, b.data());
  return b;
}

// User 1 of the fixture has different figures in minutes, whole amount and real amount, so picking
// the wrong column shows. Rowing holds 90 minutes and a distance of 500 and must give 90; golf
// keeps its 18 holes in the minutes column.
TEST(RankValue, TakesTheTotalEachCodeRanks) {
  const std::vector<std::uint8_t> bytes = encoded(fixture_users()[0]);
  const data::MasterFields record(bytes.data());
  struct Case {
    int code;
    double value;
  } cases[] = {
      {1, values::stored(12.35)},  // real miles
      {14, 90},                    // rowing ranks minutes, not its distance
      {39, 7},                     // canoe/kayak ranks its whole miles
      {13, 18},                    // golf holes
      {3, 0},
      {99, 44.25},  // the month's points
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rank_value(record, c.code, kMarch).value(), c.value) << "code " << c.code;
    // April has no activity totals, so the activity codes give 0 there, while code 99 finds the
    // 999 points that fixture_users stores for month 4. A lookup that ignored the month would
    // return March's figures.
    EXPECT_EQ(rank_value(record, c.code, 4).value(), c.code == 99 ? 999 : 0) << "code " << c.code;
  }
}

TEST(RankingCodes, HeadingsAndAcceptedCodes) {
  EXPECT_EQ(ranking_column_heading(39),
            "RANK  NAME                 PASSWORD        MILES   CANOE/KAYAK               ");
  EXPECT_EQ(ranking_column_heading(99),
            "RANK  NAME                 PASSWORD       POINTS   CALORIES   FITNESS LEVEL");
  // The codes have a gap: 1 to 49 are activities and 99 is the points ranking. The refused values
  // sit on the edges of both ranges.
  for (int code : {0, 50, 98, 100, -1}) EXPECT_FALSE(is_ranking_code(code)) << code;
  for (int code : {1, 49, 99}) EXPECT_TRUE(is_ranking_code(code)) << code;
}

// After the shared start, each heading has the unit right-aligned in 11 columns, three blanks, and
// the activity name padded to 26. AIR-DYNE ERGOMET ARMS/LEGS fills all 26, so a longer name would
// push the line out of shape.
TEST(RankingCodes, EachCodesColumnHeading) {
  const std::string start = "RANK  NAME                 PASSWORD  ";
  struct Case {
    int code;
    std::string_view rest;
  } cases[] = {
      {1, "      MILES   WALKING/JOGGING/RUNNING   "},
      {3, "      YARDS   SWIMMING                  "},
      {6, "    MINUTES   HANDBALL/SQUASH/RACQTBALL "},
      {13, "      HOLES   GOLF                      "},
      {14, "    MINUTES   ROWING                    "},
      {33, "    MINUTES   AIR-DYNE ERGOMETER ARMS   "},
      {34, "    MINUTES   AIR-DYNE ERGOMET ARMS/LEGS"},
      {35, "     ARROWS   ARCHERY                   "},
      {38, "      GAMES   BOWLING                   "},
      {45, "     ROUNDS   RIFLE                     "},
      {48, "    TARGETS   SKEET/TRAP SHOOTING       "},
      {49, "    MINUTES   TABLE TENNIS              "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ranking_column_heading(c.code), start + std::string(c.rest)) << "code " << c.code;
  }
}

std::vector<int> ranked_records(RankTable& t) {
  std::vector<int> out;
  for (const RankEntry& e : t.ranked()) out.push_back(e.record_number);
  return out;
}

// Users 3 and 6 tie at 7 and keep their read order, user 7 follows with 5.5, then users 1 and 4
// tie at 5. User 2 with 0 and user 5 with -1 never enter.
TEST(InsertRanked, HighestFirstTiesInReadOrderNothingAtOrBelowZero) {
  RankTable t;
  const double values[] = {5, 0, 7, 5, -1, 7, 5.5};
  for (int u = 1; u <= 7; ++u) insert_ranked(t, u, Real6::from_double(values[u - 1]));
  EXPECT_THAT(ranked_records(t), ElementsAre(3, 6, 7, 1, 4));
}

TEST(InsertRanked, AFullTableKeepsTheBest5000) {
  RankTable t;
  for (int u = 1; u <= 5000; ++u) insert_ranked(t, u, Real6::from_double(10));
  insert_ranked(t, 5001, Real6::from_double(10));  // does not exceed entry 5000
  EXPECT_EQ(t.ranked().size(), 5000u);
  EXPECT_EQ(t.ranked().back().record_number, 5000);
  insert_ranked(t, 40000, Real6::from_double(11));  // beyond any 16-bit record number
  EXPECT_EQ(t.ranked().size(), 5000u);
  // 11 beats all the tens, so record 40000 goes to the front and the others move down one. Record
  // 5000, the last read of the tied entries, is the one that falls out, leaving 4999 at the back.
  EXPECT_EQ(t.ranked().front().record_number, 40000);
  EXPECT_EQ(t.ranked()[1].record_number, 1);
  EXPECT_EQ(t.ranked().back().record_number, 4999);
}

// The table as the ranking describes it: kept in descending order, each value shifted in after
// every entry at least as high, the last of 5000 entries falling out.
std::vector<int> shifting_table(const std::vector<double>& values) {
  // A deliberately plain model to compare insert_ranked with: a linear search and a real shift for
  // each value, slow but easy to check by eye.
  std::vector<std::pair<int, double>> table;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::size_t k = 0;
    while (k < table.size() && !(values[i] > table[k].second)) ++k;
    // Reaching the end means nothing in the table is lower. The value is then dropped if the table
    // is full or the value is not above zero. Testing for zero here is enough, since the table
    // holds positive values only and a value of 0 or less can't stop the search earlier.
    if (k == table.size() && (table.size() == kRankTableSize || !(values[i] > 0))) continue;
    table.insert(table.begin() + static_cast<long>(k), {static_cast<int>(i + 1), values[i]});
    if (table.size() > kRankTableSize) table.pop_back();
  }
  std::vector<int> out;
  for (const auto& e : table) out.push_back(e.first);
  return out;
}

TEST(InsertRanked, RanksAsTheShiftingTableDoes) {
  // Few distinct values, so ties abound; rising, falling and mixed runs; past a full table.
  std::vector<double> values;
  // A fixed seed with unsigned wraparound gives the same sequence on each run, so a failure can be
  // repeated.
  std::uint32_t seed = 7;
  for (int i = 0; i < 12000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Four runs of 3000 values: -5 to 44 with many ties, then rising from 1500 to 2999.5, falling
    // from 14000 to 11001, and last 0 to 6999 mixed. The table fills during the rising run, so
    // later values must push entries out.
    const int pattern = (i / 3000) % 4;
    const double v = pattern == 0   ? static_cast<double>((seed >> 16) % 50) - 5
                     : pattern == 1 ? i * 0.5
                     : pattern == 2 ? 20000 - i
                                    : static_cast<double>((seed >> 16) % 7000);
    // The model compares doubles and the table compares Real6 values. Giving both the stored form
    // makes them see the same ties.
    values.push_back(values::stored(v));
  }
  RankTable t;
  std::vector<int> kept;  // by slot, as the print run keeps what it prints
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int u = static_cast<int>(i + 1);
    // A negative slot means the value was not taken. Otherwise the slot says where the caller
    // keeps its own data for the record; it is not the rank, which changes as later values come
    // in.
    const int slot = insert_ranked(t, u, Real6::from_double(values[i]));
    if (slot < 0) continue;
    if (static_cast<std::size_t>(slot) >= kept.size()) kept.resize(slot + 1);
    kept[static_cast<std::size_t>(slot)] = u;
  }
  EXPECT_EQ(ranked_records(t), shifting_table(values));
  // Each entry still ranked must find its own record in its slot. This fails if a slot is handed
  // out again while its entry is still in the table.
  for (const RankEntry& e : t.ranked()) {
    ASSERT_EQ(kept[static_cast<std::size_t>(e.slot)], e.record_number);
  }
}

TEST(PrintRankings, AFileOfMoreThan5000RankedRecordsPrintsTheBest5000) {
  testing::TempFolder folder{testing::Current::enter};
  std::vector<MasterRecord> users;
  for (int u = 1; u <= 5003; ++u) {
    MasterRecord r = data::new_master_record(u);
    r.name = values::LStr<20>::from("MEMBER " + std::to_string(u));
    // User u gets u points, so each insertion goes to the front. From 5003 users the best 5000 are
    // 5003 down to 4, which makes user 4, with 4.0 points and 8.0 calories, rank 5000.
    set_month(r, kMarch, u, 2 * u, 1);  // each beats every record before it
    users.push_back(r);
  }
  write_master_file("kelvmast.sum", users);
  ui::ScriptedConsole console;
  ui::MemoryPrinter printer;
  ui::install(console, printer);
  auto file = data::try_open_summary_reader();
  ASSERT_TRUE(file);
  print_rankings(*file, kPointsCode, kMarch, "03/15/91");

  std::vector<std::string> rank_lines;
  int pages = 0;
  for (const std::string& line : printer.lines()) {
    if (line.find("PAGE") != std::string::npos) ++pages;
    // A rank is right-aligned in four columns, so index 3 is its last digit and index 4 is blank.
    // A date such as 03/15/91 also has a digit at index 3, but the 5 after it keeps it out.
    if (line.size() > 6 && std::isdigit(static_cast<unsigned char>(line[3])) && line[4] == ' ') {
      rank_lines.push_back(line);
    }
  }
  ASSERT_EQ(rank_lines.size(), 5000u);
  // Rounds up at 48 users a page: 5000 users need 104 full pages and one more for the last 8, so
  // 105.
  EXPECT_EQ(pages, (5000 + 47) / 48);
  EXPECT_EQ(rank_lines.front().substr(0, 40), "   1  MEMBER 5003" + std::string(23, ' '));
  EXPECT_EQ(rank_lines.back(),
            "5000  MEMBER 4                               4.0        8.0        1");
  EXPECT_EQ(ui::screen().row_text(24).substr(49, 18), "printing report...");
}

// ---- the selection screen and the printed pages ----------------------------------------

using RankingsReport = ReportScreenTest;

// File bar (current), month bar on MAR, the code, the report date, Y, and Esc once printed.
std::vector<Key> print_keys(const std::string& code, std::vector<Key> file = {Key::Enter}) {
  std::vector<Key> keys = std::move(file);
  // Home comes first because the month bar may open on a month remembered from an earlier run; two
  // steps right of JAN is then MAR in any case. The lone return accepts the Y already offered, and
  // Esc leaves the selection that starts again after printing.
  for (Key k : script({Key::Home, Key::Right, Key::Right, Key::Enter, code + "\r", "031591\r", "\r",
                       Key::Esc})) {
    keys.push_back(k);
  }
  return keys;
}

TEST_F(RankingsReport, PointsOfTheCurrentFileOnTwoPages) {
  run(run_rankings_report, print_keys("99"));
  kelv::testing::expect_golden("rankings_points.txt", printer.output);
  const std::vector<std::string> lines = printer.lines();
  // 56 ranked users: 48 on page 1, the form feed line, a new header, 8 more.
  ASSERT_EQ(lines.size(), 5u + 48 + 1 + 5 + 8 + 1);
  EXPECT_EQ(lines[53], "\f");
  EXPECT_THAT(lines[54], HasSubstr("PAGE   2"));
  EXPECT_EQ(lines.back(), "\f");
  EXPECT_THAT(printer.output, ::testing::Not(HasSubstr("pw")));  // no password on paper
}

TEST_F(RankingsReport, MilesWithATieAndWholeTotals) {
  run(run_rankings_report, print_keys("1"));
  kelv::testing::expect_golden("rankings_miles.txt", printer.output);
  // The printer collects the output of successive runs, so it is emptied before the next report is
  // looked at.
  printer.output.clear();
  run(run_rankings_report, print_keys("39"));
  EXPECT_THAT(printer.lines()[5], HasSubstr("ANDERS, ALICE" + std::string(26, ' ') + "7.0"));
}

TEST_F(RankingsReport, SummaryFileRanksByPositionAndAnEmptyOnePrintsTheBox) {
  // A copy of the master file ranks as the master file does.
  run(run_rankings_report, print_keys("99"));
  const std::string from_master = printer.output;
  std::filesystem::copy_file("kelvmast.dat", "kelvmast.sum");
  printer.output.clear();
  run(run_rankings_report, print_keys("99", {Key::Right, Key::Enter}));
  EXPECT_EQ(printer.output, from_master);
  EXPECT_THAT(seen_on_row(4), ::testing::Contains(HasSubstr("READ IN FILE")));

  // Only whole records, and the order of the records in the file.
  std::vector<MasterRecord> users = fixture_users();
  // Both users have 44.25 points in March, so only their order in the file decides. User 3 is now
  // the first record and must rank first, although its user number is the higher one.
  std::vector<MasterRecord> reversed = {users[2], users[0]};
  write_master_file("kelvmast.sum", reversed);
  {
    std::ofstream torn("kelvmast.sum", std::ios::binary | std::ios::app);
    torn << std::string(100, '\x7f');
  }
  printer.output.clear();
  run(run_rankings_report, print_keys("99", {Key::Enter}));  // the bar remembers READ_IN_FILE
  const std::vector<std::string> lines = printer.lines();
  // Five header lines, two users and the closing form feed. The torn bytes add no line, and
  // nothing is left of the 58 records copied earlier.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_THAT(lines[5], HasSubstr("   1  TWENTY CHARACTERS XY"));
  EXPECT_THAT(lines[6], HasSubstr("   2  ANDERS, ALICE"));

  std::filesystem::resize_file("kelvmast.sum", 0);
  printer.output.clear();
  run(run_rankings_report, print_keys("99", {Key::Enter}));
  kelv::testing::expect_golden("rankings_no_data.txt", printer.output);
}

TEST_F(RankingsReport, MissingSummaryFileIsSaidAndTheCurrentFileRanked) {
  run(run_rankings_report, print_keys("99"));
  const std::string from_master = printer.output;
  printer.output.clear();
  run(run_rankings_report, print_keys("99", {Key::Right, Key::Enter}));
  EXPECT_EQ(printer.output, from_master);
  // One screen is kept per key read: 0 and 1 are the file bar taking Right and Enter, so 2 is the
  // first read at the month bar.
  const ui::Screen& after_choice = console->shown[2];  // at the month bar
  EXPECT_EQ(after_choice.row_text(4).substr(0, 66),
            "CURRENT FILE        READ IN FILE  kelvmast.sum file does not exist");
  // Columns count from 1 here: 21 is the R of READ IN FILE and 35 the first letter of the message,
  // which is at index 34 of the row text.
  EXPECT_EQ(after_choice.at(21, 4).fg, ui::colour::light_grey);
  EXPECT_EQ(after_choice.at(35, 4).fg, ui::colour::white);
}

// Which field each key read belonged to, by where the cursor stood.
std::string field_at(std::pair<int, int> cursor) {
  const auto [column, row] = cursor;
  if (row == 4) return "file";
  if (row == 5) return "month";
  // The date and the confirmation share row 24, so the column has to tell them apart.
  if (row == 23) return "code";
  if (row == 24 && column < 34) return "date";
  if (row == 24) return "confirm";
  return "?";
}

TEST_F(RankingsReport, TheSelectionScreenListsEveryCode) {
  run(run_rankings_report, script({Key::Esc}));
  ASSERT_FALSE(console->shown.empty());
  const std::vector<std::string_view> rows = {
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
      "16 tennis- doubles          33 Air-Dyne Ergomtr arms",
      "17 badminton- singles       34 Air-Dyne arms/legs    99 aerobic points",
  };
  const ui::Screen& first = console->shown.front();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The listing fills rows 6 to 22. Comparing whole padded rows also proves that nothing stands
    // to the right of it.
    const int row = 6 + static_cast<int>(i);
    EXPECT_EQ(first.row_text(row), ui::padded(rows[i], ui::kColumns)) << "row " << row;
  }
  EXPECT_EQ(first.row_text(23).substr(0, 31), "CODE SELECTION       (1..49,99)");
}

TEST_F(RankingsReport, FieldOrderUpArrowsAndNRestarting) {
  run(run_rankings_report,
      script({Key::Up,    Key::Enter,                    // Up in the first field asks it again
              Key::Up,    Key::Enter,                    // month back to file
              Key::Enter, "0\r",      "50\r",  "98\r",   // codes refused, asked again empty
              "12",       Key::Up,                       // code back to month
              Key::Enter, "\r",       "0230",  Key::Up,  // an invalid date back to code
              "\r",       "020392\r", Key::Up,           // the confirmation back to the date
              "\r",       "n\r",                         // N: the selection starts over
              Key::Esc}));
  std::vector<std::string> fields;
  for (const auto& cursor : cursor_at_reads()) {
    const std::string f = field_at(cursor);
    // Repeated reads in one field count once, so Up in the first field, which asks it again, adds
    // no second "file". The sequence also shows that typed text survives Up: 12 is left without
    // Enter, and a bare return accepts it later.
    if (fields.empty() || fields.back() != f) fields.push_back(f);
  }
  EXPECT_THAT(fields, ElementsAre("file", "month", "file", "month", "code", "month", "code", "date",
                                  "code", "date", "confirm", "date", "confirm", "file"));
  EXPECT_EQ(printer.output, "");
  // The code typed last stands with its heading name; the date was refused, then accepted.
  const ui::Screen& at_confirm = console->shown[console->shown.size() - 2];
  EXPECT_EQ(at_confirm.row_text(23).substr(18, 41), "12 (1..49,99)  ROPE SKIPPING             ");
  EXPECT_EQ(at_confirm.row_text(24).substr(12, 8), "02/03/92");
}

TEST_F(RankingsReport, EscInAnyFieldPrintsNothing) {
  const std::vector<std::vector<Key>> scripts = {
      script({Key::Esc}),
      script({Key::Enter, Key::Esc}),
      script({Key::Enter, Key::Enter, Key::Esc}),
      script({Key::Enter, Key::Enter, "99\r", Key::Esc}),
      script({Key::Enter, Key::Enter, "99\r", "010191\r", Key::Esc}),
  };
  // Each script gets one field further than the one before, so Esc is tried in all five fields.
  // The screen must be left blank each time.
  for (const auto& keys : scripts) {
    run(run_rankings_report, keys);
    EXPECT_EQ(printer.output, "");
    EXPECT_TRUE(testing::blank(ui::screen()));
  }
}

TEST_F(RankingsReport, PrinterNotReadyPrintsNothingUntilItIs) {
  printer.is_ready = false;
  run(run_rankings_report,
      script({Key::Enter, Key::Enter, "99\r", "010191\r", "\r", "\r", "y\r", Key::Esc}));
  EXPECT_EQ(printer.output, "");
  EXPECT_THAT(seen_on_row(24), ::testing::Contains(HasSubstr("OK (Y) ? Y       printer error...")));
  // This is the read of the return after y, so the error from the attempt before is still
  // standing, and it must blink.
  const ui::Screen& last_error = console->shown[console->shown.size() - 2];
  EXPECT_TRUE(last_error.at(51, 24).blink);

  // The next Y after the printer comes on line prints.
  prepare(script({Key::Enter, Key::Enter, "99\r", "010191\r", "\r", "\r", Key::Esc}));
  // The hook belongs to the console that prepare has just made, so it is set after prepare and
  // before the report starts. That is why run, which does both at once, can't be used. The first Y
  // fails, the hook readies the printer at the next key read, and the second Y prints.
  printer_on_line_after_error();
  run_rankings_report();
  EXPECT_EQ(console->keys_left(), 0u);
  EXPECT_THAT(printer.output, HasSubstr("AEROBIC RANKINGS"));
}

TEST_F(RankingsReport, WithoutFullAccessTheRefusalScreenOnly) {
  // Replaces the password file from SetUp with one whose login password is the user's own, not the
  // system password. The single Enter is read by the refusal screen, so one recorded screen means
  // the selection never appeared.
  write_password_file(false);
  run(run_rankings_report, script({Key::Enter}));
  ASSERT_EQ(console->shown.size(), 1u);
  EXPECT_THAT(console->shown[0].row_text(12), HasSubstr("*** User Not Logged On With System"));
  EXPECT_EQ(printer.output, "");
}

}  // namespace
}  // namespace kelv::reports::ranking_test
