// Whole numbers from reals: nearest with a half going up, and truncation for golf holes.
#pragma once

#include <cstdint>

namespace kelv::scoring {

// Nearest whole number; a fraction of exactly one half goes up (2.5 -> 3, -2.5 -> -2).
double round_whole(double v);

// The fraction dropped (golf holes).
double truncate_whole(double v);

// A speed, rate, pace or sum worked out from stored decimals carries their rounding (2.1 miles
// in 25.2 minutes comes to 4.9999999999942 mph). Within this part of a bound it is on the bound.
constexpr double kRoundingTrace = 1e-9;

// q >= bound, for a q worked out from stored values.
bool reaches(double q, double bound);

// A 16-bit total plus a whole delta, held at 32767 and -32768 instead of wrapping around.
std::int16_t saturating_add(std::int16_t total, double whole_delta);

}  // namespace kelv::scoring
