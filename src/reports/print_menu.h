#pragma once

namespace kelv::reports {

void run_print_menu();

}  // namespace kelv::reports
