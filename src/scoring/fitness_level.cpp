/*
 * Rates a month's points by scaling weekly standards to the month's days and taking the highest
 * level whose threshold is reached.
 */
#include "scoring/fitness_level.h"

#include <array>
#include <stdexcept>

namespace kelv::scoring {

namespace {

struct WeeklyStandard {
  int level;
  double men;
  double women;
};

// clang-format off
constexpr std::array<WeeklyStandard, 5> kWeekly{{
    // level  men  women
    {2,       10,   8},
    {3,       21,  16},
    {4,       32,  27},
    {5,       51,  41},
    {6,       75,  65},
}};

constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// clang-format on

}  // namespace

int days_in_month(int month) {
  if (month < 1 || month > 12) throw std::out_of_range("days_in_month: no such month");
  return kDays[static_cast<std::size_t>(month - 1)];
}

double level_threshold(int level, int month, bool woman) {
  for (const auto& s : kWeekly) {
    // The standards are doubles, so the division keeps its fraction: level 4 for men in April
    // needs 32 * 30 / 7 = 137.14 points.
    if (s.level == level) return (woman ? s.women : s.men) * days_in_month(month) / 7;
  }
  throw std::out_of_range("level_threshold: no such level");
}

std::string_view level_name(int level) {
  constexpr std::string_view kNames[] = {"very poor", "poor",      "fair",
                                         "good",      "excellent", "superior"};
  return level >= 1 && level <= 6 ? kNames[level - 1] : "not rated";
}

bool is_woman(std::string_view sex) {
  return sex == "f" || sex == "F";
}

int fitness_level(int month, double points, std::string_view sex) {
  const bool woman = is_woman(sex);
  int level = 1;
  for (const auto& s : kWeekly) {
    // Rows ascend by level, so the last match is the highest. With 100 points in February a man
    // passes 40 and 84 but not 128: level 3. Below the first threshold level 1 stands.
    if (points >= level_threshold(s.level, month, woman)) level = s.level;
  }
  return level;
}

}  // namespace kelv::scoring
