// VIEW AEROBIC HISTORY: one user's entries newest first, the month's totals, and deletion of
// single entries with the entry taken back out of the master record.
#pragma once

#include <string>

#include "data/records.h"

namespace kelv::history {

void run_history_viewer();

// The 79-character list line of history record `record` (wider when a value needs the room).
std::string history_entry_line(long record, const data::HistoryRecord& entry);
// A monthly summary line of code 1..49 and the totals line of month 1..12, from the master record.
std::string monthly_summary_line(int code, const data::MasterRecord& master, int month);
std::string monthly_totals_line(const data::MasterRecord& master, int month);

}  // namespace kelv::history
