#include "scoring/cycling_charts.h"

#include <array>

namespace kelv::scoring {

namespace {

constexpr double kNo = -1;  // the band has no row here

// Code 9. A band is applied when the speed reaches its own threshold (band 1: below 17.5), and
// a faster band overwrites a slower one only from its own first row on.
constexpr std::array<double, 5> kSpeedBandFrom{0, 17.5, 20, 25, 30};

struct MinutesRow {
  double minutes;
  std::array<double, 5> points;  // bands 1..5
};

// clang-format off
constexpr std::array<MinutesRow, 28> kScrewDownChart{{
    // min    band 1  band 2  band 3  band 4  band 5
    {    3, {  kNo,   kNo,   kNo,   kNo,     1}},
    {    4, {  0.5,   kNo,     1,   kNo,   kNo}},
    {    5, {  kNo,   kNo,  1.25,     2,   2.5}},
    {    6, { 0.75,   kNo,   1.5,  2.13,  2.75}},
    {    7, {  kNo,     1,  1.75,  2.25,     3}},
    {    8, {    1,  1.25,     2,   2.5,  3.33}},
    {    9, {  kNo,  1.38,  2.25,  2.75,  3.66}},
    {   10, { 1.25,   kNo,   2.5,     3,     4}},
    {   11, {  kNo,   1.5,  2.63,  3.25,  4.25}},
    {   12, { 1.38,  1.63,  2.75,   3.5,   4.5}},
    {   13, { 1.63,  1.88,  2.88,  3.75,  4.75}},
    {   14, { 1.75,     2,     3,     4,     5}},
    {   15, { 1.88,  2.13,  3.13,  4.25,   5.5}},
    {   16, {    2,  2.25,  3.25,   4.5,     6}},
    {   17, { 2.13,  2.38,  3.38,  4.75,   6.5}},
    {   18, { 2.25,  2.63,  3.63,     5,     7}},
    {   19, { 2.38,  2.75,  3.75,  5.33,   7.5}},
    {   20, {  2.5,  2.88,  3.88,  5.66,     8}},
    { 22.5, {    3,  3.18,   4.5,  6.63,     9}},
    {   25, { 3.25,  3.75,     5,   7.5,    10}},
    { 27.5, {  3.5,   4.5,  5.75,   8.5,  11.5}},
    {   30, { 3.75,     5,   6.5,   9.5,  12.5}},
    {   35, { 4.75,     6,     8,    11,  14.5}},
    {   40, { 5.75,  7.25,   9.5,    13,    17}},
    {   45, { 6.75,   8.5,    11,    15,  19.5}},
    {   50, { 7.75,  9.75,  12.5,    17,  22.5}},
    {   55, { 8.75,    11,    14,    19,    25}},
    {   60, { 9.75,  12.5,    16,    22,    28}},
}};
// clang-format on

// Code 10. Points per minute; every band starts again from its base rate.
constexpr std::array<double, 4> kLoadBandFrom{1, 2, 3, 4};
constexpr std::array<double, 4> kCalibratedBase{0.2133333, 0.5813333, 1.2526666, 1.3626666};

struct WeightRow {
  double weight;
  std::array<double, 4> rate;  // bands 1..4
};

// clang-format off
constexpr std::array<WeightRow, 7> kCalibratedChart{{
    // lb     band 1     band 2     band 3     band 4
    {120, {0.1453333, 0.3733333,     0.802,       kNo}},
    {140, {0.0986666, 0.2726666, 0.5453333, 0.9593333}},
    {160, {0.0753333, 0.2133333,     0.396,     0.558}},
    {180, {0.0513333,     0.172, 0.3026666,      0.47}},
    {200, {0.0246666,     0.134, 0.2506666, 0.4086666}},
    {220, {      kNo,     0.104, 0.2126666, 0.3273333}},
    {240, {      kNo, 0.0866666,     0.178, 0.2746666}},
}};
// clang-format on

bool speed_band_applies(std::size_t band, double mph) {
  return band == 0 ? mph < kSpeedBandFrom[1] : mph >= kSpeedBandFrom[band];
}

}  // namespace

double screw_down_points(double t, double mph) {
  double p = 0;
  for (std::size_t band = 0; band < kSpeedBandFrom.size(); ++band) {
    if (!speed_band_applies(band, mph)) continue;
    for (const auto& row : kScrewDownChart) {
      if (t >= row.minutes && row.points[band] != kNo) p = row.points[band];
    }
  }
  return p;
}

double calibrated_points(double t, double load, double weight) {
  double p = 0;
  for (std::size_t band = 0; band < kLoadBandFrom.size(); ++band) {
    if (load < kLoadBandFrom[band]) continue;
    p = t * kCalibratedBase[band];
    for (const auto& row : kCalibratedChart) {
      if (weight >= row.weight && row.rate[band] != kNo) p = t * row.rate[band];
    }
  }
  return p;
}

}  // namespace kelv::scoring
