// This copy's own login: the user ID and password given at its start, kept while it runs.
//
// Several copies may work on one folder. The password file's current-login fields record the
// last login typed in any of them; rights taken from there would hand one window's rights to
// another. So every function applies the access rule to this copy's login, read against the
// system password and the flag as the file holds them when the function starts (a changed
// system password still ends full access). Without a login set (kelvtool, a test) the file's
// own login fields stand.
#pragma once

#include <cstdint>

#include "data/records.h"

namespace kelv::data {

void set_session_login(std::int16_t id, const values::LStr<9>& password);
void clear_session_login();

// `file` (record 1 as just read) with this copy's login in place of the file's login fields.
PasswordRecord with_session_login(PasswordRecord file);

}  // namespace kelv::data
