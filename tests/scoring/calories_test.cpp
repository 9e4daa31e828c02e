/*
 * Checks the calories of an entry against values worked out by hand, grouped by the kind of rule a
 * code follows: a factor per pound and minute, a rate per minute chosen by weight, a multiple of
 * body weight in kilograms, or a rule of its own. Table rows go through one helper that calls
 * calories() and reports the row's inputs on failure. Many rows come in pairs just below and
 * exactly on a limit, which pins down where each band begins.
 */
#include "scoring/calories.h"

#include <gtest/gtest.h>

#include "values/real6.h"

namespace kelv::scoring {
namespace {

using values::stored;

// Time, amount, elevation and weight go to calories() as they stand. What the amount means depends
// on the code: miles for code 1, yards for code 3, steps per minute for code 8.
struct Case {
  int code;
  double t;
  double a;
  double e;
  int weight;
  double expected;
};

void expect_calories(const Case& c) {
  // The tolerance absorbs differences in the last digits of a double that come from the order of
  // multiplication; it is far too small to hide a wrong factor.
  EXPECT_NEAR(calories(c.code, {c.t, c.a, c.e}, c.weight), c.expected, 1e-9)
      << "code " << c.code << " time " << c.t << " amount " << c.a << " elevation " << c.e
      << " weight " << c.weight;
}

// The speed is worked out from amount and time, and the highest limit it reaches sets the factor.
// 3 miles in 45 minutes is 4 mph: 150 x 0.029 x 45 = 195.75. Limits are inclusive: code 2 takes
// 0.049 at 12.99 mph and 0.071 at 13.
TEST(Calories, PerPoundThresholdsTakeTheHighestReached) {
  // clang-format off
  const Case cases[] = {
      // code  T     A      E  Wt   C
      {1,     45,    3,     0, 150, 195.75},            // S = 4: base 0.029
      {1,     40,    3,     0, 150, 150 * 0.048 * 40},  // S = 4.5
      {1,     60,    5,     0, 150, 150 * 0.06 * 60},
      {1,     stored(25.2), stored(2.1), 0, 150, 150 * 0.06 * stored(25.2)},  // 5 mph once stored
      {1,     60,    7,     0, 150, 150 * 0.092 * 60},
      {1,     60,    8,     0, 150, 150 * 0.104 * 60},
      {1,     60,    9.99,  0, 150, 150 * 0.104 * 60},
      {1,     60,   10,     0, 150, 150 * 0.129 * 60},
      {2,     60,   12.99,  0, 150, 150 * 0.049 * 60},
      {2,     60,   13,     0, 150, 150 * 0.071 * 60},
      {3,     10,  549,     0, 150, 150 * 0.032 * 10},  // yards per minute below 55
      {3,     10,  550,     0, 150, 150 * 0.088 * 10},
      {12,    10,   79.99,  0, 150, 150 * 0.071 * 10},
      {12,    10,   80,     0, 150, 150 * 0.079 * 10},
      {12,    10,   90,     0, 150, 150 * 0.087 * 10},
      {12,    10,  100,     0, 150, 150 * 0.095 * 10},
      {21,    60,    7.99,  0, 150, 150 * 0.049 * 60},
      {21,    60,    8,     0, 150, 150 * 0.104 * 60},
      {1,     45,    3,     0,   0, 0},                 // weight 0
  };
  // clang-format on
  for (const auto& c : cases) expect_calories(c);
}

// For these codes the amount plays no part: 20 is passed throughout and the result is still weight
// x factor x time, for code 4 200 x 0.052 x 60 = 624.
TEST(Calories, PerPoundFlatFactors) {
  struct Flat {
    int code;
    double f;
  };
  // clang-format off
  const Flat flats[] = {
      {4, 0.052},  {5, 0.052},  {7, 0.052},  {6, 0.049},  {16, 0.049}, {22, 0.049}, {25, 0.049},
      {14, 0.032}, {24, 0.032}, {15, 0.071}, {17, 0.071}, {18, 0.042}, {19, 0.039}, {20, 0.039},
      {23, 0.065}, {26, 0.065}, {27, 0.06},  {32, 0.046}, {35, 0.034}, {37, 0.034}, {39, 0.034},
      {36, 0.065}, {38, 0.028}, {40, 0.075}, {41, 0.046}, {42, 0.039}, {43, 0.087}, {44, 0.064},
      {46, 0.02},  {47, 0.048}, {49, 0.033},
  };
  // clang-format on
  for (const auto& f : flats) expect_calories({f.code, 60, 20, 0, 200, 200 * f.f * 60});
}

// With a time of 10 the expected value is ten times the rate per minute. Weight picks a row
// instead of multiplying, so weight 0 still burns calories here, unlike under the per-pound
// factors. For code 8 the steps per minute pick the column first: at 160 lb, 69.99 and 70 fall
// into different ones.
TEST(Calories, PerMinuteByWeight) {
  // clang-format off
  const Case cases[] = {
      // code  T    A      E  Wt   C
      {8,     10,   50,    0,  71, 48.3},    // 71 lb is the base column on code 8
      {8,     10,   50,    0,  72, 52.5},
      {8,     10,   69.99, 0, 159, 85},
      {8,     10,   69.99, 0, 160, 10 * kOpenStationaryRunningRate},
      {8,     10,   69.99, 0, 170, 10 * kOpenStationaryRunningRate},
      {8,     10,   69.99, 0, 171, 94.1},
      {8,     10,   70,    0, 160, 97.5},
      {8,     10,   90,    0, 138, 103.3},
      {8,     10,  110,    0, 105, 117.5},
      {8,     10,  129.99, 0, 193, 182.5},
      {8,     10,  130,    0, 193, 243.3},
      {9,     10,   14.99, 0, 100, 50.8},
      {9,     10,   15,    0, 100, 80},
      {9,     10,   20,    0,   0, 84.1},     // weight 0 still has the base rate
      {11,    10,    0,    0, 200, 92},
      {11,    10,    0,    0,   0, 43},
      {29,    10,    0,    0,  70, 28.3},
      {29,    10,    0,    0,  71, 30.8},     // rows marked 71 start one pound earlier
      {30,    10,    0,    0, 200, 60.8 * 1.317},
      {31,    10,    0,    0,  71, 81.6},
      {31,    10,    0,    0, 193, 160},
      {45,    10,    0,    0, 300, 35},
      {48,    10,    0,    0, 148, 27},
  };
  // clang-format on
  for (const auto& c : cases) expect_calories(c);
  // The rate for 160 to 170 lb has to lie strictly between its neighbours in the same column, 8.5
  // at 159 lb and 9.41 at 171 lb, so that calories keep rising with weight.
  EXPECT_GT(kOpenStationaryRunningRate, 8.5);
  EXPECT_LT(kOpenStationaryRunningRate, 9.41);
}

// Hours x kilograms x multiple, with 2.2 lb to the kilogram. The 296 of code 28 comes from 176 lb
// = 80 kg for half an hour at a multiple of 7.4. Speed and elevation between two table entries use
// the lower one, without interpolation.
TEST(Calories, EnergyMultiples) {
  // clang-format off
  const Case cases[] = {
      // code  T    A     E     Wt   C = T/60 x Wt/2.2 x m
      {10,    60,   0,    0,  110, 50 * 5.1},
      {10,    60,   1.49, 0,  132, 60 * 4.3},
      {10,    60,   1.5,  0,  132, 60 * 5.7},
      {10,    60,   4,    0,  220, 100 * 7.7},
      {10,    60,  10,    0,  219, 219 / 2.2 * 8.6},
      {10,    60,   3,    0,    0, 0},
      {28,    30,   3.5, 12,  176, 296},
      {28,    60,   2.99, 22.5, 220, 100 * 10.6},
      {28,    60,   3,   22.5, 220, 100 * 11.6},  // no 22.5 column: 20 holds
      {28,    60,   4,   30,  220, 100 * 11.65},
      {28,    60,   7.5, 30,  220, 100 * 19},
      {28,    60,   7.5,  2.49, 220, 100 * 12.5},
  };
  // clang-format on
  for (const auto& c : cases) expect_calories(c);
}

// Golf counts holes in place of minutes: 160 lb x 0.45 x 18 = 1296, and no holes give 0. Code 34
// still gives calories at weight 0.
TEST(Calories, SpecialRules) {
  // clang-format off
  const Case cases[] = {
      // code  T    A     E  Wt   C
      {13,    18,   0,    0, 160, 1296},
      {13,     0,   0,    0, 160, 0},
      {33,    10,   5.5,  0, 260, 187},    // 3.7 + 10 x 1.5
      {33,    10,   0,    0, 119, 24},
      {33,    10,   1,    0, 120, 40},
      {34,    10,   0.99, 0, 140, 27},
      {34,    10,  10,    0,   0, 174},
  };
  // clang-format on
  for (const auto& c : cases) expect_calories(c);
}

// Guards against a code that no rule handles; the values themselves are checked above.
TEST(Calories, EveryCodeHasARule) {
  for (int code = 1; code <= 49; ++code) {
    EXPECT_NO_THROW(calories(code, {30, 2, 1}, 150)) << "code " << code;
  }
}

}  // namespace
}  // namespace kelv::scoring
