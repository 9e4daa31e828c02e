#pragma once

#include <array>
#include <functional>

namespace kelv::reports {

void run_print_menu();

// The same menu over other report functions (entries 1 to 4), for tests.
using PrintMenuReports = std::array<std::function<void()>, 4>;
void run_print_menu_with(const PrintMenuReports& reports);

}  // namespace kelv::reports
