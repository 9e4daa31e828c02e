// The program from the credits screen to the main menu.
#pragma once

#include <string>

#include "data/records.h"

namespace kelv::shell {

// Row 6 of the credits: the product's name, this build's version and the maker's notice.
std::string product_line();

// Rows 1 to 20: the chart source, the product line and the product name in block letters.
void show_credits();

// Needs an installed toolkit; reads the password file in the current folder. Ends by throwing
// ProgramEnd (or by the file layer's error stop).
[[noreturn]] void run_start_up();

}  // namespace kelv::shell
