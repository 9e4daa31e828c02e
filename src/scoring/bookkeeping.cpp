#include "scoring/bookkeeping.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>

#include "scoring/calories.h"
#include "scoring/catalogue.h"
#include "scoring/fitness_level.h"
#include "scoring/points.h"
#include "scoring/rounding.h"

namespace kelv::scoring {

namespace {

// Well inside the format's range (about 1.7e38): a total never makes the conversion throw.
constexpr double kLargestStored = 1e38;

values::Real6 store(double v) {
  return values::Real6::from_double(std::clamp(v, -kLargestStored, kLargestStored));
}

bool valid_code(int code) {
  return code >= kFirstCode && code <= kLastCode;
}

std::size_t slot(int month) {
  return static_cast<std::size_t>(month - 1);
}

double take_out(double total, double value) {
  return std::max(total - value, 0.0);
}

// Minutes are rounded to the nearest whole; golf holes lose their fraction.
double whole_time(const data::HistoryRecord& e) {
  return counts_holes(e.code) ? truncate_whole(e.time.value()) : round_whole(e.time.value());
}

// sign +1 adds the entry's minutes and amount into the code's totals, -1 takes them out.
void carry_code_totals(data::MasterRecord& master, const data::HistoryRecord& e, int month,
                       int sign) {
  data::CodeTotals& totals = master.totals(e.code);
  const std::size_t i = slot(month);
  totals.minutes[i] = saturating_add(totals.minutes[i], sign * whole_time(e));
  switch (data::stored_amount(e.code)) {
    case data::StoredAmount::none:
      break;
    case data::StoredAmount::real:
      totals.real_amount[i] = store(totals.real_amount[i].value() + sign * e.amount.value());
      break;
    case data::StoredAmount::whole:
      totals.whole_amount[i] =
          saturating_add(totals.whole_amount[i], sign * round_whole(e.amount.value()));
      break;
  }
}

// What an entry of `code` adds shows in the month's points or calories, or at weight 0, where
// both can stay 0, in the code's own totals; a month cleared by year end holds none of them.
bool month_holds_something(const data::MasterRecord& master, int code, std::size_t i) {
  const data::CodeTotals& totals = master.totals(code);
  return master.points[i].value() > 0 || master.calories[i].value() > 0 || totals.minutes[i] > 0 ||
         totals.real_amount[i].value() > 0 || totals.whole_amount[i] > 0;
}

}  // namespace

EntryScore score_entry(int code, values::Real6 time, values::Real6 amount, values::Real6 elevation,
                       std::int16_t weight) {
  const Measurements m{time.value(), amount.value(), elevation.value()};
  return {store(points(code, m, weight)), store(calories(code, m, weight))};
}

int entry_month(const data::HistoryRecord& entry) {
  const auto d = entry.date.view();
  if (d.size() != 6 || d[2] < '0' || d[2] > '9' || d[3] < '0' || d[3] > '9') return 0;
  const int month = (d[2] - '0') * 10 + (d[3] - '0');
  return month >= 1 && month <= 12 ? month : 0;
}

void add_entry(data::MasterRecord& master, const data::HistoryRecord& entry) {
  const int month = entry_month(entry);
  if (month == 0) throw std::invalid_argument("add_entry: the entry's date has no month");
  if (!valid_code(entry.code)) throw std::invalid_argument("add_entry: no such code");
  const std::size_t i = slot(month);
  master.points[i] = store(master.points[i].value() + entry.points.value());
  master.calories[i] = store(master.calories[i].value() + entry.calories.value());
  master.fitness_level[i] =
      static_cast<std::int16_t>(fitness_level(month, master.points[i].value(), master.sex.view()));
  carry_code_totals(master, entry, month, +1);
}

bool remove_entry(data::MasterRecord& master, const data::HistoryRecord& entry,
                  MonthAfterDeletion month_after) {
  const int month = entry_month(entry);
  if (month == 0 || !valid_code(entry.code)) return false;  // a damaged record
  const std::size_t i = slot(month);
  if (!month_holds_something(master, entry.code, i)) return false;
  if (month_after == MonthAfterDeletion::empty) {
    master.points[i] = values::Real6{};
    master.calories[i] = values::Real6{};
  } else {
    master.points[i] = store(take_out(master.points[i].value(), entry.points.value()));
    master.calories[i] = store(take_out(master.calories[i].value(), entry.calories.value()));
  }
  const double p = master.points[i].value();
  master.fitness_level[i] =
      static_cast<std::int16_t>(p == 0 ? 0 : fitness_level(month, p, master.sex.view()));
  carry_code_totals(master, entry, month, -1);
  // Miles are the one real among the code totals: their sum loses the same traces.
  if (month_after == MonthAfterDeletion::empty &&
      data::stored_amount(entry.code) == data::StoredAmount::real) {
    master.totals(entry.code).real_amount[i] = values::Real6{};
  }
  return true;
}

void transfer_year(data::MasterRecord& master, std::span<const data::HistoryRecord> history,
                   std::string_view yy) {
  const auto of_new_year = [&](const data::HistoryRecord& e) {
    return e.date.view().size() == 6 && e.date.view().substr(0, 2) == yy;
  };
  // Per month: entries of other years, and those of the new year not yet taken out.
  std::array<long, data::kMonths> older{};
  std::array<long, data::kMonths> newer{};
  for (const data::HistoryRecord& e : history) {
    const int month = entry_month(e);
    if (month == 0 || !valid_code(e.code)) continue;
    ++(of_new_year(e) ? newer : older)[slot(month)];
  }
  data::MasterRecord moving = master;
  std::array<bool, data::kMonths> taken_out{};
  for (auto e = history.rbegin(); e != history.rend(); ++e) {
    const int month = entry_month(*e);
    if (month == 0 || !valid_code(e->code) || !of_new_year(*e)) continue;
    const std::size_t i = slot(month);
    const bool kept = older[i] > 0 || --newer[i] > 0;
    taken_out[i] = true;
    remove_entry(moving, *e, kept ? MonthAfterDeletion::has_entries : MonthAfterDeletion::empty);
  }
  // What is left of a sum once its parts are taken out again may be a trace of their rounding,
  // not points of the old year: a month that moved nothing must not be rated.
  for (std::size_t i = 0; i < newer.size(); ++i) {
    if (taken_out[i] && moving.points[i].value() <= master.points[i].value() * kRoundingTrace) {
      moving.points[i] = values::Real6{};
      moving.fitness_level[i] = 0;
    }
  }
  master.prev_fitness_level = moving.fitness_level;
  master.prev_points = moving.points;
  master.fitness_level = {};
  master.points = {};
  master.calories = {};
  master.exercise_totals = {};
  master.test_fit_level = 0;
  for (const data::HistoryRecord& e : history) {
    if (entry_month(e) != 0 && valid_code(e.code) && of_new_year(e)) add_entry(master, e);
  }
}

}  // namespace kelv::scoring
