// Aerobic points of one entry. Inputs are the stored values; the result is never negative and
// not rounded.
#pragma once

namespace kelv::scoring {

// What an entry measures: minutes (holes for golf), the code's amount, the treadmill elevation.
struct Measurements {
  double time = 0;
  double amount = 0;
  double elevation = 0;
};

// amount * 60 / time, 0 when time is not above 0; miles per hour for the distance codes.
double speed(const Measurements& m);

// The treadmill's elevation factor in points.
double grade_factor(double elevation);

// weight (pounds) enters only the chart of code 10. code must be 1..49.
double points(int code, const Measurements& m, double weight);

}  // namespace kelv::scoring
