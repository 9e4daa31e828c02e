// What a function that needs full access shows instead of running. Inline so that the screens
// of reports/ and maintenance/, which the shell links, can show it without linking the shell.
#pragma once

#include "ui/toolkit.h"

namespace kelv::shell {

inline void refusal_screen() {
  ui::clear_screen();
  ui::bell();
  ui::write_at(12, 12, "*** User Not Logged On With System Password ***");
  ui::write_at(1, 24, "hit any 'key' to continue");
  ui::go_to(27, 24);
  ui::wait_key();
}

}  // namespace kelv::shell
