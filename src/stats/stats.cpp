/*
 * Turns history entries into streaks, personal records, an Eddington number and award progress,
 * keeping no state between calls. Each of the four has a form that passes raw entries through
 * dated_entries and one that takes its result, so a caller who needs several can read the dates
 * once. Days count from 1970-01-01 and weeks from Monday 1969-12-29, which lets runs and sums work
 * on plain integers. The dated entries point into the caller's history records, which have to
 * outlive them.
 */
#include "stats/stats.h"

#include <algorithm>
#include <array>

#include "award/award_sports.h"
#include "scoring/catalogue.h"

namespace kelv::stats {

namespace {

using data::HistoryRecord;
using values::Date;

// Floor division: days before 1970 are negative.
long floor_div(long a, long b) {
  // Division truncates toward zero, so a remainder with unlike signs takes one off: -1 over 7
  // gives 0, then -1.
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

struct Runs {
  int current = 0;
  int longest = 0;
};

// `units` in any order, repeats allowed. Current while the last run ends on `now` or `now - 1`.
Runs runs(std::vector<long> units, long now) {
  // Sorted and without repeats, two entries on one day count once and a run is a stretch of values
  // one apart.
  std::sort(units.begin(), units.end());
  units.erase(std::unique(units.begin(), units.end()), units.end());
  Runs r;
  int length = 0;
  long previous = 0;
  for (const long u : units) {
    // The length test matters for the first unit: `previous` starts at 0, and a unit of 1 would
    // otherwise seem to follow it.
    length = length > 0 && u == previous + 1 ? length + 1 : 1;
    previous = u;
    r.longest = std::max(r.longest, length);
  }
  // `previous` is now the largest unit and `length` the run ending on it. Units 3, 4, 5, 9 with
  // now = 10 give longest 3 and current 1; with now = 11 current stays 0.
  if (!units.empty() && previous >= now - 1) r.current = length;
  return r;
}

// The way back from a week number to its first day: week 1 gives day 4, which is 1970-01-05.
Date monday(long week) {
  return values::add_days(Date{1970, 1, 1}, static_cast<int>(week * 7 - 3));
}

// Only a strictly larger value replaces the best, so among equals the entry met first stays.
void keep_better(std::optional<Best>& best, double value, const Date& date) {
  if (!best || value > best->value) best = Best{value, date};
}

// `first` stands in for the empty optional: a first entry worth 0 would not beat the initial 0 and
// would leave the date at 0/0/0.
void keep_better(Best& best, double value, const Date& date, bool first) {
  if (first || value > best.value) best = Best{value, date};
}

// Sums by key, then the first key of the largest sum (keys ascending, so the earliest).
template <class Key>
std::optional<std::pair<Key, double>> best_sum(std::vector<std::pair<Key, double>> parts) {
  std::stable_sort(parts.begin(), parts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::optional<std::pair<Key, double>> best;
  for (std::size_t i = 0; i < parts.size();) {
    std::pair<Key, double> sum{parts[i].first, 0.0};
    // The inner loop moves `i` past the whole group of equal keys, which is why the outer loop has
    // no step of its own.
    for (; i < parts.size() && parts[i].first == sum.first; ++i) sum.second += parts[i].second;
    if (!best || sum.second > best->second) best = sum;
  }
  return best;
}

}  // namespace

std::vector<DatedEntry> dated_entries(std::span<const HistoryRecord> entries, const Date& as_of) {
  const long last = day_number(as_of);
  std::vector<DatedEntry> out;
  out.reserve(entries.size());
  for (const HistoryRecord& e : entries) {
    const auto date = values::parse_yymmdd(e.date.view());
    if (!date) continue;
    const long day = day_number(*date);
    if (day <= last) out.push_back({day, *date, &e});
  }
  return out;
}

long day_number(const Date& date) {
  return values::days_from_civil(date.year, date.month, date.day);
}

// 1970-01-01 was a Thursday: day 4 is the first Monday.
long week_number(const Date& date) {
  return floor_div(day_number(date) + 3, 7);
}

Date week_start(const Date& date) {
  return monday(week_number(date));
}

Streaks streaks(std::span<const HistoryRecord> entries, const Date& as_of) {
  return streaks(dated_entries(entries, as_of), as_of);
}

Streaks streaks(std::span<const DatedEntry> entries, const Date& as_of) {
  std::vector<long> days;
  std::vector<long> weeks;
  days.reserve(entries.size());
  weeks.reserve(entries.size());
  for (const DatedEntry& d : entries) {
    days.push_back(d.day);
    // The same shift as in week_number, applied to the day already at hand.
    weeks.push_back(floor_div(d.day + 3, 7));
  }
  const Runs by_day = runs(std::move(days), day_number(as_of));
  const Runs by_week = runs(std::move(weeks), week_number(as_of));
  return {by_day.current, by_day.longest, by_week.current, by_week.longest};
}

Records records(std::span<const HistoryRecord> entries, const Date& as_of) {
  return records(dated_entries(entries, as_of));
}

Records records(std::span<const DatedEntry> entries) {
  std::array<CodeRecords, scoring::kLastCode + 1> codes{};
  std::vector<std::pair<long, double>> weeks;
  std::vector<std::pair<int, double>> months;  // year * 12 + month - 1
  weeks.reserve(entries.size());
  months.reserve(entries.size());
  for (const DatedEntry& d : entries) {
    const HistoryRecord& e = *d.entry;
    // Tested before the code is used as an index; an entry skipped here is missing from the week
    // and month sums too.
    if (e.code < scoring::kFirstCode || e.code > scoring::kLastCode) continue;
    CodeRecords& c = codes[static_cast<std::size_t>(e.code)];
    // Taken before the count goes up, since it tells keep_better that no value is stored yet.
    const bool first = c.entries == 0;
    c.code = e.code;
    ++c.entries;
    if (scoring::catalogue(e.code).amount_field == scoring::Field::distance) {
      keep_better(c.longest_distance, e.amount.value(), d.date);
    }
    keep_better(c.longest_time, e.time.value(), d.date, first);
    keep_better(c.most_points, e.points.value(), d.date, first);
    weeks.emplace_back(floor_div(d.day + 3, 7), e.points.value());
    months.emplace_back(d.date.year * 12 + d.date.month - 1, e.points.value());
  }
  Records r;
  for (const CodeRecords& c : codes) {
    if (c.entries > 0) r.codes.push_back(c);
  }
  if (const auto week = best_sum(std::move(weeks))) {
    r.best_week = Best{week->second, monday(week->first)};
  }
  if (const auto month = best_sum(std::move(months))) {
    // Undoes the month key: January 2024 is 2024 * 12 + 0 = 24288, which gives back year 2024 and
    // month 0 + 1.
    r.best_month = Best{month->second, Date{month->first / 12, month->first % 12 + 1, 1}};
  }
  return r;
}

int eddington(std::span<const HistoryRecord> entries, int code, const Date& as_of) {
  return eddington(dated_entries(entries, as_of), code);
}

int eddington(std::span<const DatedEntry> entries, int code) {
  std::vector<std::pair<long, double>> parts;
  for (const DatedEntry& d : entries) {
    if (d.entry->code == code) parts.emplace_back(d.day, d.entry->amount.value());
  }
  // Brings the entries of one day together, so the loop below can add them into a single total.
  std::sort(parts.begin(), parts.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<double> days;  // miles per day
  for (std::size_t i = 0; i < parts.size();) {
    double miles = 0;
    const long day = parts[i].first;
    for (; i < parts.size() && parts[i].first == day; ++i) miles += parts[i].second;
    days.push_back(miles);
  }
  // Largest first, day n + 1 in this order must reach n + 1 miles. Totals of 5, 4 and 2 pass 1 and
  // 2 but not 3, so the result is 2.
  std::sort(days.begin(), days.end(), std::greater<>());
  int n = 0;
  while (n < static_cast<int>(days.size()) && days[static_cast<std::size_t>(n)] >= n + 1) ++n;
  return n;
}

Date award_window_start(const Date& as_of) {
  return values::add_days(as_of, -award::kWindowDays);
}

std::vector<SportProgress> award_progress(std::span<const HistoryRecord> entries,
                                          const Date& as_of) {
  return award_progress(dated_entries(entries, as_of), as_of);
}

std::vector<SportProgress> award_progress(std::span<const DatedEntry> entries,
                                          const Date& as_of) {
  const award::AwardWindow window = award::award_window(award_window_start(as_of));
  // The window's entries alone, in file order: evaluate passes over the others anyway.
  std::vector<HistoryRecord> in_window;
  std::array<bool, scoring::kLastCode + 1> logged{};
  for (const DatedEntry& d : entries) {
    if (!award::in_window(window, d.date)) continue;
    in_window.push_back(*d.entry);
    // The range test guards the index only: an entry with another code still goes to evaluate.
    if (d.entry->code >= scoring::kFirstCode && d.entry->code <= scoring::kLastCode) {
      logged[static_cast<std::size_t>(d.entry->code)] = true;
    }
  }
  std::vector<SportProgress> out;
  if (in_window.empty()) return out;
  const auto sports = award::award_sports();
  for (std::size_t i = 0; i < sports.size(); ++i) {
    const award::AwardSport& sport = sports[i];
    bool counts = false;
    // Stops at the first logged code that the sport counts; one is enough to list it.
    for (int code = scoring::kFirstCode; code <= scoring::kLastCode && !counts; ++code) {
      counts = logged[static_cast<std::size_t>(code)] && award::counts_code(sport, code);
    }
    if (counts) {
      // Sports are numbered from 1, so index 0 becomes sport 1. Evaluate gets all the window's
      // entries, not just this sport's.
      out.push_back({static_cast<int>(i) + 1, award::evaluate(sport, window.start, in_window)});
    }
  }
  return out;
}

}  // namespace kelv::stats
