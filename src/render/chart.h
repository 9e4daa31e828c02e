// A user's twelve months of aerobic points (or calories, or minutes) as bars, in the terminal or
// a file.
#pragma once

#include <string>
#include <vector>

namespace kelv::render {

enum class Metric { points, calories, minutes };

struct ChartSeries {
  int year = 0;
  bool previous = false;  // the master record's previous-year columns
  double values[12] = {};
  int levels[12] = {};  // 0: not rated, or not shown
};

struct Chart {
  std::string name;  // UTF-8
  int user = 0;
  Metric metric = Metric::points;
  std::vector<ChartSeries> series;  // one, or previous then current
  double top = 0;                   // the axis of the terminal form runs 0..top in 5 steps
  // The points a month needs to reach levels 2..6 ([level - 2][month - 1]); drawn as lines in
  // the images when set.
  bool has_thresholds = false;
  double thresholds[5][12] = {};
};

// What the chart counts: "aerobic points", "calories", "minutes".
std::string metric_name(Metric metric);

// The chart's title: "NAME (ID 7): aerobic points 2025 and 2026".
std::string chart_title(const Chart& chart);

// "no points logged" (calories, minutes) when every value of every series is 0.
bool nothing_logged(const Chart& chart);
std::string nothing_logged_text(const Chart& chart);

// The axis top: the smallest 5 steps of 1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 x 10^k that hold
// `largest`.
double axis_top(double largest);

// The terminal form: at most 80 columns of UTF-8 text, one line per row.
std::string chart_text(const Chart& chart);

// The chart as a 1000 x 600 PNG image (`png`) or SVG drawing, written to `path` whole or not at
// all; false with `error` set when it could not be. The SVG's text is <text> elements.
bool write_chart_image(const Chart& chart, bool png, const std::string& path, std::string& error);

// The SVG drawing itself.
std::string chart_svg(const Chart& chart);

}  // namespace kelv::render
