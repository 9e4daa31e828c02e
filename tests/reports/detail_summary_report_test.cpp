/*
 * Drives the detail and summary history report from scripted keys to printed bytes and checks both
 * ends: the screen as it stood at a key read, and what reached a memory printer. The fixture's
 * run() writes a new installation, installs a recording console loaded with the keys, runs the
 * report and expects the script to be used up exactly. Two tests go round the selection screen:
 * they write their own entries into user 4's history and call print_report_run() directly. The bar
 * choices and the printer's output outlive a single run, so a test that runs the report repeatedly
 * must reset whatever it depends on.
 */
#include "reports/detail_summary_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reports/report_fixture.h"
#include "support/golden.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "ui/report_frame.h"
#include "ui/scripted_console.h"
#include "values/number_format.h"

namespace kelv::reports {
namespace {

using testing::RecordingConsole;
using testing::TempFolder;
using testing::text_at;
using ui::Key;

// The report over the fixture installation, driven by keys; printed bytes in `printer`.
class DetailSummaryTest : public ::testing::Test {
 protected:
  // Both bar choices are kept outside the fixture and survive from one test to the next. Key
  // scripts count their Right presses from the first choice, so without this reset a test would
  // depend on which one ran before it.
  void SetUp() override {
    ui::remembered_month_choice() = 1;
    remembered_report_kind() = 1;
  }

  // Replaces the console, so `shown` holds the last run alone, but leaves the printer's output in
  // place, where a second run adds to it. The remembered bar choices are not reset here either.
  void run(std::vector<Key> keys, bool full_access = true, int login_id = 1) {
    test::write_installation(full_access, login_id);
    console = std::make_unique<RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
    run_detail_summary_report();
    // A report that ends early, or skips a field the script expected, leaves keys behind; this
    // catches it even where the printed result looks right.
    EXPECT_EQ(console->keys_left(), 0u);
  }

  // The rows of the fields asked, in order: the cursor's row at each key read, a field typed
  // into over several keys counted once.
  std::vector<int> fields_asked() const {
    std::vector<int> rows;
    for (const ui::Screen& s : console->shown) {
      // Compares with the previous row alone, so a field that is left and later asked again
      // appears twice, which is what the Up tests rely on.
      if (rows.empty() || rows.back() != s.cursor_row) rows.push_back(s.cursor_row);
    }
    return rows;
  }

  std::vector<std::string> printed_lines() const { return printer.lines(); }

  int count_lines_starting(std::string_view prefix) const {
    int n = 0;
    for (const std::string& line : printer.lines()) n += line.starts_with(prefix) ? 1 : 0;
    return n;
  }

