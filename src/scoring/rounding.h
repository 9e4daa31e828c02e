// Whole numbers from reals: nearest with a half going up, and truncation for golf holes.
#pragma once

#include <cstdint>

namespace kelv::scoring {

// Nearest whole number; a fraction of exactly one half goes up (2.5 -> 3, -2.5 -> -2).
double round_whole(double v);

// The fraction dropped (golf holes).
double truncate_whole(double v);

// A 16-bit total plus a whole delta, held at 32767 and -32768 instead of wrapping around.
std::int16_t saturating_add(std::int16_t total, double whole_delta);

}  // namespace kelv::scoring
