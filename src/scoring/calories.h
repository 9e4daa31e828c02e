// Calories burned by one entry. Inputs are the stored values; weight is the user's whole pounds.
#pragma once

#include "scoring/points.h"

namespace kelv::scoring {

// The rate of code 8 below 70 steps per minute for 160 to 170 lb, a cell the chart leaves open.
// The row climbs in twelfths of a calorie (8 6/12 below it, 9 5/12 above), so 9 = 9 0/12.
constexpr double kOpenStationaryRunningRate = 9.0;

// code must be 1..49.
double calories(int code, const Measurements& m, int weight);

}  // namespace kelv::scoring
