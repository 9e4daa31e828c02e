// The one-line notice of a data file that cannot be opened where the screen cannot go on
// without it. It lives with the toolkit because screens of several folders show it.
#pragma once

#include <string_view>

namespace kelv::ui {

// Sounds the bell, writes "cannot open FILE - hit any 'key' to continue" over row 24 and waits
// for one key.
void cannot_open_notice(std::string_view file_name);

}  // namespace kelv::ui
