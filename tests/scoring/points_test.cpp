/*
 * Checks the scoring functions against hand-worked results. Table rows become Case values that
 * expect_points passes to points() one at a time, printing the row's inputs on failure because the
 * loops give no other clue to which row failed. Rows often sit in pairs on either side of a point
 * where a formula changes, so moving one off its boundary loses that check. The last two tests
 * call the functions directly, for zero time and for the speed and grade helpers.
 */
#include "scoring/points.h"

#include <gtest/gtest.h>

#include "values/real6.h"

namespace kelv::scoring {
namespace {

using values::stored;

struct Case {
  int code;
  // Minutes, except for code 13, where it is the number of holes: 18 of them give 3 points.
  double t;
  // The meaning depends on the code: miles for code 1, but miles an hour for code 28.
  double a;
  double e;
  double expected;
};

// Compares within 1e-9 because results such as 5.994 have no exact binary form.
void expect_points(const Case& c, double weight = 150) {
  EXPECT_NEAR(points(c.code, {c.t, c.a, c.e}, weight), c.expected, 1e-9)
      << "code " << c.code << " time " << c.t << " amount " << c.a << " elevation " << c.e;
}

TEST(Points, Formulas) {
  // clang-format off
  const Case cases[] = {
      // code  T      A      E   P
      {1,     30,     1,     0,  0},      // S = 2: (2 - 2) x 1
      {1,     15,     0.5,   0,  0},
      {1,     20,     0.5,   0,  0},      // 1.5 mph is negative, raised to 0
      {1,     7.5,    0.5,   0,  1},      // S <= 6, A <= 1
      {1,     4,      0.5,   0,  2.5},    // S > 6, A <= 1
      {1,     24,     2,     0,  7},      // S <= 6, A > 1
      {1,     16,     2,     0,  11},     // S > 6, A > 1
      {1,     10,     1,     0,  4},      // exactly 6 mph and 1 mile
      {2,     30,    10,     0,  18.5},
      {2,     30,     1,     0,  0},      // 0.2 - 1.5
      {3,     15,   600,     0,  5},
      {3,     15,   599,     0,  599.0 * 599 / 72000},
      {8,     9.99, 100,     0,  5.994},  // T < 10
      {8,     10,   100,     0,  6},      // T >= 10
      {8,      5,    30,     0,  0},      // a low step rate is raised to 0
      {11,    10,     0,     0,  30.0 * 10 / 130},
      {11,    10,   349,     0,  30.0 * 10 / 130},
      {11,    10,   350,     0,  35.0 * 10 / 105},
      {11,    10,   400,     0,  5},
      {11,    10,   450,     0,  45.0 * 10 / 55},
      {11,    stored(12.6), 441, 0, 35.0 * stored(12.6) / 105},  // 35 a minute, not 34.99999999998
      {12,     5,   100,     0,  2},      // T < 10
      {12,    10,   100,     0,  4},      // T >= 10
      {13,    18,     0,     0,  3},
      {13,     0,     0,     0,  0},      // golf with no holes
      {28,    16,     7.5,   0,  11},     // elevation 0 scores like code 1
      {28,    16,     7.5,  10,  15.4},   // G = 1.4
      {28,    15,     4,    10,  2.8},    // A <= 6, D <= 1
      {28,     6,     8,    10,  16.0 / 3 * 1.4 * 0.8},
      {28,    24,     5,    10,  9.8},    // A <= 6, D > 1
      {35,    60,   100,     0,  0},
      {49,    60,     0,     0,  0},
  };
  // clang-format on
  for (const auto& c : cases) expect_points(c);
}

// With 60 minutes in every row, the expected value is the rate for an hour.
TEST(Points, FixedRatesPerMinuteIgnoreTheAmount) {
  // clang-format off
  const Case cases[] = {
      {4, 60, 0, 0, 9},       {5, 60, 0, 0, 9},      {6, 60, 7, 0, 9},      {7, 60, 0, 0, 9},
      {14, 60, 5, 0, 13.98},  {15, 60, 3, 0, 4},     {17, 60, 3, 0, 4},     {23, 60, 0, 0, 4},
      {16, 60, 3, 0, 1.5},    {18, 60, 3, 0, 1.5},   {27, 60, 0, 0, 1.5},   {19, 60, 0, 0, 6},
      {20, 60, 0, 0, 6},      {24, 60, 0, 0, 6},     {25, 60, 0, 0, 6},     {21, 60, 9, 0, 18},
      {22, 60, 9, 0, 4.5},    {26, 60, 0, 0, 24},    {29, 60, 0, 0, 10.074}, {30, 60, 0, 0, 15.63},
      {31, 60, 0, 0, 15},     {32, 60, 0, 0, 12},
  };
  // clang-format on
  for (const auto& c : cases) expect_points(c);
}

// A load between two steps scores as the lower one: code 33 stays at 19.5 for 6.99 and moves to
// 22.3 at 7.
TEST(Points, AirDyneTakesTheHighestLoadReached) {
  // clang-format off
  const Case cases[] = {
      {33, 10, 0,    0, 0.8},  {33, 10, 0.99, 0, 0.8}, {33, 10, 1,   0, 1.2},
      {33, 10, 6.99, 0, 19.5}, {33, 10, 7,    0, 22.3}, {33, 10, 10, 0, 22.3},
      {34, 10, 0.5,  0, 0.6},  {34, 10, 3.49, 0, 3.9},  {34, 10, 3.5, 0, 5},
      {34, 10, 10,   0, 17.2},
  };
  // clang-format on
  for (const auto& c : cases) expect_points(c);
}

// Also runs codes the tables leave out, such as 9 and 10. A NaN would fail too, since it equals
// nothing.
TEST(Points, NoTimeScoresNothingInsteadOfDividingByZero) {
  for (int code = 1; code <= 49; ++code) {
    EXPECT_EQ(points(code, {0, 10, 0}, 150), 0) << "code " << code;
  }
}

// 2 miles in 16 minutes is 2 x 60 / 16 = 7.5, exact in binary; 1.4 is not, so it gets a tolerance.
TEST(Points, SpeedAndGradeFactor) {
  EXPECT_EQ(speed({16, 2, 0}), 7.5);
  EXPECT_EQ(speed({0, 2, 0}), 0);
  EXPECT_EQ(grade_factor(0), 1);
  EXPECT_NEAR(grade_factor(10), 1.4, 1e-12);
}

}  // namespace
}  // namespace kelv::scoring
