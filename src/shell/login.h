// The login: user ID, at most three passwords, the current-login record after every try.
#pragma once

#include "data/record_file.h"
#include "data/records.h"

namespace kelv::shell {

constexpr int kLoginTries = 3;

// Whether the login_id and login_password in `login` get in. `user` is the master record of
// login_id (the blank record for ID 0). User ID 0 is the person in charge: the system password
// only.
bool login_accepted(const data::PasswordRecord& login, const data::MasterRecord& user);

// What the login judges against when no master record is read.
data::MasterRecord blank_login_record();

// Asks the user ID and the password on rows 23 and 24 under the credits and writes every typed
// password into record 1 of `password_file` before judging it. Returns once accepted; Esc or
// the third rejection ends the program.
void run_login(data::RecordFile& password_file, data::PasswordRecord& record);

}  // namespace kelv::shell
