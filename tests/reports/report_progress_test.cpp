// The console shows the screen only when a key is read; a print runs without one, so what row
// 24 says while the printer is busy is what the report showed before it printed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "reports/award_report.h"
#include "reports/detail_summary_report.h"
#include "reports/fitness_levels_report.h"
#include "reports/ranking_fixture.h"
#include "reports/rankings_report.h"
#include "reports/report_fixture.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "ui/printer.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"

namespace kelv::reports {
namespace {

using ui::Key;

// A printer that keeps the user waiting: what the console showed when each write began.
class BusyPrinter : public ui::Printer {
 public:
  explicit BusyPrinter(const ui::ScriptedConsole& console) : console_(console) {}
  bool ready() override { return true; }
  void write(std::string_view bytes) override {
    shown_while_printing.push_back(console_.screen().row_text(24));
    output.append(bytes);
  }
  std::vector<std::string> shown_while_printing;  // row 24 at each write
  std::string output;

 private:
  const ui::ScriptedConsole& console_;
};

struct Case {
  const char* name;
  void (*report)();
  std::vector<Key> keys;
  int column;  // of "printing report..."
};

// Every report run once through its form to Y and printed, then left.
std::vector<Case> report_runs() {
  return {
      {"detail", run_detail_summary_report, ui::script({"\r", Key::End, "\r\r123191\r\r\x1b"}), 17},
      {"summary", run_detail_summary_report,
       ui::script({Key::Right, "\r", Key::Home, "\r\r123191\r\r\x1b"}), 17},
      {"rankings", run_rankings_report,
       ui::script({Key::Enter, Key::Home, Key::Right, Key::Right, Key::Enter, "99\r", "031591\r",
                   "\r", Key::Esc}),
       50},
      {"fitness levels", run_fitness_levels_report,
       ui::script({Key::Enter, Key::Home, Key::Right, Key::Enter, "031591\r", "\r", Key::Esc}), 17},
      {"award", run_award_report, ui::script({Key::Enter, "0\r010191\r050691\r\r", Key::Esc}), 0},
  };
}

// The report of `c` on a fresh installation, as the program's session starts it.
void run(const Case& c, testing::RecordingConsole& console, ui::Printer& printer) {
  testing::TempFolder folder{testing::Current::enter};
  test::write_installation();
  ui::remembered_file_choice() = 1;
  ui::remembered_month_choice() = 1;
  remembered_report_kind() = 1;
  ui::install(console, printer);
  c.report();
}

TEST(ReportProgress, PrintingReportStandsOnRow24WhileThePrinterWaits) {
  for (const Case& c : report_runs()) {
    SCOPED_TRACE(c.name);
    testing::RecordingConsole console(c.keys);
    BusyPrinter printer(console);
    run(c, console, printer);
    ASSERT_EQ(console.keys_left(), 0u) << console.screen().to_utf8();
    ASSERT_FALSE(printer.shown_while_printing.empty());
    for (const std::string& row : printer.shown_while_printing) {
      const std::size_t at = row.find("printing report...");
      ASSERT_NE(at, std::string::npos) << row;
      if (c.column > 0) {
        EXPECT_EQ(at + 1, static_cast<std::size_t>(c.column)) << row;
      }
    }
  }
}

// A print the printer has no room for (a full disk) is taken back by every report alike: the
// bell, "printer error..." where the report shows its messages, the printer's reason below, and
// the question again, which Esc leaves.
TEST(ReportProgress, APrintWithoutRoomIsRefusedWithThePrinterError) {
  const std::string why = "kelvprn.txt: No space left on device; the report is not printed";
  for (const Case& c : report_runs()) {
    SCOPED_TRACE(c.name);
    testing::RecordingConsole console(c.keys);
    ui::MemoryPrinter printer;
    printer.room = 0;
    printer.why = why;
    run(c, console, printer);
    ASSERT_EQ(console.keys_left(), 0u) << console.screen().to_utf8();
    EXPECT_TRUE(printer.output.empty());
    EXPECT_EQ(console.bell_count(), 1);
    ASSERT_FALSE(console.shown.empty());
    const ui::Screen& asked_again = console.shown.back();
    const std::string row = asked_again.row_text(24);
    const std::size_t at = row.find("printer error...");
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_EQ(row.find("printing"), std::string::npos) << row;
    EXPECT_TRUE(asked_again.at(static_cast<int>(at) + 1, 24).blink);
    EXPECT_EQ(asked_again.row_text(25).substr(0, why.size()), why);
  }
}

// Each reading of this clock is 20 ms after the one before.
std::chrono::steady_clock::time_point fake_now;
std::chrono::steady_clock::time_point ticking_clock() {
  fake_now += std::chrono::milliseconds(20);
  return fake_now;
}

using RankingsProgress = ranking_test::ReportScreenTest;

TEST_F(RankingsProgress, TheRecordCounterMovesAtMostEvery50Milliseconds) {
  prepare(ui::script({Key::Enter, Key::Home, Key::Right, Key::Right, Key::Enter, "99\r", "031591\r",
                      "\r", Key::Esc}));
  ui::set_progress_clock(&ticking_clock);
  run_rankings_report();
  EXPECT_EQ(console->keys_left(), 0u);

  // The screens shown between the answer Y and the first printed line.
  std::vector<long> counts;
  bool sorting_shown = false;
  for (const ui::Screen& s : console->presented) {
    const std::string row = s.row_text(24);
    // The counter stands at column 65, over the end of the message.
    if (row.find("sorting recor") == 50) {
      sorting_shown = true;
      const std::string count = row.substr(64, 4);
      if (count != "s   ") counts.push_back(std::stol(count));
    }
  }
  EXPECT_TRUE(sorting_shown);
  ASSERT_GE(counts.size(), 5u) << "the counter does not move";
  for (std::size_t i = 1; i < counts.size(); ++i) {
    // Three readings of the clock, 60 ms, pass between two showings: one for the showing,
    // then one per record until 50 ms are reached.
    EXPECT_EQ(counts[i] - counts[i - 1], 3) << "at " << counts[i];
  }
  EXPECT_LE(counts.back(), 58);
  bool printing_shown = false;
  for (const ui::Screen& s : console->presented) {
    printing_shown = printing_shown || s.row_text(24).substr(49, 18) == "printing report...";
  }
  EXPECT_TRUE(printing_shown);
}

}  // namespace
}  // namespace kelv::reports
