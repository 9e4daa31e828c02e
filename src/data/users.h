// Users come into being, change and go as the maintenance screen's save and delete make them:
// the one path for that screen and for kelvtool.
#pragma once

#include <string_view>

#include "data/record_file.h"
#include "data/records.h"

namespace kelv::data {

constexpr int kHighestWeight = 999;
constexpr int kHighestAge = 999;
// The highest value of the whole-number personal field `name`.
int highest_personal_number(std::string_view name);

// The sex field takes "M", "F", "m" or "f", kept as typed.
bool is_sex(std::string_view text);

// Saving: `r` is written at record r.user_id - 1, and the user's history file is created with
// its header when it does not exist (an existing one is left as it is). A user_id of
// count() + 1 appends the record: that is how a user is added. A history file that can neither
// be opened nor created is the error stop, before the record is written.
void save_user(RecordFile& master, const MasterRecord& r, std::string_view dir = {});
// The same at record user - 1, whatever the record's own user_id field holds.
void save_user(RecordFile& master, int user, const MasterRecord& r, std::string_view dir = {});

// Deleting: the history file is erased, then the record is written in its deleted blank form,
// as one change (joining the caller's); the user ID stays taken. Something other than a plain
// file in the history file's place is left if it will not go; a plain file that cannot be
// erased is the error stop. count() + 1 appends a deleted record.
void delete_user(RecordFile& master, int user, std::string_view dir = {});

}  // namespace kelv::data
