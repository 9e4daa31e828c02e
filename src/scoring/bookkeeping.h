// Scoring a whole entry, and carrying it into or out of the month's totals of a master record.
// The logging screen, the history viewer and the importer all go through here, so the bytes
// they store agree.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "data/records.h"
#include "values/real6.h"

namespace kelv::scoring {

struct EntryScore {
  values::Real6 points;
  values::Real6 calories;
};

// weight: the user's stored pounds. code must be 1..49.
EntryScore score_entry(int code, values::Real6 time, values::Real6 amount, values::Real6 elevation,
                       std::int16_t weight);

// The month digits of the entry's YYMMDD date, 1..12; 0 when they do not form a month.
int entry_month(const data::HistoryRecord& entry);

// A confirmed entry: the month's points and calories grow, the month is rated again, and the
// code's minutes (holes for golf) and amount totals grow. Throws std::invalid_argument when the
// entry has no month or its code is not 1..49.
void add_entry(data::MasterRecord& master, const data::HistoryRecord& entry);

// What the history file holds of the deleted entry's month once it has been rewritten without
// the entry: entries of that month in any year, or none.
enum class MonthAfterDeletion { has_entries, empty };

// A deleted entry taken back out; every deletion goes through here. Only a month with points,
// calories or the entry's code's minutes or amount above 0 is changed (a user of weight 0 fills a
// month with points while its calories stay 0, and some codes score neither); false means the
// master record was left as it was and need not be written. A month that kept entries has the
// entry's values subtracted (sums held at 0, level 0 when the points come to exactly 0); an emptied
// month's points and calories become exactly 0 and its level 0, because nothing is left that they
// could count and the stored sums may hold rounding traces of the entries taken out; so do the
// miles of codes 1 and 2. The code's minutes and whole amount totals are always subtracted.
bool remove_entry(data::MasterRecord& master, const data::HistoryRecord& entry,
                  MonthAfterDeletion month);

// Year end's transfer of the totals: the current year's points and fitness levels move to the
// previous-year columns and every current total is cleared, except what the entries of the
// new year add. `history` is the user's history file in its order (the header may be in it);
// its entries dated in year `yy` (the two digits of YYMMDD) are taken out of what moves, as
// deleting them would take them out, and added into the cleared current year, as logging them
// would add them; each month's level in both years follows its points.
void transfer_year(data::MasterRecord& master, std::span<const data::HistoryRecord> history,
                   std::string_view yy);

}  // namespace kelv::scoring
