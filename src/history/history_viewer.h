// VIEW AEROBIC HISTORY: one user's entries newest first, the month's totals, and deletion of
// single entries with the entry taken back out of the master record.
#pragma once

#include <string>

#include "data/records.h"

namespace kelv::history {

void run_history_viewer();

// The list line of history record `record`, its number right-aligned in `record_width`: 79
// characters with a three-digit number, never more than 80 (a wider number or value shortens
// the exercise name).
std::string history_entry_line(long record, const data::HistoryRecord& entry, int record_width = 3);
// The width of the record number field and column of a history file of `records` records:
// that of the largest record number, 3 at least.
int record_number_width(long records);
// A monthly summary line of code 1..49 and the totals line of month 1..12, from the master record.
std::string monthly_summary_line(int code, const data::MasterRecord& master, int month);
std::string monthly_totals_line(const data::MasterRecord& master, int month);

}  // namespace kelv::history
