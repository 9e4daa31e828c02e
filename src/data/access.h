// The access rule every function applies to the current-login record.
#pragma once

#include "data/records.h"

namespace kelv::data {

// Personal passwords are required when the flag is "Y" or "y".
bool passwords_required(const PasswordRecord& record);

// The last login gave the system password, or passwords are not required at all.
bool has_full_access(const PasswordRecord& record);

}  // namespace kelv::data
