// The 49 award sports: which codes count, what each entry is credited, when the award is met,
// and the line printed when it is not.
#pragma once

#include <array>
#include <limits>
#include <span>
#include <string_view>

namespace kelv::award {

enum class CreditRule {
  time_limit,      // time above the limit is credited as the limit, with the note
  amount_limit,    // the same for the amount
  walking,         // FITNESS WALKING: pace and distance
  running,         // RUNNING: minimum distance, pace, outings
  marathon,        // MARATHON: training runs and the marathon itself
  dives,           // SCUBA-SKIN: a time limit, and every entry is a dive
  all_activities,  // SPORTS/FITNESS: every code, at most 30 minutes, golf outside the sums
};

// Reached by any sum or count: the test is not part of the requirement.
constexpr double kAny = -std::numeric_limits<double>::infinity();

// Award when every test holds; each comparison is strict.
struct Requirement {
  double time_over;    // time_sum > time_over
  double amount_over;  // amount_sum > amount_over
  double count_over;   // qualifying_count > count_over
  bool marathon;       // marathon_done
};

// What the number of a shortfall line counts.
enum class Missing {
  none,         // no line (a shortfall without a first test)
  fixed,        // the text alone, no number
  time,         // minimum - nearest(time_sum)
  amount,       // minimum - nearest(amount_sum)
  count,        // minimum - qualifying_count
  amount_left,  // nearest(minimum - amount_sum)
  hours,        // the whole hours still missing to minimum minutes, rounded up
};

struct ShortfallLine {
  Missing missing = Missing::none;
  int minimum = 0;
  std::string_view before;  // text before the number
  std::string_view after;   // text after it
};

// `first` is tested first and printed when its quantity (nearest(amount_sum) or the count) is
// below its minimum; otherwise `line` is printed.
struct Shortfall {
  ShortfallLine line;
  ShortfallLine first{};
};

constexpr int kEveryCode = -1;

struct AwardSport {
  std::string_view name;
  std::array<int, 2> codes;  // 0 pads; {kEveryCode, 0} counts entries of every code
  CreditRule credit_rule;
  double limit;           // of the limit rules, and the 30 minutes of SPORTS/FITNESS
  std::string_view note;  // set when the limit cuts the value
  Requirement requirement;
  Shortfall shortfall;
};

constexpr int kSports = 49;

// number 1..49 as the pick list returns it; throws std::out_of_range otherwise.
const AwardSport& award_sport(int number);
std::span<const AwardSport> award_sports();

bool counts_code(const AwardSport& sport, int code);

}  // namespace kelv::award
