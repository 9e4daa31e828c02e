#include "shell/pending.h"

// Placeholders: each moves to its own folder when its screen is built.
namespace kelv::logging {
void run_log_in_exercises() {}  // moves to src/logging/
}  // namespace kelv::logging

namespace kelv::history {
void run_history_viewer() {}  // moves to src/history/
}  // namespace kelv::history

namespace kelv::reports {
void run_print_menu() {}  // moves to src/reports/
}  // namespace kelv::reports

namespace kelv::maintenance {
void run_user_maintenance() {}   // moves to src/maintenance/
void run_password_settings() {}  // moves to src/maintenance/
void run_user_id_listing() {}    // moves to src/maintenance/
void run_year_end() {}           // moves to src/maintenance/
}  // namespace kelv::maintenance
