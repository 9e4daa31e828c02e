/*
 * Sounds the bell over the blank screen; the text appears when wait_key presents it.
 */
#include "ui/refusal_screen.h"

#include "ui/toolkit.h"

namespace kelv::ui {

void refusal_screen() {
  clear_screen();
  bell();
  write_at(12, 12, "*** User Not Logged On With System Password ***");
  write_at(1, 24, "hit any 'key' to continue");
  go_to(27, 24);
  wait_key();
}

}  // namespace kelv::ui
