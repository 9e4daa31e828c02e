#include "reports/print_menu.h"

namespace kelv::reports {

void run_print_menu() {}  // not built yet

}  // namespace kelv::reports
