/*
 * Turns one entry's measurements into points. The catalogue gives the code's rule, points() works
 * out speed and grade factor once and hands them to that rule's formula, table or chart, and a
 * negative result becomes 0 at the end. The helpers rely on points() having turned away a time of
 * 0 or less, as some divide by it.
 */
#include "scoring/points.h"

#include <array>
#include <limits>

#include "scoring/catalogue.h"
#include "scoring/cycling_charts.h"
#include "scoring/rounding.h"

namespace kelv::scoring {

namespace {

// P = T * factor / divisor: the divisor keeps "T / 15" exact.
struct RateRow {
  // A search for code 0 would match a pad, so codes must start at 1.
  std::array<int, 4> codes;  // 0 pads
  double factor;
  double divisor;
};

// clang-format off
constexpr std::array<RateRow, 12> kRates{{
    // codes              factor   divisor
    {{ 4,  5,  6,  7},     0.15,    1},
    {{14,  0,  0,  0},     0.233,   1},
    {{15, 17, 23,  0},     1,      15},
    {{16, 18, 27,  0},     0.025,   1},
    {{19, 20, 24, 25},     0.1,     1},
    {{21,  0,  0,  0},     0.3,     1},
    {{22,  0,  0,  0},     0.075,   1},
    {{26,  0,  0,  0},     0.4,     1},
    {{29,  0,  0,  0},     0.1679,  1},
    {{30,  0,  0,  0},     0.2605,  1},
    {{31,  0,  0,  0},     0.25,    1},
    {{32,  0,  0,  0},     0.2,     1},
}};

// Every load reaches this bound, so a load below 1 still gets the first row's rate.
constexpr double kBase = -std::numeric_limits<double>::infinity();
// No finite rate reaches this bound, so the last stair row takes all that the others leave.
constexpr double kOtherwise = std::numeric_limits<double>::infinity();

// Codes 33 and 34: the rate of the highest load threshold reached.
struct AirDyneRow {
  double load;
  double arms;       // code 33
  double arms_legs;  // code 34
};

constexpr std::array<AirDyneRow, 14> kAirDyne{{
    // load   33     34
    {kBase,  0.08,  0.06},
    {   1,   0.12,  0.1},
    { 1.5,   0.19,  0.14},
    {   2,   0.28,  0.21},
    { 2.5,   0.39,  0.29},
    {   3,   0.52,  0.39},
    { 3.5,   0.66,  0.5},
    {   4,   0.83,  0.63},
    { 4.5,   1.01,  0.77},
    {   5,   1.22,  0.93},
    { 5.5,   1.44,  1.1},
    {   6,   1.65,  1.29},
    { 6.5,   1.95,  1.5},
    {   7,   2.23,  1.72},
}};

// Code 11: the first row whose rate (steps per minute) is below its bound.
struct StairRow {
  double below;
  double steps;    // P = steps * T / per
  double per;
};

constexpr std::array<StairRow, 4> kStairs{{
    {       35,  30, 130},
    {       40,  35, 105},
    {       45,  40,  80},
    {kOtherwise, 45,  55},
}};
// clang-format on

double rate_points(int code, double t) {
  for (const auto& row : kRates) {
    for (int c : row.codes) {
      // Code 15 for 30 minutes: 30 * 1 / 15 = 2 points.
      if (c == code) return t * row.factor / row.divisor;
    }
  }
  return 0;
}

double air_dyne_points(bool arms_only, double t, double load) {
  double r = 0;
  for (const auto& row : kAirDyne) {
    // Rows must stay in ascending order, because the last one reached wins: a load of 2.2 with
    // arms only passes 1, 1.5 and 2 and ends at 0.28, so 30 minutes give 8.4 points.
    if (load >= row.load) r = arms_only ? row.arms : row.arms_legs;
  }
  return t * r;
}

double stair_points(double t, double total_steps) {
  const double rate = total_steps / t;
  for (const auto& row : kStairs) {
    // A rate on a bound belongs to the next row: 400 steps in 10 minutes is 40 a minute, not below
    // 40, so the third row gives 40 * 10 / 80 = 5. reaches() keeps rounding in the division from
    // pulling such a rate down a row.
    if (!reaches(rate, row.below)) return row.steps * t / row.per;
  }
  return kStairs.back().steps * t / kStairs.back().per;
}

// Code 1: exactly one case of speed (up to 6 or above) and distance (up to 1 or above) applies.
double walk_run_points(double s, double a) {
  // The cases meet at a distance of 1 and at a speed of 6, so points do not jump there. Distance 3
  // in 45 minutes is speed 4: (4 - 1) * 3 - 1 = 8.
  if (a <= 1) return s <= 6 ? (s - 2) * a : (2 * s / 3) * a;
  return s <= 6 ? (s - 1) * a - 1 : (2 * s / 3 + 1) * a - 1;
}

double treadmill_points(double t, double mph, double g) {
  // The amount here is a speed, so the distance is derived from it; the walking formulas then
  // apply, multiplied by g. 30 minutes at 4 mph is distance 2 and gives 5 * g.
  const double d = t / 60 * mph;
  if (d <= 1) return mph <= 6 ? (mph - 2) * g * d : (2 * mph / 3) * g * d;
  return mph <= 6 ? ((mph - 1) * d - 1) * g : ((2 * mph / 3 + 1) * d - 1) * g;
}

}  // namespace

double speed(const Measurements& m) {
  return m.time > 0 ? m.amount * 60 / m.time : 0;
}

double grade_factor(double e) {
  // Elevation 0 gives exactly 1, leaving the points unchanged; 10 gives 3000 / 7500 + 1 = 1.4.
  return (e * e * e + e * e * 15 + 50 * e) / 7500 + 1;
}

double points(int code, const Measurements& m, double weight) {
  const PointsRule rule = catalogue(code).points_rule;
  const double t = m.time;
  const double a = m.amount;
  // Only golf may come with a time of 0 (no holes); a formula dividing by it would not be finite.
  if (rule != PointsRule::golf && !(t > 0)) return 0;
  const double s = speed(m);
  const double g = grade_factor(m.elevation);

  double p = 0;
  switch (rule) {
    case PointsRule::walk_run:
      p = walk_run_points(s, a);
      break;
    case PointsRule::outdoor_cycling:
      p = a * a * 6 / t - 1.5;
      break;
    case PointsRule::swimming:
      // The added 0.005 * a - 3 is 0 at 600, so both forms agree at the switch.
      p = a < 600 ? (a / t / 4800) * a : (a / t / 4800 + 0.005) * a - 3;
      break;
    case PointsRule::stationary_running:
      // At 10 minutes both forms come to (a - 40) / 10, so the switch makes no jump.
      p = t < 10 ? (a - 40) / 100 * t : (a - 20) / 100 * t - 2;
      break;
    case PointsRule::stair_climbing:
      p = stair_points(t, a);
      break;
    case PointsRule::rope_skipping:
      p = t < 10 ? (0.005 * a - 0.1) * t : (0.005 * a + 0.1) * t - 2;
      break;
    case PointsRule::golf:
      p = t / 6;
      break;
    case PointsRule::treadmill:
      p = treadmill_points(t, a, g);
      break;
    case PointsRule::rate:
      p = rate_points(code, t);
      break;
    case PointsRule::air_dyne_arms:
    case PointsRule::air_dyne_arms_legs:
      p = air_dyne_points(rule == PointsRule::air_dyne_arms, t, a);
      break;
    case PointsRule::screw_down_chart:
      p = screw_down_points(t, a);
      break;
    case PointsRule::calibrated_chart:
      p = calibrated_points(t, a, weight);
      break;
    case PointsRule::none:
      break;
  }
  // Short or slow entries can fall below 0: cycling 1 mile in 10 minutes gives 0.6 - 1.5 = -0.9,
  // which counts as 0.
  return p < 0 ? 0 : p;
}

}  // namespace kelv::scoring
