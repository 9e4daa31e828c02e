// The two stationary cycling charts: code 9 by speed and minutes, code 10 by load and weight.
#pragma once

namespace kelv::scoring {

// Code 9 (screw-down resistance): t minutes at mph miles per hour.
double screw_down_points(double t, double mph);

// Code 10 (calibrated): t minutes at load, for a user of weight pounds.
double calibrated_points(double t, double load, double weight);

}  // namespace kelv::scoring
