#include "award/evaluation.h"

#include <algorithm>
#include <cmath>

#include "scoring/catalogue.h"
#include "scoring/rounding.h"

namespace kelv::award {

namespace {

using values::Real6;
using values::stored;

// Notes of the special rules; the limit rules carry their own.
constexpr std::string_view kSlowWalk = "no credit, pace < 4 mph";
constexpr std::string_view kWalkLimit = "max 2.5 miles/day credit";
constexpr std::string_view kShortRun = "min 3 miles/day credit";
constexpr std::string_view kSlowRun = "no credit, > 9 mins/mi";
constexpr std::string_view kRunLimit = "max 5 miles/day credit";
constexpr std::string_view kMarathonDone = "marathon completed";

// A damaged history file can hold values near the format's limit; their sum is held below it.
constexpr double kLargestSum = 1e38;

Real6 add(Real6 sum, Real6 v) {
  return Real6::from_double(std::clamp(sum.value() + v.value(), -kLargestSum, kLargestSum));
}

// Paces and sums come from stored decimals: 3.1 miles in 27.9 minutes is 9.0000000000023
// minutes a mile, 50 entries of 59.98 minutes 2999.0000000186. On the bound is not above it.
bool above(double v, double bound) {
  if (std::isinf(bound)) return v > bound;
  return v - bound > std::fabs(bound) * scoring::kRoundingTrace;
}

// Held within what a long long holds, so that converting it is defined.
long long nearest(double v) {
  constexpr double kLargestWhole = 1e18;
  const double held = std::clamp(v, -kLargestWhole, kLargestWhole);
  return static_cast<long long>(scoring::round_whole(held));
}

// The credited values, note and counts of one counted entry.
void credit(const AwardSport& sport, CreditedEntry& c, Evaluation& e) {
  const double time = c.entry.time.value();
  const double amount = c.entry.amount.value();
  const double limit = stored(sport.limit);
  switch (sport.credit_rule) {
    case CreditRule::dives:
      ++e.qualifying_count;
      [[fallthrough]];
    case CreditRule::time_limit:
      if (time > limit) {
        c.time = Real6::from_double(limit);
        c.note = sport.note;
      }
      break;
    case CreditRule::amount_limit:
      if (amount > limit) {
        c.amount = Real6::from_double(limit);
        c.note = sport.note;
      }
      break;
    case CreditRule::walking:
      if (!(amount > 0) || above(time / amount, 15)) {
        c.amount = Real6{};
        c.note = kSlowWalk;
      } else if (amount > 2.5) {
        c.amount = Real6::from_double(2.5);
        c.note = kWalkLimit;
      }
      break;
    case CreditRule::running:
      if (amount < 3) {
        c.amount = Real6{};
        c.note = kShortRun;
      } else if (above(time / amount, 9)) {
        c.amount = Real6{};
        c.note = kSlowRun;
      } else {
        ++e.qualifying_count;
        if (amount > 5) {
          c.amount = Real6::from_double(5);
          c.note = kRunLimit;
        }
      }
      break;
    case CreditRule::marathon:
      // Typed distances are compared as stored: a typed 26.1 is no marathon.
      if (amount > stored(26.1)) {
        e.marathon_done = true;
        c.note = kMarathonDone;
      }
      if (amount > stored(14.9)) ++e.qualifying_count;
      break;
    case CreditRule::all_activities:
      if (scoring::counts_holes(c.entry.code)) {
        c.in_sums = false;
      } else if (time > limit) {
        c.time = Real6::from_double(limit);
        c.note = sport.note;
      }
      break;
  }
}

bool requirement_met(const Requirement& r, const Evaluation& e) {
  return above(e.time_sum.value(), r.time_over) && above(e.amount_sum.value(), r.amount_over) &&
         e.qualifying_count > r.count_over && (!r.marathon || e.marathon_done);
}

// The quantity a first line is tested on.
long long tested(const ShortfallLine& l, const Evaluation& e) {
  return l.missing == Missing::count ? e.qualifying_count : nearest(e.amount_sum.value());
}

std::string render(const ShortfallLine& l, const Evaluation& e) {
  long long n = 0;
  switch (l.missing) {
    case Missing::none:
      return {};
    case Missing::fixed:
      return std::string(l.before);
    case Missing::time:
      n = l.minimum - nearest(e.time_sum.value());
      break;
    case Missing::amount:
      n = l.minimum - nearest(e.amount_sum.value());
      break;
    case Missing::count:
      n = l.minimum - e.qualifying_count;
      break;
    case Missing::amount_left:
      n = nearest(l.minimum - e.amount_sum.value());
      break;
    case Missing::hours: {
      // Rounded up, so that a last missing minute still asks for an hour.
      const long long minutes = l.minimum - nearest(e.time_sum.value());
      n = minutes > 0 ? (minutes + 59) / 60 : 0;
      break;
    }
  }
  return std::string(l.before) + std::to_string(n) + std::string(l.after);
}

}  // namespace

AwardWindow award_window(const values::Date& start) {
  return {start, values::add_days(start, kWindowDays)};
}

bool in_window(const AwardWindow& w, const values::Date& d) {
  return values::compare(d, w.start) >= 0 && values::compare(d, w.end) <= 0;
}

std::string shortfall_line(const AwardSport& sport, const Evaluation& e) {
  const ShortfallLine& first = sport.shortfall.first;
  if (first.missing != Missing::none && tested(first, e) < first.minimum) return render(first, e);
  return render(sport.shortfall.line, e);
}

Evaluation evaluate(const AwardSport& sport, const values::Date& window_start,
                    std::span<const data::HistoryRecord> entries) {
  const AwardWindow window = award_window(window_start);
  Evaluation e;
  for (const auto& entry : entries) {
    if (!counts_code(sport, entry.code)) continue;
    const auto date = values::parse_yymmdd(entry.date.view());
    if (!date || !in_window(window, *date)) continue;
    CreditedEntry c{entry, entry.time, entry.amount, {}, true};
    credit(sport, c, e);
    if (c.in_sums) {
      e.time_sum = add(e.time_sum, c.time);
      e.amount_sum = add(e.amount_sum, c.amount);
    }
    e.entries.push_back(c);
  }
  e.met = requirement_met(sport.requirement, e);
  if (!e.met) e.shortfall = shortfall_line(sport, e);
  return e;
}

}  // namespace kelv::award
