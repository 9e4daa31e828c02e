/*
 * Turns one entry into calories with constant step tables: a value takes the figure of the highest
 * threshold it has reached, with no interpolation between thresholds. calories() settles golf
 * first, then the rules that have a chart of their own, then looks the code up among the rates per
 * pound and minute, and last among the rates per minute by weight. The tables are constant and
 * nothing is kept between calls. Thresholds must stand in ascending order, because the scans run
 * to the end and let the last one reached win.
 */
#include "scoring/calories.h"

#include <array>
#include <limits>
#include <stdexcept>

#include "scoring/catalogue.h"
#include "scoring/rounding.h"

namespace kelv::scoring {

namespace {

constexpr double kNo = -1;  // no such threshold in this row: the last value reached continues
constexpr double kBase = -std::numeric_limits<double>::infinity();  // reached by any value

// The value of the highest threshold that q reaches, or the base value (values[0]).
template <std::size_t N>
double highest_reached(const std::array<double, N>& at, const std::array<double, N + 1>& values,
                       double q) {
  double v = values[0];
  for (std::size_t i = 0; i < N; ++i) {
    // A kNo cell is passed over rather than ending the scan, so the last real value stays. On the
    // treadmill at speed 5 and elevation 20 the cells for 17.5 and 20 are kNo, and the 13.8 of
    // elevation 15 is used.
    if (q >= at[i] && values[i + 1] != kNo) v = values[i + 1];
  }
  return v;
}

// Per pound and minute: C = Wt * f * T.
enum class By { none, speed, yards_per_minute, amount };

struct Step {
  // A row with fewer than five thresholds leaves the rest of its steps to these defaults.
  double at = std::numeric_limits<double>::infinity();  // unused steps are never reached
  double f = 0;
};

// One rate, or one ladder of rates, shared by the codes listed in the row.
struct PerPoundRow {
  std::array<int, 4> codes;  // 0 pads
  double base;
  By by;
  std::array<Step, 5> steps;
};

// clang-format off
constexpr std::array<PerPoundRow, 25> kPerPound{{
    // codes            base   thresholds: quantity >= at gives f
    {{ 1,  0,  0,  0}, 0.029, By::speed,            {{{4.5, 0.048}, {5, 0.06}, {7, 0.092}, {8, 0.104}, {10, 0.129}}}},
    {{ 2,  0,  0,  0}, 0.049, By::speed,            {{{13, 0.071}}}},
    {{ 3,  0,  0,  0}, 0.032, By::yards_per_minute, {{{55, 0.088}}}},
    {{ 4,  5,  7,  0}, 0.052, By::none,             {}},
    {{ 6, 16, 22, 25}, 0.049, By::none,             {}},
    {{12,  0,  0,  0}, 0.071, By::amount,           {{{80, 0.079}, {90, 0.087}, {100, 0.095}}}},
    {{14, 24,  0,  0}, 0.032, By::none,             {}},
    {{15, 17,  0,  0}, 0.071, By::none,             {}},
    {{18,  0,  0,  0}, 0.042, By::none,             {}},
    {{19, 20,  0,  0}, 0.039, By::none,             {}},
    {{21,  0,  0,  0}, 0.049, By::speed,            {{{8, 0.104}}}},
    {{23, 26,  0,  0}, 0.065, By::none,             {}},
    {{27,  0,  0,  0}, 0.06,  By::none,             {}},
    {{32,  0,  0,  0}, 0.046, By::none,             {}},
    {{35, 37, 39,  0}, 0.034, By::none,             {}},
    {{36,  0,  0,  0}, 0.065, By::none,             {}},
    {{38,  0,  0,  0}, 0.028, By::none,             {}},
    {{40,  0,  0,  0}, 0.075, By::none,             {}},
    {{41,  0,  0,  0}, 0.046, By::none,             {}},
    {{42,  0,  0,  0}, 0.039, By::none,             {}},
    {{43,  0,  0,  0}, 0.087, By::none,             {}},
    {{44,  0,  0,  0}, 0.064, By::none,             {}},
    {{46,  0,  0,  0}, 0.02,  By::none,             {}},
    {{47,  0,  0,  0}, 0.048, By::none,             {}},
    {{49,  0,  0,  0}, 0.033, By::none,             {}},
}};
// clang-format on

// Per minute by weight: C = r * T, r by whole pounds. Some rows start at 71 pounds, not 72.
// clang-format off
constexpr std::array<double, 12> kWeights72{72, 83, 94, 105, 116, 127, 138, 149, 160, 171, 182, 193};
// Only the first threshold differs from kWeights72: at 71 pounds code 29 already gets 3.08, while
// code 8 still gets its base rate.
constexpr std::array<double, 12> kWeights71{71, 83, 94, 105, 116, 127, 138, 149, 160, 171, 182, 193};
// clang-format on

struct PerMinuteRow {
  std::array<int, 2> codes;  // 0 pads
  // Rows of one code must follow each other with rising amounts, starting from kBase;
  // per_minute_row takes the last one that fits.
  double from_amount;        // codes 8 and 9: the row of the highest amount threshold reached
  int first_weight;          // 72 or 71
  std::array<double, 13> r;  // base, then one rate per weight threshold
};

constexpr double kOpen = kOpenStationaryRunningRate;

// clang-format off
constexpr std::array<PerMinuteRow, 12> kPerMinute{{
    // codes   from A  wt   base    72(71)  83     94     105    116    127    138    149    160    171    182    193
    {{ 8,  0},  kBase, 72, { 4.83,  5.25,  5.75,  6.25,  6.66,  7.16,  7.58,  8.08,  8.5,  kOpen,  9.41,  9.91, 10.33}},
    {{ 8,  0},     70, 72, { 5.25,  5.75,  6.25,  6.75,  7.25,  7.75,  8.25,  8.75,  9.25,  9.75, 10.25, 10.75, 11.25}},
    {{ 8,  0},     90, 72, { 6.16,  6.75,  7.41,  8,     8.58,  9.16,  9.75, 10.33, 10.91, 11.5,  12.08, 12.66, 13.25}},
    {{ 8,  0},    110, 72, { 8.5,   9.33, 10.16, 10.91, 11.75, 12.58, 13.41, 14.16, 15,    15.83, 16.66, 17.41, 18.25}},
    {{ 8,  0},    130, 72, {11.33, 12.41, 13.5,  14.58, 15.66, 16.75, 17.83, 18.91, 20,    21.08, 22.16, 23.25, 24.33}},
    {{ 9,  0},  kBase, 72, { 4,     4.33,  4.75,  5.08,  5.5,   5.91,  6.25,  6.66,  7,     7.41,  7.75,  8.16,  8.58}},
    {{ 9,  0},     15, 72, { 6.16,  6.75,  7.41,  8,     8.58,  9.16,  9.75, 10.33, 10.91, 11.5,  12.08, 12.66, 13.25}},
    {{ 9,  0},     20, 72, { 8.41,  9.16, 10,    10.83, 11.66, 12.41, 13.25, 14,    14.75, 15.58, 16.41, 17.16, 18}},
    {{11,  0},  kBase, 72, { 4.3,   4.7,   5.1,   5.5,   5.9,   6.3,   6.7,   7.1,   7.5,   7.9,   8.3,   8.8,   9.2}},
    {{29, 30},  kBase, 71, { 2.83,  3.08,  3.41,  3.66,  3.91,  4.16,  4.5,   4.75,  5,     5.25,  5.58,  5.83,  6.08}},
    {{31,  0},  kBase, 71, { 7.5,   8.16,  8.91,  9.58, 10.33, 11,    11.75, 12.5,  13.16, 13.91, 14.58, 15.33, 16}},
    {{45, 48},  kBase, 71, { 1.63,  1.79,  1.95,  2.08,  2.24,  2.41,  2.58,  2.7,   2.87,  3.04,  3.2,   3.33,  3.5}},
}};

// Code 10: C = T / 60 * Wt / 2.2 * m, the energy multiple m by load row and whole pounds.
constexpr std::array<double, 5> kCalibratedWeights{132, 154, 176, 198, 220};
// The multiple falls as weight rises, which offsets part of the weight factor in energy_calories.
// For 154 pounds, load 2 and 30 minutes the cell is 6.1, so C = 0.5 * 70 * 6.1 = 213.5.
constexpr std::array<std::array<double, 6>, 7> kCalibratedMultiple{{
    // base   132    154   176   198   220       load
    { 5.1,   4.3,   3.7,  3.2,  2.9,  2.6},   // below 1.5
    { 6.9,   5.7,   4.9,  4.3,  3.8,  3.4},   // >= 1.5
    { 8.6,   7.1,   6.1,  5.4,  4.8,  4.3},   // >= 2
    {10.3,   8.6,   7.3,  6.4,  5.7,  5.1},   // >= 2.5
    {12,    10,     8.6,  7.5,  6.7,  6},     // >= 3
    {13.7,  11.4,   9.8,  8.6,  7.6,  6.9},   // >= 3.5
    {15.4,  12.9,  11,    9.6,  8.6,  7.7},   // >= 4
}};
// Entry i belongs to row i of kCalibratedMultiple. kBase in front makes a load below 1.5 land in
// row 0.
constexpr std::array<double, 7> kCalibratedLoads{kBase, 1.5, 2, 2.5, 3, 3.5, 4};

// Code 28: the energy multiple m by speed row and elevation factor.
constexpr std::array<double, 7> kTreadmillSpeeds{kBase, 3, 4, 5, 6, 7, 7.5};
constexpr std::array<double, 9> kElevations{2.5, 5, 7.5, 10, 12.5, 15, 17.5, 20, 22.5};
constexpr std::array<std::array<double, 10>, 7> kTreadmillMultiple{{
    // base   2.5    5      7.5    10     12.5   15     17.5   20     22.5      speed
    { 2.9,   3.8,   4.6,   5.5,   6.3,   7.2,   8.1,   8.9,   9.8,  10.6},   // below 3
    { 3.3,   4.3,   5.4,   6.4,   7.4,   8.5,   9.5,  10.5,  11.6,   kNo},   // >= 3
    { 5.95,  6.9,   7.85,  8.8,   9.7,  10.7,  11.65,  kNo,   kNo,   kNo},   // >= 4
    { 8.6,   9.5,  10.3,  11.2,  12,    12.9,  13.8,   kNo,   kNo,   kNo},   // >= 5
    {10.2,  11.2,  12.3,  13.3,  14.3,  15.4,  16.4,   kNo,   kNo,   kNo},   // >= 6
    {11.7,  12.9,  14.1,  15.3,  16.5,  17.7,  18.9,   kNo,   kNo,   kNo},   // >= 7
    {12.5,  13.8,  15.1,  16.4,  17.7,  19,     kNo,   kNo,   kNo,   kNo},   // >= 7.5
}};

// Codes 33 and 34: r = base(Wt) + 1.5 per load threshold reached.
constexpr std::array<double, 8> kAirDyneWeights{120, 140, 160, 180, 200, 220, 240, 260};
// One value more than there are weights: the first is for users below 120 pounds.
constexpr std::array<double, 9> kAirDyneBase{2.4, 2.5, 2.7, 2.8, 3, 3.2, 3.3, 3.5, 3.7};
// A load above 5.5 adds nothing further, so the load part of the rate ends at 10 * 1.5 = 15.
constexpr std::array<double, 10> kAirDyneLoads{1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5};
// clang-format on
constexpr double kAirDyneStep = 1.5;

// Shares its weight row with code 29; calories() applies the factor below to the result.
constexpr int kSuperCircuit = 30;
constexpr double kSuperCircuitFactor = 1.317;

template <std::size_t N>
bool has_code(const std::array<int, N>& codes, int code) {
  // The padding zeros cannot match a real code, since codes start at 1.
  for (int c : codes) {
    if (c == code) return true;
  }
  return false;
}

// The row of the highest of the rows' own thresholds that q reaches.
template <std::size_t N>
std::size_t row_reached(const std::array<double, N>& from, double q) {
  // Row 0 is also the answer when no threshold is reached.
  std::size_t row = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (q >= from[i]) row = i;
  }
  return row;
}

const PerPoundRow* per_pound_row(int code) {
  for (const auto& row : kPerPound) {
    if (has_code(row.codes, code)) return &row;
  }
  // Not an error: calories() goes on to the per-minute table.
  return nullptr;
}

// Codes 8 and 9 have several rows, the others one.
const PerMinuteRow* per_minute_row(int code, double amount) {
  const PerMinuteRow* found = nullptr;
  for (const auto& row : kPerMinute) {
    // The first row of a code is taken whatever the amount, and a later one replaces it once its
    // own amount is reached. Code 8 with amount 95 passes from the base row to the row from 70 and
    // stops at the row from 90.
    if (has_code(row.codes, code) && (found == nullptr || amount >= row.from_amount)) found = &row;
  }
  return found;
}

double per_minute_rate(const PerMinuteRow& row, int weight) {
  return highest_reached(row.first_weight == 71 ? kWeights71 : kWeights72, row.r, weight);
}

double energy_calories(double t, int weight, double m) {
  // Minutes become hours and pounds become kilograms before the multiple is applied.
  return (t / 60) * (weight / 2.2) * m;
}

double per_pound_calories(const PerPoundRow& row, const Measurements& m, int weight) {
  double q = 0;
  switch (row.by) {
    case By::none:
      break;
    case By::speed:
      q = speed(m);
      break;
    case By::yards_per_minute:
      // Without a time there is no pace to compute; q stays 0 instead of dividing by 0.
      q = m.time > 0 ? m.amount / m.time : 0;
      break;
    case By::amount:
      q = m.amount;
      break;
  }
  double f = row.base;
  for (const Step& step : row.steps) {
    // Later steps overwrite earlier ones. Code 1 at speed 6 passes 4.5 and 5 and keeps 0.06, so
    // 150 pounds for 30 minutes give 150 * 0.06 * 30 = 270.
    if (reaches(q, step.at)) f = step.f;
  }
  return weight * f * m.time;
}

double air_dyne_calories(const Measurements& m, int weight) {
  int n = 0;
  for (double at : kAirDyneLoads) {
    // Counts the thresholds reached, each worth kAirDyneStep. At 170 pounds and load 2.2 three are
    // reached, so the rate is 2.8 + 3 * 1.5 = 7.3 per minute.
    if (m.amount >= at) ++n;
  }
  const double base = highest_reached(kAirDyneWeights, kAirDyneBase, weight);
  return (base + kAirDyneStep * n) * m.time;
}

}  // namespace

