// One-line notices on row 24 that screens of several folders show: a data file that cannot be
// opened where the screen cannot go on without it, a clock past what the dates hold, and a
// change waiting for another copy's.
#pragma once

#include <string_view>

namespace kelv::ui {

// Sounds the bell, writes "cannot open FILE - hit any 'key' to continue" over row 24 and waits
// for one key.
void cannot_open_notice(std::string_view file_name);

// For a screen that stores dates: false, once the bell, values::today()'s refusal on row 23 and
// "hit any 'key' to continue" on row 24 have been shown and a key pressed, when the clock is
// outside what two-digit years hold; true otherwise, with nothing shown.
bool dates_can_be_stored();

// kelv's lock-wait hook: while a change waits for another copy, row 24 says for what ("waiting
// for another copy to finish reading..."), who holds the lock when `holder` says, and that Esc
// leaves; once it goes on, the row shows again what it held. Called again while the wait goes
// on: true when Esc (or Ctrl-C, in a terminal that passes it as a key) was typed.
bool lock_wait_notice(bool waiting, std::string_view what, std::string_view holder = {});

}  // namespace kelv::ui
