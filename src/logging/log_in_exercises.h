// LOG IN EXERCISES: entries typed, scored, confirmed and written one after another.
#pragma once

#include <string>

namespace kelv::logging {

void run_log_in_exercises();

// Row 0..16 of the code list pop-up (screen rows 8 to 24), without trailing blanks.
std::string code_list_popup_line(int row);

}  // namespace kelv::logging
