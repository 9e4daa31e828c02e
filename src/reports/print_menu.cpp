/*
 * Shows the print menu and runs the chosen report, again and again until Esc or the return item
 * ends the loop. The public entry hands the four real reports to the loop, which takes them as a
 * parameter. Screens are saved and restored in pairs, one slot for the whole menu and one around
 * each report.
 */
#include "reports/print_menu.h"

#include "reports/award_report.h"
#include "reports/detail_summary_report.h"
#include "reports/fitness_levels_report.h"
#include "reports/rankings_report.h"
#include "ui/toolkit.h"

namespace kelv::reports {

namespace {

// As the maintenance menu: the menu's screen in 2 while it is open, 1 around each report.
constexpr int kMenuSlot = 2;
constexpr int kReportSlot = 1;
constexpr int kReturnItem = 5;

}  // namespace

void run_print_menu() {
  run_print_menu_with({run_detail_summary_report, run_rankings_report, run_fitness_levels_report,
                       run_award_report});
}

void run_print_menu_with(const PrintMenuReports& reports) {
  const ui::Menu menu{"KELVORAN PELTRANOVIX",
                      "PRINT AEROBIC HISTORY",
                      {"DETAIL/SUMMARY REPORTS", "RANKINGS REPORT", "FITNESS LEVELS REPORT",
                       "PRESIDENT SPORTS AWARDS", "RETURN TO MAIN MENU"},
                      29,
                      9};
  int selected = 1;
  ui::save_screen(kMenuSlot);
  for (;;) {
    const ui::Key key = ui::show_menu(menu, selected);
    if (key == ui::Key::Esc || selected == kReturnItem) break;
    ui::save_screen(kReportSlot);
    // Items 1 to 4 map to indexes 0 to 3; item 5 has already left the loop.
    const auto& report = reports[static_cast<std::size_t>(selected - 1)];
    // Calling an empty std::function would throw.
    if (report) report();
    ui::restore_screen(kReportSlot);
    ui::free_screen(kReportSlot);
  }
  ui::restore_screen(kMenuSlot);
  ui::free_screen(kMenuSlot);
}

}  // namespace kelv::reports
