// What a member's entries add up to beyond the month's totals: streaks, personal records, the
// Eddington number and award progress. Pure: the caller reads the history file. Entries dated
// after `as_of`, and entries whose date does not read as a date, are left out.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "award/evaluation.h"
#include "data/records.h"
#include "values/date.h"

namespace kelv::stats {

// An entry with its date read once; the functions below take these or the entries themselves.
struct DatedEntry {
  long day;  // day_number(date)
  values::Date date;
  const data::HistoryRecord* entry;
};
// The entries dated on or before as_of, in file order.
std::vector<DatedEntry> dated_entries(std::span<const data::HistoryRecord> entries,
                                      const values::Date& as_of);

// Weeks run Monday to Sunday.
long day_number(const values::Date& date);  // days since 1970-01-01
long week_number(const values::Date& date);
values::Date week_start(const values::Date& date);

// A run is current while it reaches as_of or the day (week) before it: a member who has not
// logged yet today keeps yesterday's run.
struct Streaks {
  int current_days = 0;
  int longest_days = 0;
  int current_weeks = 0;
  int longest_weeks = 0;
};
Streaks streaks(std::span<const data::HistoryRecord> entries, const values::Date& as_of);
Streaks streaks(std::span<const DatedEntry> entries, const values::Date& as_of);

// The entry a record was set by: the earliest of equal values.
struct Best {
  double value = 0;
  values::Date date{0, 0, 0};
};

struct CodeRecords {
  int code = 0;
  int entries = 0;
  std::optional<Best> longest_distance;  // codes whose amount is a distance (miles, yards)
  Best longest_time;                     // minutes; holes for golf
  Best most_points;
};

struct Records {
  std::vector<CodeRecords> codes;  // in code order, codes with entries only
  std::optional<Best> best_week;   // date: the week's Monday
  std::optional<Best> best_month;  // date: the month's first day
};
Records records(std::span<const data::HistoryRecord> entries, const values::Date& as_of);
Records records(std::span<const DatedEntry> entries);

// The largest n with n days of at least n miles of `code` (the day's entries added).
int eddington(std::span<const data::HistoryRecord> entries, int code, const values::Date& as_of);
int eddington(std::span<const DatedEntry> entries, int code);
constexpr int kRunningCode = 1;
constexpr int kCyclingCode = 2;

// The award sports that count a code the member logged (SPORTS/FITNESS when anything is),
// evaluated over the award window that ends on as_of.
struct SportProgress {
  int sport = 0;  // 1..49
  award::Evaluation evaluation;
};
values::Date award_window_start(const values::Date& as_of);
std::vector<SportProgress> award_progress(std::span<const data::HistoryRecord> entries,
                                          const values::Date& as_of);
std::vector<SportProgress> award_progress(std::span<const DatedEntry> entries,
                                          const values::Date& as_of);

}  // namespace kelv::stats
