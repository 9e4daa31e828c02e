/*
 * Runs the print menu on scripted keys and checks which reports it starts and that the screens it
 * covered come back. The fixture swaps in stub reports that log their number and spoil the screen,
 * and run keeps the console so that a test can look at the recorded screens afterwards. The last
 * test instead goes through run_print_menu, on an installation written into a temporary folder.
 */
#include "reports/print_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/detail_summary_report.h"
#include "reports/report_fixture.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"

namespace kelv::reports {
namespace {

using testing::RecordingConsole;
using testing::text_at;
using ui::Key;

// The menu over reports that note that they ran and scribble over the screen, so that a missing
// restore shows.
class PrintMenuTest : public ::testing::Test {
 protected:
  // Each stub notes its entry counted from 1, so the numbers in calls match the menu's digit keys.
  // The stubs hold this, so they must not outlive the fixture.
  PrintMenuReports noting_reports() {
    PrintMenuReports reports;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      reports[i] = [this, i] {
        slots_in_use.push_back({ui::screen_saved(1), ui::screen_saved(2)});
        ui::clear_screen();
        ui::write_at(1, 1, "scribbled");
        calls.push_back(static_cast<int>(i + 1));
      };
    }
    return reports;
  }

  void run(std::vector<Key> keys) {
    console = std::make_unique<RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
    ui::write_at(1, 1, "the main menu");
    before = ui::screen();
    run_print_menu_with(noting_reports());
    EXPECT_EQ(console->keys_left(), 0u);
  }

  ui::MemoryPrinter printer;
  std::unique_ptr<RecordingConsole> console;
  ui::Screen before;
  std::vector<int> calls;
  std::vector<std::vector<bool>> slots_in_use;
};

TEST_F(PrintMenuTest, EntriesRunTheirReports) {
  struct Case {
    std::vector<Key> keys;
    std::vector<int> calls;
  };
  // Digit 5 and Enter on the last entry leave the menu as Esc does. After Down the two Enters both
  // run report 2, because the menu returns to the entry just used.
  const Case cases[] = {
      {ui::script("15"), {1}},
      {ui::script("12345"), {1, 2, 3, 4}},
      {ui::script("\x1b"), {}},
      {ui::script("5"), {}},
      {ui::script({Key::End, "\r"}), {}},
      {ui::script({Key::Down, "\r\r\x1b"}), {2, 2}},
      {ui::script("3\x1b"), {3}},
  };
  for (const Case& c : cases) {
    // The rows share one fixture, so the calls of the row before would otherwise add up.
    calls.clear();
    run(c.keys);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(ui::screen(), before) << "the main menu's screen comes back";
    for (int slot = 0; slot < ui::kScreenSlots; ++slot) EXPECT_FALSE(ui::screen_saved(slot));
  }
}

TEST_F(PrintMenuTest, MenuComesBackOnTheEntryJustUsed) {
  run(ui::script({Key::Down, Key::Down, "\r", Key::Esc}));
  // shown: the menu on entries 1, 2, 3, then back after entry 3 ran.
  ASSERT_EQ(console->shown.size(), 4u);
  EXPECT_EQ(console->shown[3], console->shown[2]);
  const ui::Screen& menu = console->shown[0];
  const std::string all = menu.to_utf8();
  EXPECT_NE(all.find("PRINT AEROBIC HISTORY"), std::string::npos) << all;
  EXPECT_EQ(text_at(menu, 29, 9, 1), "\xC9") << "the box's corner at column 29, row 9";
  for (const char* item : {"DETAIL/SUMMARY REPORTS", "RANKINGS REPORT", "FITNESS LEVELS REPORT",
                           "PRESIDENT SPORTS AWARDS", "RETURN TO MAIN MENU"}) {
    EXPECT_NE(all.find(item), std::string::npos) << item;
  }
  EXPECT_EQ(slots_in_use, (std::vector<std::vector<bool>>{{true, true}}));
}

TEST(PrintMenu, FirstEntryIsTheDetailAndSummaryScreen) {
  // Must come before write_installation, which writes into the current folder.
  testing::TempFolder folder{testing::Current::enter};
  test::write_installation();
  // The 1 opens the report, the first Esc leaves it and the second leaves the menu, giving three
  // recorded screens.
  RecordingConsole console(ui::script("1\x1b\x1b"));
  ui::MemoryPrinter printer;
  ui::install(console, printer);
  run_print_menu();
  ASSERT_EQ(console.shown.size(), 3u);
  EXPECT_EQ(text_at(console.shown[1], 1, 4, 21), "HIT 'ESC' KEY TO EXIT");
  EXPECT_EQ(console.shown[2], console.shown[0]) << "Esc in the report: the menu as it was";
  EXPECT_TRUE(printer.output.empty());
}

}  // namespace
}  // namespace kelv::reports