double calories(int code, const Measurements& m, int weight) {
  // catalogue() throws std::out_of_range for a code outside the table, so the lookups below see
  // known codes only.
  const PointsRule rule = catalogue(code).points_rule;
  const double t = m.time;
  // For golf the time field holds holes, and every nine of them count as 90 minutes: 160 pounds
  // and 18 holes give 160 * 0.045 * 2 * 90 = 1296.
  if (counts_holes(code)) return weight * 0.045 * t / 9 * 90;
  if (rule == PointsRule::air_dyne_arms || rule == PointsRule::air_dyne_arms_legs) {
    return air_dyne_calories(m, weight);
  }
  if (rule == PointsRule::calibrated_chart) {
    const auto& row = kCalibratedMultiple[row_reached(kCalibratedLoads, m.amount)];
    return energy_calories(t, weight, highest_reached(kCalibratedWeights, row, weight));
  }
  if (rule == PointsRule::treadmill) {
    const auto& row = kTreadmillMultiple[row_reached(kTreadmillSpeeds, m.amount)];
    return energy_calories(t, weight, highest_reached(kElevations, row, m.elevation));
  }
  if (const PerPoundRow* row = per_pound_row(code)) return per_pound_calories(*row, m, weight);
  if (const PerMinuteRow* row = per_minute_row(code, m.amount)) {
    // The weight acts only through the chosen rate, so even weight 0 yields calories here, at the
    // row's base rate.
    double c = per_minute_rate(*row, weight) * t;
    // Code 30 at 150 pounds for 20 minutes gives 5 * 20 * 1.317 = 131.7.
    if (code == kSuperCircuit) c = c * kSuperCircuitFactor;
    return c;
  }
  // The tables and the branches above cover each of the 49 codes; this is reached if a code is
  // added to the catalogue without a calorie rule.
  throw std::logic_error("calories: code without a rule");
}

}  // namespace kelv::scoring
