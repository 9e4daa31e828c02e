/*
 * Runs the main menu and, nested in it, the maintenance menu. Each chosen function runs between a
 * save and a restore of the screen, so the menu reappears as it was. The nested levels need
 * different slots, since the outer saved screens are still wanted while an inner function runs.
 * The main menu is left only through end_program, the maintenance menu by returning.
 */
#include "shell/menus.h"

#include <utility>

#include "data/transaction.h"
#include "history/code_list.h"
#include "history/history_viewer.h"
#include "logging/log_in_exercises.h"
#include "maintenance/bulletins.h"
#include "maintenance/password_settings.h"
#include "maintenance/user_id_listing.h"
#include "maintenance/user_maintenance.h"
#include "maintenance/year_end.h"
#include "reports/print_menu.h"
#include "shell/program_end.h"
#include "ui/glyphs.h"

namespace kelv::shell {

namespace {

constexpr int kLastItem = 6;
constexpr int kStatusRow = 25;

std::string g_status_line;

// Runs one function between a save and a restore of the whole screen. A wait for another
// copy that the person left (Esc) ends the function with nothing changed: back to the menu.
void run_in_slot(int slot, const std::function<void()>& function) {
  // Only LockWaitLeft is caught below; another exception, such as the one that ends the program,
  // passes through without the restore.
  ui::save_screen(slot);
  try {
    // An empty std::function would throw when called, so an item without an action does nothing.
    if (function) function();
  } catch (const data::LockWaitLeft&) {
  }
  ui::restore_screen(slot);
  ui::free_screen(slot);
}

}  // namespace

ui::Menu main_menu_definition() {
  return ui::Menu{"KELVORAN PELTRANOVIX",
                  "MAIN MENU",
                  {"LOG IN EXERCISES", "VIEW AEROBIC HISTORY", "PRINT AEROBIC HISTORY",
                   "AEROBIC CODE LIST", "MAINTENANCE MENU", "EXIT TO DOS"},
                  0,
                  0};
}

ui::Menu maintenance_menu_definition() {
  return ui::Menu{"KELVORAN PELTRANOVIX",
                  "MAINTENANCE MENU",
                  {"ADD/CHANGE/DELETE USERS", "REQUIRE PASSWORDS", "PRINT USER IDS",
                   "YEAR END PROCESSING", "BULLETINS", "RETURN TO MAIN MENU"},
                  29,
                  9};
}

MenuActions standard_menu_actions() {
  return MenuActions{
      {logging::run_log_in_exercises, history::run_history_viewer, reports::run_print_menu,
       history::run_code_list},
      {maintenance::run_user_maintenance, maintenance::run_password_settings,
       maintenance::run_user_id_listing, maintenance::run_year_end, maintenance::run_bulletins},
  };
}

void set_status_line(std::string text) {
  g_status_line = std::move(text);
}

void show_status_line() {
  if (g_status_line.empty()) return;
  ui::write_direct(1, kStatusRow, ui::padded(ui::fitted(g_status_line, ui::kColumns), ui::kColumns),
                   ui::colour::white, ui::colour::black);
}

void run_main_menu() {
  run_main_menu(standard_menu_actions());
}

void run_main_menu(const MenuActions& actions) {
  const ui::Menu menu = main_menu_definition();
  // Kept outside the loop, so the menu is shown again with the last choice.
  int selected = 1;
  ui::fill(1, 1, ui::kColumns, ui::kRows, ui::kLightShade, ui::colour::white, ui::colour::black);
  // Written after the fill, which would otherwise cover row 25.
  show_status_line();
  for (;;) {
    const ui::Key key = ui::show_menu(menu, selected);
    if (key == ui::Key::Esc || selected == kLastItem) {
      ui::clear_screen();
      end_program(0);
    }
    if (selected == 5) {
      run_in_slot(kMainMenuSlot, [&actions] { run_maintenance_menu(actions); });
    } else {
      // Items 5 and 6 are handled above, so the index stays within the four entries of main.
      run_in_slot(kMainMenuSlot, actions.main[static_cast<std::size_t>(selected - 1)]);
    }
  }
}

void run_maintenance_menu(const MenuActions& actions) {
  const ui::Menu menu = maintenance_menu_definition();
  int selected = 1;
  // Saved once, before the menu is first drawn, so that leaving brings back what lay beneath it.
  ui::save_screen(kMaintenanceMenuSlot);
  for (;;) {
    const ui::Key key = ui::show_menu(menu, selected);
    if (key == ui::Key::Esc || selected == kLastItem) break;
    // A lock wait left inside the function is caught in this inner slot, so the person lands back
    // in this menu and not in the main one.
    run_in_slot(kMaintenanceFunctionSlot,
                actions.maintenance[static_cast<std::size_t>(selected - 1)]);
  }
  ui::restore_screen(kMaintenanceMenuSlot);
  ui::free_screen(kMaintenanceMenuSlot);
}

}  // namespace kelv::shell
