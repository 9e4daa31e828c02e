#include "stats/stats.h"

#include <algorithm>
#include <map>
#include <set>

#include "award/award_sports.h"
#include "scoring/catalogue.h"

namespace kelv::stats {

namespace {

using data::HistoryRecord;
using values::Date;

struct Dated {
  long day;
  Date date;
  const HistoryRecord* entry;
};

// The entries that count, with their dates read once.
std::vector<Dated> dated(std::span<const HistoryRecord> entries, const Date& as_of) {
  const long last = day_number(as_of);
  std::vector<Dated> out;
  out.reserve(entries.size());
  for (const HistoryRecord& e : entries) {
    const auto date = values::parse_yymmdd(e.date.view());
    if (!date) continue;
    const long day = day_number(*date);
    if (day <= last) out.push_back({day, *date, &e});
  }
  return out;
}

// Floor division: days before 1970 are negative.
long floor_div(long a, long b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

struct Runs {
  int current = 0;
  int longest = 0;
};

// `units`: ascending, distinct. Current while the last run ends on `now` or `now - 1`.
Runs runs(const std::set<long>& units, long now) {
  Runs r;
  int length = 0;
  long previous = 0;
  for (const long u : units) {
    length = length > 0 && u == previous + 1 ? length + 1 : 1;
    previous = u;
    r.longest = std::max(r.longest, length);
  }
  if (!units.empty() && previous >= now - 1) r.current = length;
  return r;
}

Date monday(long week) {
  return values::add_days(Date{1970, 1, 1}, static_cast<int>(week * 7 - 3));
}

void keep_better(std::optional<Best>& best, double value, const Date& date) {
  if (!best || value > best->value) best = Best{value, date};
}

void keep_better(Best& best, double value, const Date& date, bool first) {
  if (first || value > best.value) best = Best{value, date};
}

}  // namespace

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
  std::set<long> days;
  std::set<long> weeks;
  for (const Dated& d : dated(entries, as_of)) {
    days.insert(d.day);
    weeks.insert(week_number(d.date));
  }
  const Runs by_day = runs(days, day_number(as_of));
  const Runs by_week = runs(weeks, week_number(as_of));
  return {by_day.current, by_day.longest, by_week.current, by_week.longest};
}

Records records(std::span<const HistoryRecord> entries, const Date& as_of) {
  std::map<int, CodeRecords> codes;
  std::map<long, double> weeks;
  std::map<std::pair<int, int>, double> months;
  for (const Dated& d : dated(entries, as_of)) {
    const HistoryRecord& e = *d.entry;
    if (e.code < scoring::kFirstCode || e.code > scoring::kLastCode) continue;
    CodeRecords& c = codes[e.code];
    const bool first = c.entries == 0;
    c.code = e.code;
    ++c.entries;
    if (scoring::catalogue(e.code).amount_field == scoring::Field::distance) {
      keep_better(c.longest_distance, e.amount.value(), d.date);
    }
    keep_better(c.longest_time, e.time.value(), d.date, first);
    keep_better(c.most_points, e.points.value(), d.date, first);
    weeks[week_number(d.date)] += e.points.value();
    months[{d.date.year, d.date.month}] += e.points.value();
  }
  Records r;
  for (auto& [code, c] : codes) r.codes.push_back(c);
  // Maps run in date order, so the earliest of equal sums stays.
  for (const auto& [week, points] : weeks) {
    if (!r.best_week || points > r.best_week->value) r.best_week = Best{points, monday(week)};
  }
  for (const auto& [month, points] : months) {
    if (!r.best_month || points > r.best_month->value) {
      r.best_month = Best{points, Date{month.first, month.second, 1}};
    }
  }
  return r;
}

int eddington(std::span<const HistoryRecord> entries, int code, const Date& as_of) {
  std::map<long, double> miles;
  for (const Dated& d : dated(entries, as_of)) {
    if (d.entry->code == code) miles[d.day] += d.entry->amount.value();
  }
  std::vector<double> days;
  days.reserve(miles.size());
  for (const auto& [day, m] : miles) days.push_back(m);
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
  const award::AwardWindow window = award::award_window(award_window_start(as_of));
  std::set<int> logged;
  for (const Dated& d : dated(entries, as_of)) {
    if (award::in_window(window, d.date)) logged.insert(d.entry->code);
  }
  std::vector<SportProgress> out;
  if (logged.empty()) return out;
  const auto sports = award::award_sports();
  for (std::size_t i = 0; i < sports.size(); ++i) {
    const award::AwardSport& sport = sports[i];
    const bool counts = std::any_of(logged.begin(), logged.end(),
                                    [&](int code) { return award::counts_code(sport, code); });
    if (counts) out.push_back({static_cast<int>(i) + 1, award::evaluate(sport, window.start, entries)});
  }
  return out;
}

}  // namespace kelv::stats
