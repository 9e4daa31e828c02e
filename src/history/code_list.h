// AEROBIC CODE LIST: three fixed pages that show which fields each exercise code takes.
#pragma once

#include <string>

namespace kelv::history {

// One page line for code 1..49: name, the DATE mark, the code, the field marks.
std::string code_list_line(int code);

void run_code_list();

}  // namespace kelv::history
