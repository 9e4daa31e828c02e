// The main menu and the maintenance menu over the shaded backdrop.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "ui/toolkit.h"

namespace kelv::shell {

// Slots around the functions a menu runs; the print menu uses 2 and 1 as the maintenance
// menu does.
constexpr int kMainMenuSlot = 3;
constexpr int kMaintenanceMenuSlot = 2;
constexpr int kMaintenanceFunctionSlot = 1;

ui::Menu main_menu_definition();
ui::Menu maintenance_menu_definition();

// What items 1 to 5 run. Main item 5 is always the maintenance menu.
struct MenuActions {
  std::array<std::function<void()>, 4> main;  // items 1 to 4
  std::array<std::function<void()>, 5> maintenance;
};
MenuActions standard_menu_actions();

// Row 25, the status line under the login and the main menu: what the person should know while
// this copy runs (a login the password file could not store); empty for none.
void set_status_line(std::string text);
// Writes it over row 25 as it is now (nothing when empty).
void show_status_line();

// Never returns: item 6 or Esc ends the program.
[[noreturn]] void run_main_menu();
[[noreturn]] void run_main_menu(const MenuActions& actions);

// Returns to the main menu with its screen restored.
void run_maintenance_menu();
void run_maintenance_menu(const MenuActions& actions);

}  // namespace kelv::shell
