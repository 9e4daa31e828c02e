// Deleting one logged entry from a user's files: the history viewer's deletion and kelvtool
// delete's, so that both take an entry's points and totals back out the same way.
#pragma once

#include <string_view>

#include "data/record_file.h"
#include "data/records.h"

namespace kelv::scoring {

// Record r of the user's history goes and the master record is brought in step (remove_entry,
// with the month empty when no other entry of the entry's month is left), as one change that
// joins the caller's, and only while r still holds `shown`: another copy may have logged or
// deleted entries since the caller read it. `master` becomes the user's record as written.
// False when nothing was deleted. dir: the data folder, empty for the current one.
bool delete_logged_entry(data::RecordFile& master_file, int user, long r,
                         const data::HistoryRecord& shown, data::MasterRecord& master,
                         std::string_view dir = {});

}  // namespace kelv::scoring
