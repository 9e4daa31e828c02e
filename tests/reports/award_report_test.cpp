/*
 * Checks the sports award report at three levels: whole printouts against stored text, single
 * lines built by award_entry_line and award_totals_line, and the selection screen with its field
 * order. The screen tests write a fixture of five users, feed a key script through ReportRun and
 * then read the recorded screens and the printer's text. A script picks a sport, an ID range, a
 * start date and a report date and answers the confirmation. The report returns to the pick list
 * after printing, so each script ends with Esc.
 */
#include "reports/award_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "award/award_sports.h"
#include "award/evaluation.h"
#include "golden.h"
#include "reports/award_printout.h"
#include "reports/award_texts.h"
#include "reports/data_files.h"
#include "shell/screen_test_support.h"
#include "values/date.h"

namespace kelv::reports {
namespace {

using testing_support::entry;
using testing_support::person;
using testing_support::RecordingConsole;
using testing_support::TempFolder;
using testing_support::text_at;
using ui::Key;

// These are places in the pick list, counted from 1, and not the codes of the exercise log:
// aerobic dance is sport 1 here, but its entries are logged under code 32.
constexpr int kAerobicDance = 1;
constexpr int kSkeetTrap = 36;
constexpr int kSportsFitness = 41;

// Five users for a window from 01/01/91 to 05/03/91:
//   1 has 61 AEROBIC DANCE entries in the window (two entry pages, then the award page),
//     among entries that do not count;
//   2 has no history file; 3 is deleted (its history file went with it);
//   4 has a few entries of several codes (a shortfall for AEROBIC DANCE);
//   5 has a history file with its header only.
void write_fixture(std::string_view require = "N", int login_id = 1) {
  testing_support::write_password_file(require, login_id, "pw");
  data::MasterRecord anna = person(1, "ANNA BELLWEATHER", "F", 128, 34);
  anna.address = values::LStr<25>::from("14 Quarry Lane");
  anna.city_state = values::LStr<25>::from("Fennick Cross, ST");
  anna.zip = values::LStr<25>::from("00042");
  testing_support::write_master_file(
      {anna, person(2, "BRUNO CALLOWAY", "M", 190, 51), data::deleted_master_record(3),
       person(4, "CLEO DRUMMOND", "m", 150, 27), person(5, "DEXTER ELLISON", "M", 0, 0)});

  std::vector<data::HistoryRecord> dance{entry("901231", 32, 60)};  // the day before
  for (int day = 0; day < 61; ++day) {
    const std::string date = values::to_yymmdd(values::add_days({1991, 1, 1}, day));
    // The 90 minutes on January 11 are credited as 60, the 45.25 on January 21 as they are. With
    // 59 days of 60 minutes the sum is 3540 + 60 + 45.25 = 3645.25, which the report prints as
    // 3645.3.
    const double minutes = day == 10 ? 90 : day == 20 ? 45.25 : 60;
    dance.push_back(entry(date, 32, minutes));
    if (day == 14) dance.push_back(entry(date, 1, 30, 2.5));  // another code
  }
  dance.push_back(entry("910504", 32, 60));  // the day after
  testing_support::write_history_file(1, dance);

  // For aerobic dance only the two entries under code 32 count: 30 minutes, and 60 of the 120,
  // make 90. That leaves 2910 of the 3000 minutes needed.
  testing_support::write_history_file(4, {
                                             entry("910105", 32, 30),
                                             entry("910110", 32, 120),
                                             entry("910112", 13, 27),
                                             entry("910120", 2, 60, 15.5),
                                             entry("910201", 48, 20, 30),
                                             entry("910415", 3, 25.5, 1320.75),
                                         });
  testing_support::write_history_file(5, {});
}

std::vector<Key> keys(std::initializer_list<ui::ScriptPart> parts) {
  return ui::script(parts);
}

// Down `n` times in the pick list, then Enter.
std::vector<Key> pick(int sport) {
  // The list opens on sport 1, so sport 41 takes 40 Down keys. A sport of 0 would wrap round to a
  // huge count.
  std::vector<Key> k(static_cast<std::size_t>(sport - 1), Key::Down);
  k.push_back(Key::Enter);
  return k;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ReportRun {
  // Installs its own members, so a test can still set console.on_read or change printer.is_ready
  // up to the moment it calls go(), and can read the output afterwards.
  explicit ReportRun(std::vector<Key> k, bool printer_ready = true) : console(std::move(k)) {
    printer.is_ready = printer_ready;
    ui::install(console, printer);
  }
  void go() {
    run_award_report();
    // Keys left over mean that the report ended earlier than the script expected.
    EXPECT_EQ(console.keys_left(), 0u);
  }
  RecordingConsole console;
  ui::MemoryPrinter printer;
};

// ---- printed pages -------------------------------------------------------------------------

TEST(AwardReportPrint, EveryUserOfTheFile) {
  TempFolder folder;
  write_fixture();
  // Enter in the pick list takes AEROBIC DANCE; 0 takes every ID.
  ReportRun run(pick(kAerobicDance) + keys({"0\r010191\r050691\r\r", Key::Esc}));
  run.go();
  testing::expect_golden("award_report_aerobic_dance.txt", run.printer.output);

  const std::vector<std::string> lines = run.printer.lines();
  std::vector<std::string> page_lines;
  for (const std::string& l : lines) {
    // Page headings start with the report date, while entry lines start with a date such as
    // 910201, so this picks out the headings alone. From index 72 on they hold the page number,
    // which starts again at 1 for each user.
    if (l.rfind("05/06/91", 0) == 0) page_lines.push_back(l.substr(72));
  }
  // Anna: two entry pages and the award page; Cleo and Dexter: an entry page and a shortfall.
  EXPECT_EQ(page_lines, (std::vector<std::string>{"PAGE   1", "PAGE   2", "PAGE   3", "PAGE   1",
                                                  "PAGE   2", "PAGE   1", "PAGE   2"}));
  // User 2 has no history file and gets no page, whereas user 5, whose file holds only its header,
  // gets an entry page and a shortfall of the full 3000 minutes.
  EXPECT_EQ(run.printer.output.find("BRUNO"), std::string::npos);
  EXPECT_NE(run.printer.output.find("  45.3 mins"), std::string::npos);
  EXPECT_NE(run.printer.output.find(" 3645.3 mins"), std::string::npos);
  EXPECT_NE(run.printer.output.find("You need 2910 more minutes"), std::string::npos);
  EXPECT_NE(run.printer.output.find("You need 3000 more minutes"), std::string::npos);
  EXPECT_EQ(run.printer.output.substr(run.printer.output.size() - 3), "\f\r\n");
}

TEST(AwardReportPrint, SportsFitnessListsGolfOutsideTheSums) {
  TempFolder folder;
  write_fixture();
  // Only user 4 is printed, whose entries include golf under code 13. Golf is logged in holes,
  // which cannot be added to a sum of minutes.
  ReportRun run(pick(kSportsFitness) + keys({"4\r4\r010191\r050691\r\r", Key::Esc}));
  run.go();
  testing::expect_golden("award_report_sports_fitness.txt", run.printer.output);
}

TEST(AwardReportLines, EntryLineShowsTheEntryAsLogged) {
  // Times and amounts are rounded to one decimal, so 59.95 minutes print as 60.0 and 12.25 miles
  // as 12.3. Golf shows its time as whole holes, even when it is 0. Where no amount is printed,
  // blanks keep the line at the same width.
  struct Case {
    data::HistoryRecord logged;
    std::string_view note;
    std::string line;
  } cases[] = {
      {entry("910201", 48, 20, 30), "max 25 targets/day credit",
       "910201 48 skeet/trap shoot    20.0 mins     30.0 targt  max 25 targets/day credit"},
      {entry("910112", 13, 27), "",
       "910112 13 golf                  27 holes" + std::string(16, ' ')},
      {entry("910112", 13, 0), "",
       "910112 13 golf                   0 holes" + std::string(16, ' ')},
      {entry("910120", 32, 0.04, 0), "",
       "910120 32 aerobic class/dnc    0.0 mins" + std::string(17, ' ')},
      {entry("910120", 2, 59.95, 12.25), "max 12 miles/day credit",
       "910120  2 cycling- outdoors   60.0 mins     12.3 miles  max 12 miles/day credit"},
  };
  for (const Case& c : cases) {
    // The line shows what was logged beside the note on the credit: the first case prints 30.0
    // targets next to a limit of 25.
    award::CreditedEntry credited{c.logged, c.logged.time, c.logged.amount, c.note, true};
    EXPECT_EQ(award_entry_line(credited), c.line);
  }
  // The note is printed whole even where it runs past column 80.
  EXPECT_EQ(award_entry_line({cases[0].logged, {}, {}, cases[0].note, true}).size(), 81u);
}

TEST(AwardReportLines, TotalsLineTakesTheUnitsAndDecimalsOfTheSport) {
  // Archery and golf show their time without decimals, so 95.5 becomes 96, while bicycling keeps
  // one and 120.25 becomes 120.3. Sports fitness prints no amount although the sum holds 12, and a
  // time of 0 is left blank. Names are set flush right in 17 columns.
  struct Case {
    int sport;
    double time_sum, amount_sum;
    std::string line;
  } cases[] = {
      {7, 120.25, 36.05, "        BICYCLING            120.3 mins     36.1 miles"},
      {17, 540, 0, "             GOLF              540 holes              "},
      {2, 95.5, 270, "          ARCHERY               96 mins    270.0 arrow"},
      {41, 2999.5, 12, "   SPORTS/FITNESS           2999.5 mins "},
      {1, 0, 0, "    AEROBIC DANCE                  mins               "},
  };
  for (const Case& c : cases) {
    award::Evaluation e;
    e.time_sum = values::Real6::from_double(c.time_sum);
    e.amount_sum = values::Real6::from_double(c.amount_sum);
    EXPECT_EQ(award_totals_line(award::award_sport(c.sport), e), c.line) << c.sport;
  }
}

TEST(AwardSettings, AwardPageTextsFitTheirLines) {
  EXPECT_TRUE(kAwardItemOne.starts_with("1) "));
  EXPECT_TRUE(kAwardItemTwo.starts_with("2) "));
  // An item may take up to 79 characters. An address line has only 53, which fill the 80 columns
  // together with its indent.
  EXPECT_LE(kAwardItemOne.size(), 79u);
  EXPECT_LE(kAwardItemTwo.size(), 79u);
  // Indented by 27 on the page.
  for (std::string_view line : kAwardOfficeAddress) EXPECT_LE(line.size(), 53u) << line;
}

// ---- selection screen ----------------------------------------------------------------------

// Which field the cursor stood in at each key read, repeats of one field run together.
std::vector<std::string> fields_asked(const std::vector<ui::Screen>& shown) {
  // Turns the cursor position at each key read into a field name. A field that is asked again at
  // once appears a single time, one that is left and entered later appears again, and a position
  // outside the known fields gives "?", which no expected list contains.
  std::vector<std::string> asked;
  for (const ui::Screen& s : shown) {
    const int c = s.cursor_column;
    const int r = s.cursor_row;
    std::string field = "?";
    // The pick list shows ten rows at a time, so the cursor's row tells only that the list is
    // active, not which sport it is on.
    if (c == 3 && r >= 6 && r <= 15) field = "sport";
    if (c >= 15 && c <= 17 && r == 18) field = "from";
    if (c >= 15 && c <= 17 && r == 19) field = "to";
    if (c >= 13 && c <= 18 && r == 21) field = "start";
    if (c >= 13 && c <= 18 && r == 22) field = "report";
    if (c == 10 && r == 24) field = "confirm";
    if (asked.empty() || asked.back() != field) asked.push_back(field);
  }
  return asked;
}

TEST(AwardReportScreen, LabelsAndTheEndDate) {
  TempFolder folder;
  write_fixture();
  // The 0 in FROM stands for all IDs and is replaced by the range 1 to 5. Esc is then read in the
  // report date, so that field is still empty on the last screen.
  ReportRun run(keys({"\r0\r110191\r", Key::Esc}));
  run.go();
  const ui::Screen& s = run.console.shown.back();
  EXPECT_EQ(text_at(s, 30, 1, 20), "KELVORAN PELTRANOVIX");
  EXPECT_EQ(text_at(s, 27, 2, 26), "PRESIDENTIAL SPORTS AWARDS");
  EXPECT_EQ(text_at(s, 1, 3, 21), "HIT 'ESC' KEY TO EXIT");
  EXPECT_EQ(s.row_text(18),
            "USER IDS FROM   1  ('ENTER' DEFAULTS TO ALL IDS)" + std::string(32, ' '));
  EXPECT_EQ(text_at(s, 12, 19, 6), "TO   5");
  // The end date lies 122 days after the start: 11/01/91 gives 03/02/92, with the leap day of 1992
  // in between, just as 01/01/91 gives the 05/03/91 of the fixture.
  EXPECT_EQ(s.row_text(21),
            "START DATE  11/01/91 (MMDDYY)    END DATE  03/02/92 (4 MONTHS FROM START DATE)  ");
  EXPECT_EQ(text_at(s, 1, 22, 29), "REPORT DATE          (MMDDYY)");
  EXPECT_EQ(text_at(s, 1, 24, 8), "OK (Y) ?");
  EXPECT_EQ(text_at(s, 3, 6, 13), "AEROBIC DANCE");
  EXPECT_EQ(s.at(1, 1).bg, ui::colour::blue);
  EXPECT_EQ(s.at(1, 3).fg, ui::colour::light_grey);
  EXPECT_EQ(s.at(13, 21).fg, ui::colour::white);
  // Esc leaves a clear screen behind.
  EXPECT_TRUE(testing_support::blank(ui::screen()));
  EXPECT_TRUE(run.printer.output.empty());
}

TEST(AwardReportScreen, FieldOrderAndUpArrowTargets) {
  // A 0 in FROM fills both ends of the range and skips TO, so "start" follows "from" directly. Up
  // in the start date nevertheless goes to TO, where the last ID can still be changed.
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::string> asked;
  } cases[] = {
      {"Up in FROM goes to the pick list",
       keys({"\r", Key::Up, Key::Esc}),
       {"sport", "from", "sport"}},
      {"Up in TO goes to FROM",
       keys({"\r2\r", Key::Up, Key::Esc}),
       {"sport", "from", "to", "from"}},
      {"Up in the start date goes to TO, also when 0 filled it in",
       keys({"\r0\r", Key::Up, Key::Esc}),
       {"sport", "from", "start", "to"}},
      {"Up in the report date goes to the start date",
       keys({"\r0\r010191\r", Key::Up, Key::Esc}),
       {"sport", "from", "start", "report", "start"}},
      {"Up at the confirmation goes to the report date",
       keys({"\r0\r010191\r050691\r", Key::Up, Key::Esc}),
       {"sport", "from", "start", "report", "confirm", "report"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    write_fixture();
    ReportRun run(c.keys);
    run.go();
    EXPECT_EQ(fields_asked(run.console.shown), c.asked);
    EXPECT_TRUE(run.printer.output.empty());
  }
}

TEST(AwardReportScreen, EscLeavesFromEveryField) {
  // Each script stops one field further on: the pick list, FROM, TO, the start date, the report
  // date and the confirmation.
  const std::vector<Key> before_esc[] = {
      {},
      keys({"\r"}),
      keys({"\r2\r"}),
      keys({"\r0\r"}),
      keys({"\r0\r010191\r"}),
      keys({"\r0\r010191\r050691\r"}),
  };
  for (const std::vector<Key>& k : before_esc) {
    SCOPED_TRACE(k.size());
    TempFolder folder;
    write_fixture();
    ReportRun run(k + keys({Key::Esc}));
    run.go();
    EXPECT_TRUE(testing_support::blank(ui::screen()));
    EXPECT_TRUE(run.printer.output.empty());
  }
}

TEST(AwardReportScreen, IdRangeRules) {
  TempFolder folder;
  write_fixture();
  // 4 to 2 is refused and TO asked again; 0 in TO is the last user.
  ReportRun run(keys({"\r4\r2\r\b0\r010191\r050691\r\r", Key::Esc}));
  run.go();
  // TO was asked twice but appears once, because fields_asked joins repeats. The single bell and
  // the screen that still shows the 2 are what prove the refusal.
  EXPECT_EQ(
      fields_asked(run.console.shown),
      (std::vector<std::string>{"sport", "from", "to", "start", "report", "confirm", "sport"}));
  EXPECT_EQ(run.printer.output.find("ANNA"), std::string::npos);
  EXPECT_NE(run.printer.output.find("CLEO DRUMMOND"), std::string::npos);
  EXPECT_NE(run.printer.output.find("DEXTER ELLISON"), std::string::npos);
  EXPECT_EQ(run.console.bell_count(), 1);
  // The TO field showed 2 while it was asked again.
  bool shown_two = false;
  for (const ui::Screen& s : run.console.shown) shown_two |= text_at(s, 15, 19, 3) == "2  ";
  EXPECT_TRUE(shown_two);
}

TEST(AwardReportScreen, IdBeyondTheFileIsRefusedWithTheToolkitMessage) {
  TempFolder folder;
  write_fixture();
  ReportRun run(keys({"\r6\r", "x", "\b\b4\r", Key::Esc}));
  run.go();
  bool refused = false;
  for (const ui::Screen& s : run.console.shown) {
    // The range begins at 0, which stands for all IDs, and ends at 5, the number of records in the
    // file with the deleted user 3 included.
    refused |= s.row_text(25).rfind("Error value must be in the range 0 to 5", 0) == 0;
  }
  EXPECT_TRUE(refused);
}

TEST(AwardReportScreen, NoRestartsTheSelectionClearedAndPrintsNothing) {
  TempFolder folder;
  write_fixture();
  ReportRun run(keys({"\r0\r010191\r050691\rn\r", Key::Esc}));
  run.go();
  EXPECT_TRUE(run.printer.output.empty());
  EXPECT_EQ(fields_asked(run.console.shown).back(), "sport");
  const ui::Screen& s = run.console.shown.back();
  EXPECT_EQ(text_at(s, 15, 18, 3), "   ");
  EXPECT_EQ(text_at(s, 13, 21, 8), "        ");
  // Column 44 holds the end date. It is not typed but follows from the start date, so it has to be
  // cleared along with it.
  EXPECT_EQ(text_at(s, 44, 21, 8), "        ");
  EXPECT_EQ(text_at(s, 13, 22, 8), "        ");
}

TEST(AwardReportScreen, PrinterNotReadyPrintsNothingUntilItIs) {
  TempFolder folder;
  write_fixture();
  // The first Enter after the dates accepts the Y and meets the printer error, the second one
  // prints, and Esc leaves from the pick list that follows.
  ReportRun run(keys({"\r5\r5\r010191\r050691\r", Key::Enter, Key::Enter, Key::Esc}), false);
  // The printer comes on line once the error has been shown: the second Y prints.
  run.console.on_read = [&] {
    if (text_at(ui::screen(), 14, 24, 16) == "printer error...") run.printer.is_ready = true;
  };
  run.go();
  bool error_shown = false;
  for (const ui::Screen& s : run.console.shown) {
    if (text_at(s, 14, 24, 16) == "printer error...") {
      error_shown = true;
      EXPECT_TRUE(s.at(14, 24).blink);
      EXPECT_EQ(s.at(14, 24).fg, ui::colour::white);
    }
  }
  EXPECT_TRUE(error_shown);
  // User 5 has no entries but still gets pages, so the name shows that the report came out after
  // the second Enter.
  EXPECT_NE(run.printer.output.find("DEXTER ELLISON"), std::string::npos);
}

TEST(AwardReportScreen, WithoutFullAccessOnlyTheOwnUserAndNoIdFields) {
  TempFolder folder;
  write_fixture("Y", 4);
  // Back to the pick list, then on again through the dates kept in their fields.
  ReportRun run(keys({"\r010191\r050691\r", Key::Up, Key::Up, Key::Up, "\r\r\r\r", Key::Esc}));
  run.go();
  // The three Ups lead from the confirmation to the report date, the start date and the pick list,
  // with no ID field in between. Four Enters then accept the sport, both dates and the Y, so the
  // dates were kept.
  EXPECT_EQ(fields_asked(run.console.shown),
            (std::vector<std::string>{"sport", "start", "report", "confirm", "report", "start",
                                      "sport", "start", "report", "confirm", "sport"}));
  // shown[1] is recorded at the first key of the start date, so the login's own ID already stands
  // in both ID places before anything but the sport has been chosen.
  EXPECT_EQ(text_at(run.console.shown[1], 15, 18, 3), "  4");
  EXPECT_EQ(text_at(run.console.shown[1], 15, 19, 3), "  4");
  EXPECT_NE(run.printer.output.find("CLEO DRUMMOND"), std::string::npos);
  EXPECT_EQ(run.printer.output.find("ANNA"), std::string::npos);
  EXPECT_EQ(run.printer.output.find("DEXTER"), std::string::npos);
}

}  // namespace
}  // namespace kelv::reports
