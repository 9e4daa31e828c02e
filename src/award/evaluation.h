// How far one user's entries go towards an award sport. Pure: the caller reads the history file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "award/award_sports.h"
#include "data/records.h"
#include "values/date.h"
#include "values/real6.h"

namespace kelv::award {

constexpr int kWindowDays = 122;

// From the start date to the day 122 days later, both included.
struct AwardWindow {
  values::Date start;
  values::Date end;
};

AwardWindow award_window(const values::Date& start);
bool in_window(const AwardWindow& window, const values::Date& date);

// A counted entry as the report prints it.
struct CreditedEntry {
  data::HistoryRecord entry;  // the logged values
  values::Real6 time;         // credited
  values::Real6 amount;       // credited
  std::string_view note;      // empty when no rule applied; 24 characters at most but for
                              // SKEET-TRAP's "max 25 targets/day credit" (25)
  bool in_sums = true;        // false for golf under SPORTS/FITNESS
};

struct Evaluation {
  std::vector<CreditedEntry> entries;  // in file order
  values::Real6 time_sum;
  values::Real6 amount_sum;
  int qualifying_count = 0;
  bool marathon_done = false;
  bool met = false;
  std::string shortfall;  // empty when met

  bool any_counted() const { return !entries.empty(); }
};

// entries: the history file's entries in file order, its header left out. Entries whose date
// does not read as a date are passed over like entries outside the window.
Evaluation evaluate(const AwardSport& sport, const values::Date& window_start,
                    std::span<const data::HistoryRecord> entries);

// The shortfall line for these sums; used by evaluate when the requirement fails.
std::string shortfall_line(const AwardSport& sport, const Evaluation& sums);

}  // namespace kelv::award
