// Menu functions that later work builds in their own folders; until then each returns at once.
#pragma once

namespace kelv::logging {
void run_log_in_exercises();
}

namespace kelv::history {
void run_history_viewer();
}

namespace kelv::reports {
void run_print_menu();
}

namespace kelv::maintenance {
void run_user_maintenance();
void run_password_settings();
void run_user_id_listing();
void run_year_end();
}  // namespace kelv::maintenance
