#include "scoring/cycling_charts.h"

#include <gtest/gtest.h>

#include "scoring/points.h"

namespace kelv::scoring {
namespace {

struct ScrewDownCase {
  double mph;
  double minutes;
  double expected;
};

TEST(ScrewDownChart, BandsAppliedOneAfterTheOther) {
  // clang-format off
  const ScrewDownCase cases[] = {
      // mph   min    P
      {15,     3.9,   0},     // below band 1's first row
      {15,     4,     0.5},
      {15,     9,     1},     // band 1 has no 9-minute row: the 8-minute row holds
      {15,    61,     9.75},  // beyond 60 minutes: the 60-minute row
      {17.49,  4,     0.5},
      {17.5,   6,     0},     // band 2 starts at 7 minutes, band 1 no longer applies
      {17.5,   7,     1},
      {19.99, 22.5,   3.18},
      {20,    22.4,   3.88},
      {20,    22.5,   4.5},
      {27,     4.5,   1},     // band 4 has no row yet: band 3's value stays
      {27,     5,     2},
      {30,     3,     1},     // only band 5 reaches 3 minutes
      {30,     4,     1},     // band 3's 1 at 4 minutes; band 5 has no 4-minute row
      {30,     5,     2.5},
      {30,    60,    28},
      {0,     30,     3.75},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(screw_down_points(c.minutes, c.mph), c.expected)
        << "mph " << c.mph << " minutes " << c.minutes;
    EXPECT_DOUBLE_EQ(points(9, {c.minutes, c.mph, 0}, 150), c.expected)
        << "mph " << c.mph << " minutes " << c.minutes;
  }
}

struct CalibratedCase {
  double load;
  double weight;
  double rate;  // points per minute
};

TEST(CalibratedChart, HighestLoadBandRateByWeight) {
  // clang-format off
  const CalibratedCase cases[] = {
      // load  lb    rate
      {0.5,    100,  0},
      {0.5,    250,  0},
      {0.99,   160,  0},
      {1,      119,  0.2133333},
      {1,      120,  0.1453333},
      {1,      250,  0.0246666},   // band 1 ends at 200
      {1.99,   160,  0.0753333},
      {2,      119,  0.5813333},
      {2,      120,  0.3733333},
      {2,      240,  0.0866666},
      {3,      130,  0.802},
      {3,      239,  0.2126666},
      {4,      130,  1.3626666},   // band 4 has no 120 row: its base rate holds
      {4,      140,  0.9593333},
      {10,     240,  0.2746666},   // loads above 4 use band 4
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_NEAR(calibrated_points(30, c.load, c.weight), 30 * c.rate, 1e-12)
        << "load " << c.load << " weight " << c.weight;
    EXPECT_NEAR(points(10, {30, c.load, 0}, c.weight), 30 * c.rate, 1e-12)
        << "load " << c.load << " weight " << c.weight;
  }
}

}  // namespace
}  // namespace kelv::scoring