  // Declared first and so destroyed last, after the console and printer. The installation's files
  // are opened by bare names, which makes the current folder part of the fixture.
  TempFolder folder{testing::Current::enter};
  // Stands in for the recording console where print_report_run() is called directly and no key is
  // scripted.
  ui::ScriptedConsole console_for_print;
  ui::MemoryPrinter printer;
  std::unique_ptr<RecordingConsole> console;
};

// Field rows.
constexpr int kKind = 5;
constexpr int kMonth = 9;
constexpr int kFrom = 13;
constexpr int kTo = 14;
constexpr int kDate = 18;
constexpr int kConfirm = 24;

// ---- printed bytes ---------------------------------------------------------------------------

TEST_F(DetailSummaryTest, GoldenReports) {
  struct Case {
    const char* golden;
    std::vector<Key> keys;
  };
  // The scripts read in field order: kind, month, FROM, date, confirmation, then Esc on the new
  // selection. Enter on an empty FROM skips TO. In the last case 022991 is no real date, since
  // 1991 has no February 29, so the date is typed again as 010392.
  const Case cases[] = {
      // Whole year, all users: two pages for user 1, a header page for the deleted user 3.
      {"detail_year_all.txt", ui::script({"\r", Key::End, "\r\r123191\r\r\x1b"})},
      {"detail_february_all.txt", ui::script({"\r", Key::Right, "\r\r020191\r\r\x1b"})},
      {"summary_february_all.txt",
       ui::script({Key::Right, "\r", Key::Right, "\r\r022991\r010392\r\r\x1b"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    printer.output.clear();
    // Right steps from the remembered month, so February is one step away only after this reset.
    // The kind is not reset: the summary case presses Right from DETAIL REPORT and has to stay
    // behind the detail cases.
    ui::remembered_month_choice() = 1;
    run(c.keys);
    testing::expect_golden(c.golden, printer.output);
  }
}

TEST_F(DetailSummaryTest, MonthBlockIsNotLostAtAPageBreak) {
  run(ui::script({"\r", Key::End, "\r1\r1\r123191\r\r\x1b"}));
  const std::vector<std::string> lines = printed_lines();
  // Page 2 opens with February's block, then March's first entry.
  std::size_t page2 = 0;
  while (page2 < lines.size() && lines[page2] != "\f") ++page2;
  ASSERT_EQ(page2, 60u) << "page 1 holds 60 lines";
  // Stops the test before the indexing below could run past the end of a shorter report.
  ASSERT_GT(lines.size(), page2 + 8);
  EXPECT_TRUE(lines[page2 + 1].ends_with("PAGE   2"));
  EXPECT_EQ(lines[page2 + 5], std::string(80, '='));
  EXPECT_TRUE(lines[page2 + 6].starts_with("February      user    1")) << lines[page2 + 6];
  EXPECT_EQ(lines[page2 + 7], std::string(80, '='));
  EXPECT_TRUE(lines[page2 + 8].starts_with("910303")) << lines[page2 + 8];
  // Every month with entries closes exactly once.
  for (const char* month : {"January ", "February", "March   ", "April   "}) {
    EXPECT_EQ(count_lines_starting(month), 1) << month;
  }
}

TEST_F(DetailSummaryTest, DetailLinesAreEightyColumns) {
  run(ui::script({"\r", Key::End, "\r\r123191\r\r\x1b"}));
  for (const std::string& line : printed_lines()) {
    if (line == "\f") continue;
    EXPECT_LE(line.size(), 80u) << line;
    // Entry lines open with their yymmdd date, so 91 picks them out; the page heading opens with
    // the report date, 12/31/91, and does not match.
    if (line.size() > 6 && line.starts_with("91")) {
      EXPECT_EQ(line.size(), 80u) << line;
    }
  }
  EXPECT_EQ(printed_lines()[2],
            "DATE   CD EXERCISE            FIELD1       FIELD2       FIELD3       PTS    CALS");
}

TEST_F(DetailSummaryTest, DamagedEntriesKeepTheirColumnsOrTakeTheRoomTheyNeed) {
  test::write_installation();
  {
    // The inner scope ends this file object before the report opens the same history for reading.
    data::RecordFile history = *data::try_open_history(4);
    // Stores the doubles without the values::stored() step that the entry() helper applies, so the
    // extreme values go straight into the 6-byte reals.
    auto damaged = [](std::string_view date, int code, double time, double amount, double elevation,
                      double points, double calories) {
      data::HistoryRecord e;
      e.date = values::LStr<6>::from(date);
      e.code = static_cast<std::int16_t>(code);
      e.time = values::Real6::from_double(time);
      e.amount = values::Real6::from_double(amount);
      e.elevation = values::Real6::from_double(elevation);
      e.points = values::Real6::from_double(points);
      e.calories = values::Real6::from_double(calories);
      return e;
    };
    // Rounding shows in the expected lines: 30.25 prints as 30.3, 99999.95 as 100000.0, and 1e-7
    // as 0.0 rather than blank because it is above 0. Points print even when negative, -1.25 as
    // -1.3. 1e20 comes back as 99999999999900000000.0, the limit of the stored precision.
    const data::HistoryRecord entries[] = {
        damaged("9102", 0, 30.25, -2, 0, -1.25, 1e9),
        damaged("910215", 77, 123456789.5, 2.25, 1e-7, 0.05, 1e20),
        damaged("910216", -3000, 1e30, 1e12, 99999.95, -0.04, 3.5),
        damaged("910217", 35, 0.5, 0, 0, 0, 0),
    };
    for (std::size_t k = 0; k < std::size(entries); ++k) {
      // Record 0 is the header, so entry k goes to record k + 1.
      data::write_history(history, static_cast<long>(k + 1), entries[k]);
    }
  }
  data::RecordFile master =
      data::RecordFile::open(std::string(data::kMasterFile), data::MasterRecord::kSize);
  ui::install(console_for_print, printer);
  print_report_run({ReportKind::detail, kWholeYear, 4, 4, "12/31/91"}, master);
  const std::vector<std::string> lines = printed_lines();
  ASSERT_EQ(lines.size(), 12u);
  // A short date right-aligned; blanks for values not above 0; any code, even one without a
  // name; values too wide for their column push the rest of the line on.
  const char* const expected[] = {
      "  9102  0                     30.3 mins                             -1.31000000000.0",
      "910215 77                   123456790 mins      2.3         0.0         0.1"
      "99999999999900000000.0",
      "910216 -3000                   1000000000000000000000000000000.0 mins  1000000000000.0"
      "      100000.0         0.0     3.5",
      "910217 35 archery                1 mins          arrow               0.0     0.0",
  };
  for (std::size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(lines[4 + k], expected[k]);
}

TEST_F(DetailSummaryTest, LongHistoryPrintsEveryEntryOnceInOrder) {
  // More entries than the report reads from the file at a time, each with its own time.
  test::write_installation();
  // The entry number doubles as the time, and 3300.0 just fills the six columns compared below.
  // From 10000 entries on, the time would outgrow them and the comparison would fail.
  constexpr int kEntries = 3300;
  {
    data::RecordFile history = *data::try_open_history(4);
    for (int k = 1; k <= kEntries; ++k) {
      data::HistoryRecord e;
      e.date = values::LStr<6>::from("910214");
      e.code = 1;
      e.time = values::Real6::from_double(k);
      data::write_history(history, k, e);
    }
  }
  data::RecordFile master =
      data::RecordFile::open(std::string(data::kMasterFile), data::MasterRecord::kSize);
  ui::install(console_for_print, printer);
  // Month 2 matches the 910214 date given to the entries.
  print_report_run({ReportKind::detail, 2, 4, 4, "12/31/91"}, master);
  std::vector<std::string> times;
  for (const std::string& line : printed_lines()) {
    // The date prefix leaves out headings, totals and form feeds between pages. The time is
    // right-aligned in the six columns from offset 28, so entry 5 gives "   5.0".
    if (line.starts_with("910214")) times.push_back(line.substr(28, 6));
  }
  ASSERT_EQ(times.size(), static_cast<std::size_t>(kEntries));
  for (int k = 1; k <= kEntries; ++k) {
    // ASSERT rather than EXPECT: one lost or repeated entry shifts all that follow, and a single
    // failure with its entry number says enough.
    ASSERT_EQ(times[static_cast<std::size_t>(k - 1)], values::format_real(k, 6, 1))
        << "entry " << k;
  }
}

// ---- selection screen ------------------------------------------------------------------------

TEST_F(DetailSummaryTest, ScreenLabels) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    test::write_installation();
    // Sets up its own console instead of calling run(), which has no way to choose monochrome. Esc
    // is the sole key, so the first screen shown is the untouched form.
    console = std::make_unique<RecordingConsole>(ui::script("\x1b"), colour);
    ui::install(*console, printer);
    run_detail_summary_report();
    const ui::Screen& s = console->shown.front();
    EXPECT_EQ(text_at(s, 30, 1, 20), "KELVORAN PELTRANOVIX");
    EXPECT_EQ(text_at(s, 30, 2, 21), "PRINT AEROBIC HISTORY");
    EXPECT_EQ(text_at(s, 1, 4, 21), "HIT 'ESC' KEY TO EXIT");
    EXPECT_EQ(text_at(s, 1, 5, 32), "DETAIL REPORT     SUMMARY REPORT");
    EXPECT_EQ(text_at(s, 1, 9, 58), ui::kMonthBarOptions);
    // The gaps in these labels are the empty entry fields: three columns from 15 for an ID, and
    // eight from 13 for the date on row 18.
    EXPECT_EQ(text_at(s, 1, 13, 48), "USER IDS FROM      ('ENTER' DEFAULTS TO ALL IDS)");
    EXPECT_EQ(text_at(s, 12, 14, 2), "TO");
    EXPECT_EQ(text_at(s, 1, 18, 29), "REPORT DATE          (MMDDYY)");
    EXPECT_EQ(s.at(1, 4).fg, ui::colour::light_grey);
    EXPECT_EQ(s.at(1, 18).bg, colour ? ui::colour::blue : ui::colour::black);
    // Esc clears the screen and prints nothing.
    EXPECT_TRUE(testing::blank(ui::screen()));
    EXPECT_TRUE(printer.output.empty());
  }
}

TEST_F(DetailSummaryTest, FieldOrderAndUpArrowTargets) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<int> asked;
  };
  // Each script stops with Esc in the field under test, so the last row expected is where the Up
  // arrow, or the Enter before it, led.
  const Case cases[] = {
      {"forward",
       ui::script({"\r\r2\r3\r010191\r", Key::Esc}),
       {kKind, kMonth, kFrom, kTo, kDate, kConfirm}},
      {"up from the month bar", ui::script({"\r", Key::Up, Key::Esc}), {kKind, kMonth, kKind}},
      {"up from FROM", ui::script({"\r\r", Key::Up, Key::Esc}), {kKind, kMonth, kFrom, kMonth}},
      {"up from TO",
       ui::script({"\r\r2\r", Key::Up, Key::Esc}),
       {kKind, kMonth, kFrom, kTo, kFrom}},
      {"up from the date",
       ui::script({"\r\r2\r3\r", Key::Up, Key::Esc}),
       {kKind, kMonth, kFrom, kTo, kDate, kTo}},
      {"up from the confirmation",
       ui::script({"\r\r2\r3\r010191\r", Key::Up, Key::Esc}),
       {kKind, kMonth, kFrom, kTo, kDate, kConfirm, kDate}},
      {"all IDs skip TO", ui::script({"\r\r\r", Key::Esc}), {kKind, kMonth, kFrom, kDate}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.keys);
    EXPECT_EQ(fields_asked(), c.asked);
    EXPECT_TRUE(printer.output.empty());
    EXPECT_TRUE(testing::blank(ui::screen())) << "Esc leaves a cleared screen";
  }
  // Up in the first field asks it again.
  run(ui::script({Key::Up, Key::Esc}));
  // Both reads are on the same row and fields_asked() merges them, so the number of screens is
  // what proves the second asking.
  EXPECT_EQ(console->shown.size(), 2u);
  EXPECT_EQ(fields_asked(), std::vector<int>{kKind});
}

TEST_F(DetailSummaryTest, UpWritesTheValuesBack) {
  // After TO is entered the cursor is on the date; three Ups go back through TO and FROM to the
  // month bar, where Esc is read. The last screen must still show the values entered before.
  run(ui::script({"\r", Key::End, "\r3\r4\r", Key::Up, Key::Up, Key::Up, Key::Esc}));
  const ui::Screen& s = console->shown.back();
  EXPECT_EQ(text_at(s, 61, 9, 4), "YEAR");
  EXPECT_EQ(text_at(s, 1, 5, 13), "DETAIL REPORT");
  EXPECT_EQ(text_at(s, 15, 13, 3), "  3");
  EXPECT_EQ(text_at(s, 15, 14, 3), "  4");
}

TEST_F(DetailSummaryTest, WithoutFullAccessOnlyTheOwnReport) {
  // Up from the date goes to the month bar; the IDs are not asked.
  run(ui::script({"\r", Key::End, "\r", Key::Up, "\r020191\r\r\x1b"}), false, 4);
  // The second kDate comes from Enter on the month bar after the Up, and the closing kKind is the
  // selection starting over once the report is printed.
  EXPECT_EQ(fields_asked(),
            (std::vector<int>{kKind, kMonth, kDate, kMonth, kDate, kConfirm, kKind}));
  // The third key read is the Enter on the month bar, so the login's ID already stands in both
  // fields before the date is asked.
  const ui::Screen& s = console->shown[2];
  EXPECT_EQ(text_at(s, 15, 13, 3), "  4");
  EXPECT_EQ(text_at(s, 15, 14, 3), "  4");
  EXPECT_EQ(count_lines_starting("February      user    4"), 1);
  EXPECT_EQ(count_lines_starting("December      user    4"), 1);
  EXPECT_EQ(count_lines_starting("January       user    1"), 0);
  int pages = 0;
  for (const std::string& line : printed_lines()) pages += line.find("PAGE ") != std::string::npos;
  EXPECT_EQ(pages, 1);

  // Login ID 0 without the system password: shown as 0, and nobody is printed.
  printer.output.clear();
  run(ui::script({"\r", Key::End, "\r", "020191\r\r\x1b"}), false, 0);
  EXPECT_EQ(text_at(console->shown[2], 15, 13, 3), "  0");
  EXPECT_EQ(text_at(console->shown[2], 15, 14, 3), "  0");
  // Completely empty, so not even a page heading or a form feed is sent.
  EXPECT_EQ(printer.output, "");
}

TEST_F(DetailSummaryTest, UserIdRangeRules) {
  struct Case {
    const char* name;
    std::string ids;  // typed into FROM (and TO)
    std::vector<int> users;
  };
  // Of the fixture's users, 2 has no history file and 4 is the last, which is why all IDs gives 1,
  // 3 and 4.
  const Case cases[] = {
      {"Enter on FROM: every user with a history file", "\r", {1, 3, 4}},
      {"TO 0 means the last user", "3\r0\r", {3, 4}},
      {"TO below FROM is asked again", "3\r2\r3\r", {3}},
      {"one user", "4\r4\r", {4}},
      {"a user without a history file prints nothing", "2\r2\r", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer.output.clear();
    remembered_report_kind() = 1;  // each case as a fresh start of the program
    // The summary names each user in the totals line of both of its pages.
    run(ui::script({Key::Right, "\r\r", c.ids, "010191\r\r\x1b"}));
    std::vector<int> printed;
    for (const std::string& line : printed_lines()) {
      const std::size_t at = line.find(" TOTALS FOR user ");
      // The text searched for is 17 characters long and the ID fills the three columns after it;
      // stoi skips the leading blanks, so "  3" gives 3.
      if (at != std::string::npos) printed.push_back(std::stoi(line.substr(at + 17, 3)));
    }
    std::vector<int> expected;
    // Two pages per user turn {3, 4} into 3, 3, 4, 4, so the comparison also fails if users come
    // out of order or their pages are mixed.
    for (int u : c.users) expected.insert(expected.end(), {u, u});
    EXPECT_EQ(printed, expected);
  }
}

TEST_F(DetailSummaryTest, FromBeyondTheLastUserIsRefused) {
  // The 9 is above the last user, 4. The x leaves no ID behind: the Enter after it still counts as
  // an empty FROM and goes straight to the date, skipping TO.
  run(ui::script({"\r\r9\r", "x", "\r", Key::Esc}));
  bool refused = false;
  for (const ui::Screen& s : console->shown) {
    refused |= s.row_text(25).starts_with(ui::range_message("0", "4"));
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(fields_asked().back(), kDate);
}

TEST_F(DetailSummaryTest, NoStartsTheSelectionOver) {
  run(ui::script({Key::Right, "\r", Key::Right, "\r2\r3\r010191\rN", "\r", Key::Esc}));
  ASSERT_GE(console->shown.size(), 2u);
  const ui::Screen& again = console->shown.back();
  EXPECT_EQ(again.cursor_row, kKind);
  // DETAIL REPORT and five blanks take columns 1 to 18, so SUMMARY REPORT starts at 19.
  EXPECT_EQ(again.cursor_column, 19) << "the kind bar on its last choice";
  EXPECT_EQ(text_at(again, 15, 13, 3), "   ");
  EXPECT_EQ(text_at(again, 15, 14, 3), "   ");
  EXPECT_EQ(text_at(again, 13, 18, 8), "        ");
  EXPECT_EQ(text_at(again, 1, 9, 58), ui::kMonthBarOptions);
  // The month bar is redrawn with its plain options, yet February, one Right from January, stays
  // remembered.
  EXPECT_EQ(ui::remembered_month_choice(), 2);
  EXPECT_TRUE(printer.output.empty());
}

TEST_F(DetailSummaryTest, TheKindBarStartsOnTheLastKindChosenEvenAfterLeaving) {
  run(ui::script({Key::Right, "\r", Key::Esc}));
  run(ui::script({Key::Esc}));
  const ui::Screen& again = console->shown.back();
  EXPECT_EQ(again.cursor_row, kKind);
  EXPECT_EQ(again.cursor_column, 19) << "SUMMARY REPORT, chosen in the run before";
}

TEST_F(DetailSummaryTest, PrintingStartsTheSelectionOver) {
  run(ui::script({"\r\r4\r4\r010191\r\r", "\r", Key::Esc}));
  EXPECT_FALSE(printer.output.empty());
  // The Enter after printing accepts the kind bar again, so the Esc is read on the month bar of
  // the new, emptied selection.
  EXPECT_EQ(fields_asked().back(), kMonth);
  const ui::Screen& again = console->shown.back();
  EXPECT_EQ(text_at(again, 15, 13, 3), "   ");
  EXPECT_EQ(text_at(again, 13, 18, 8), "        ");
}

TEST_F(DetailSummaryTest, PrinterNotReady) {
  test::write_installation();
  // The last three Enters all answer the confirmation: two are refused and the third prints. The
  // final Esc leaves the new selection.
  console = std::make_unique<RecordingConsole>(ui::script("\r\r4\r4\r010191\r\r\r\r\x1b"));
  printer.is_ready = false;
  // The printer comes on line once the refusal has been seen twice.
  int refusals = 0;
  // Looks at the screen as a key is read. The first refusal is seen at the second Enter and the
  // second at the third, which switches the printer on just in time for that Enter to print.
  console->on_read = [&] {
    if (text_at(console->screen(), 17, 24, 16) == "printer error..." && ++refusals == 2) {
      printer.is_ready = true;
    }
  };
  ui::install(*console, printer);
  run_detail_summary_report();
  EXPECT_EQ(console->keys_left(), 0u);
  ASSERT_EQ(refusals, 2) << "each Y with the printer off line refuses again";
  // Points into `shown`, which stays valid because no further key is read after the run.
  const ui::Screen* refused = nullptr;
  for (const ui::Screen& s : console->shown) {
    if (text_at(s, 17, 24, 16) == "printer error...") {
      refused = &s;
      break;
    }
  }
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(refused->at(17, 24).blink);
  EXPECT_EQ(refused->at(17, 24).fg, ui::colour::white);
  EXPECT_EQ(text_at(*refused, 4, 24, 8), "OK (Y) ?");
  EXPECT_EQ(refused->cursor_column, 13);
  EXPECT_TRUE(printer.output.starts_with("01/01/91")) << "the Y after the printer came on";
  // One form feed means one page, so the refused attempts sent nothing to the printer.
  EXPECT_EQ(std::count(printer.output.begin(), printer.output.end(), '\f'), 1);
}

}  // namespace
}  // namespace kelv::reports
