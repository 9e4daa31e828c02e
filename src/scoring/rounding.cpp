/*
 * Rounding, tolerant comparison and clamped 16-bit addition for values worked out in floating
 * point.
 */
#include "scoring/rounding.h"

#include <cmath>
#include <limits>

namespace kelv::scoring {

double round_whole(double v) {
  // floor(v + 0.5) would round 0.49999999999999994 up; v - floor(v) is exact.
  const double down = std::floor(v);
  return v - down >= 0.5 ? down + 1 : down;
}

double truncate_whole(double v) {
  return std::trunc(v);
}

bool reaches(double q, double bound) {
  // An infinite bound makes the tolerance infinite too, and the test below would then hold for
  // every finite q.
  if (std::isinf(bound)) return q >= bound;
  return bound - q <= std::fabs(bound) * kRoundingTrace;
}

std::int16_t saturating_add(std::int16_t total, double whole_delta) {
  constexpr double kMax = std::numeric_limits<std::int16_t>::max();
  constexpr double kMin = std::numeric_limits<std::int16_t>::min();
  const double sum = total + whole_delta;
  // NaN passes both range tests below unnoticed, and casting it to an integer is undefined.
  if (std::isnan(sum)) return total;
  if (sum > kMax) return std::numeric_limits<std::int16_t>::max();
  if (sum < kMin) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(sum);
}

}  // namespace kelv::scoring
