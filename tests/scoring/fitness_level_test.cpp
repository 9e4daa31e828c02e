/*
 * Checks the rating of a month's points into levels 1 to 6. The limits grow with the length of the
 * month and differ by sex, so the same points can rate differently. Each computed limit is
 * compared with the published figure and then fed back into fitness_level() to test both sides of
 * it.
 */
#include "scoring/fitness_level.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace kelv::scoring {
namespace {

// The published monthly thresholds to seven significant digits, levels 2..6.
struct ThresholdColumn {
  bool woman;
  int month;  // January 31 days, April 30, February 28
  // Index 0 belongs to level 2, as level 1 has no limit. Each figure is the February one times
  // days / 28: 84 x 31 / 28 = 93.
  std::array<double, 5> thresholds;
};

// clang-format off
constexpr ThresholdColumn kColumns[] = {
    {false, 1, {44.28571, 93,       141.7143, 225.8571, 332.1429}},
    {false, 4, {42.85714, 90,       137.1429, 218.5714, 321.4286}},
    {false, 2, {40,       84,       128,      204,      300}},
    {true,  1, {35.42857, 70.85714, 119.5714, 181.5714, 287.8571}},
    {true,  4, {34.28571, 68.57143, 115.7143, 175.7143, 278.5714}},
    {true,  2, {32,       64,       108,      164,      260}},
};
// clang-format on

TEST(FitnessLevel, ThresholdsMatchThePublishedTableAndAreInclusive) {
  for (const auto& col : kColumns) {
    const char* sex = col.woman ? "F" : "M";
    for (int level = 2; level <= 6; ++level) {
      const double at = level_threshold(level, col.month, col.woman);
      const double published = col.thresholds[static_cast<std::size_t>(level - 2)];
      // Rounding to seven significant digits moves a value by at most 5e-7 of itself.
      EXPECT_NEAR(at, published, published * 5e-7) << sex << " month " << col.month;
      // The computed limit is used, not the published one: 44.28571 is rounded down from
      // 44.285714... and would rate one level lower.
      EXPECT_EQ(fitness_level(col.month, at, sex), level) << sex << " month " << col.month;
      EXPECT_EQ(fitness_level(col.month, std::nextafter(at, 0.0), sex), level - 1)
          << sex << " month " << col.month << " level " << level;
    }
  }
}

struct Case {
  int month;
  double points;
  const char* sex;
  int level;
};

// 300 points in April reach a woman's 278.57 for level 6 but not a man's 321.43. Either letter
// case works, and an empty or blank sex is rated as a man.
TEST(FitnessLevel, Examples) {
  // clang-format off
  const Case cases[] = {
      {1, 44.28, "M", 1},  {1, 44.3, "M", 2},  {2, 40, "M", 2},    {1, 40, "M", 1},
      {4, 300, "F", 6},    {4, 300, "M", 5},   {4, 300, "f", 6},   {4, 300, "m", 5},
      {4, 300, "", 5},     {4, 300, " ", 5},   {12, 0, "M", 1},    {12, 1e6, "F", 6},
      {3, 44.3, "M", 2},   {6, 44.3, "M", 2},  {9, 42.8, "M", 1},  {11, 42.86, "M", 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(fitness_level(c.month, c.points, c.sex), c.level)
        << "month " << c.month << " points " << c.points << " sex '" << c.sex << "'";
  }
}

TEST(FitnessLevel, MonthLengths) {
  // No year is passed, so February has 28 days in leap years too.
  const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(days_in_month(m), days[m - 1]) << "month " << m;
}

}  // namespace
}  // namespace kelv::scoring
