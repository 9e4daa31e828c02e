// Every report reads under the folder's shared lock, so that no change of another copy is seen
// half made, and holds no lock while the printer takes the report (a stalled printer would keep
// every writer waiting) or while it waits for a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/award_report.h"
#include "reports/detail_summary_report.h"
#include "reports/fitness_levels_report.h"
#include "reports/rankings_report.h"
#include "reports/report_fixture.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "ui/printer.h"
#include "ui/report_frame.h"

namespace kelv::reports {
namespace {

using ui::Key;

TEST(ReportLocks, EveryReportPrintsAndWaitsForKeysWithoutTheLock) {
  struct Case {
    const char* name;
    void (*report)();
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"detail", run_detail_summary_report, ui::script({"\r", Key::End, "\r\r123191\r\r\x1b"})},
      {"rankings", run_rankings_report,
       ui::script({Key::Enter, Key::Home, Key::Right, Key::Right, Key::Enter, "99\r", "031591\r",
                   "\r", Key::Esc})},
      {"fitness levels", run_fitness_levels_report,
       ui::script({Key::Enter, Key::Home, Key::Right, Key::Enter, "031591\r", "\r", Key::Esc})},
      {"award", run_award_report, ui::script({Key::Enter, "0\r010191\r050691\r\r", Key::Esc})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder{testing::Current::enter};
    test::write_installation();
    ui::remembered_file_choice() = 1;
    ui::remembered_month_choice() = 1;
    testing::RecordingConsole console(c.keys);
    int locked_reads = 0;
    console.on_read = [&] { locked_reads += testing::folder_locked(); };
    testing::LockProbePrinter printer;
    ui::install(console, printer);
    c.report();
    EXPECT_EQ(console.keys_left(), 0u) << console.screen().to_utf8();
    EXPECT_FALSE(printer.output.empty());
    EXPECT_EQ(printer.locked_writes, 0);
    EXPECT_GT(printer.unlocked_writes, 0);
    EXPECT_EQ(locked_reads, 0);
  }
}

}  // namespace
}  // namespace kelv::reports
