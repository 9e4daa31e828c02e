// The one way numbers become text on screens, reports and exports.
#pragma once

#include <string>

namespace kelv::data {

// v taken to 12 significant digits, then rounded half away from zero to `decimals` on its
// decimal digits (2.25 with one decimal is "2.3"), right-aligned in `width`. A value wider than
// `width` takes the room it needs.
std::string format_real(double v, int width, int decimals);

std::string format_int(long v, int width);  // right-aligned

// The shortest text that reads back to the same double.
std::string shortest_real(double v);

}  // namespace kelv::data
