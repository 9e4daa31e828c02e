// kelv installed set-group-ID on a data folder that only its group may enter (make
// install-shared): members reach the files only through the program, where the passwords and
// the access rule are the boundary. The group is held for the data folder alone; the terminal,
// its description and the printer stream are opened with the member's own rights, and what the
// member's environment says is not trusted.
#pragma once

#include <string>

namespace kelv::shell {

// Where make install-shared writes the data folder; only a file of root's alone is read.
inline constexpr const char* kSharedConfig = "/etc/kelv.conf";

// The process got its group from the program file's set-group-ID bit.
bool runs_set_group_id();

// Leaves only what a terminal program needs: TERM, LANG and LC_*, TZ, NO_COLOR, COLUMNS and
// LINES. HOME goes too: the terminal library would read a description from under it.
void clear_environment();

// The effective group back to the real one, the granted group kept aside (the saved group) for
// take_group_back. Both may be called from a signal handler.
void set_group_aside();
void take_group_back();

// The absolute data folder in the line "data=FOLDER" of `config`, or empty with `error` set
// when the file, or the folder it lies in, is not owned by root alone (owner root, not writable
// by group or others, not a link) or names none.
std::string read_data_folder(const std::string& config, std::string& error);

// Ctrl-C, Ctrl-\, SIGTERM and SIGHUP restore the terminal and end the program, Ctrl-Z restores
// it and stops, all with the group set aside; after a stop the group comes back with the
// screen. Call once the terminal is started, so that its handlers run inside these.
void guard_signals();

}  // namespace kelv::shell
