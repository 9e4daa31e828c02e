// A user's twelve months of aerobic points as bars, in the terminal or a file.
#pragma once

#include <string>
#include <vector>

namespace kelv::render {

struct ChartSeries {
  int year = 0;
  bool previous = false;  // the master record's previous-year columns
  double points[12] = {};
  int levels[12] = {};  // 0: not rated
};

struct Chart {
  std::string name;  // UTF-8
  int user = 0;
  std::vector<ChartSeries> series;  // one, or previous then current
  double top = 0;                   // the axis runs 0..top in 5 steps
};

// The chart's title: "NAME (ID 7): aerobic points 2025 and 2026".
std::string chart_title(const Chart& chart);

// The axis top: the smallest 5 steps of 1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 x 10^k that hold
// `largest`.
double axis_top(double largest);

// The terminal form: at most 80 columns of UTF-8 text, one line per row.
std::string chart_text(const Chart& chart);

// The chart as a 1000 x 600 PNG image (`png`) or SVG drawing, written to `path` whole or not at
// all; false with `error` set when it could not be.
bool write_chart_image(const Chart& chart, bool png, const std::string& path, std::string& error);

}  // namespace kelv::render
