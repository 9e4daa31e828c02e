// A user's twelve months as bars: the text for a terminal, and the same chart drawn by cairo
// as a PNG image or an SVG drawing.
#include "render/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <variant>

#include "formats/html.h"
#include "render/drawing.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::render {

namespace {

// Turns one Chart into either terminal text or a 1000 by 600 picture. The text form reduces the
// values to bars measured in eighths of a character cell and prints them row by row, scaled by the
// caller's chart.top. The picture form works out its own axis, and layout() places everything once
// as a list of shapes. paint() and chart_svg() then walk that list in order, so PNG and SVG share
// the same geometry and later shapes cover earlier ones. write_chart_image() chooses between the
// two and passes the bytes to the atomic file writer.
constexpr int kImageWidth = 1000;
constexpr int kImageHeight = 600;

// "JAN" for m 0.
std::string month_label(int m) {
  return std::string(values::kMonthNames[static_cast<std::size_t>(m)].short_upper);
}

// A tick value with as few decimals as it needs.
std::string tick_text(double v, int width) {
  int decimals = 0;
  // The tolerance absorbs binary rounding noise, and the cap of three ends the loop for values
  // such as 1/3. For 2.5 the first test fails, decimals becomes 1, scaled becomes 25 and the loop
  // stops, giving "2.5".
  for (double scaled = v; decimals < 3 && std::fabs(scaled - std::round(scaled)) > 1e-6;
       scaled *= 10) {
    ++decimals;
  }
  return values::format_real(v, width, decimals);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Text chart geometry: 16 rows of 1/8-cell resolution bars, ticks every 3 rows up to row 15;
// row 16 leaves room for the level over a full bar.
constexpr int kPlotRows = 16;
// Fifteen rows are five axis steps of three rows, so a tick falls on a whole row. A value equal to
// the top fills 15 * 8 = 120 eighths.
constexpr int kScaleRows = 15;
constexpr int kLabelWidth = 6;
// One space, four columns of bars, one space. Twelve slots plus the label and the axis character
// make 12 * 6 + 6 + 1 = 79 columns, within the promised 80.
constexpr int kSlotWidth = 6;

// Indexed by the number of filled eighths, 0 to 8. The blocks take several bytes in UTF-8, so they
// are strings and not chars.
constexpr std::string_view kEighths[9] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

struct TextBar {
  int width = 4;
  bool shaded = false;  // whole cells of ▒, for the previous year beside the current
  // Counted up from the baseline, 0 to 120. A shaded bar holds a multiple of 8, because ▒ is drawn
  // in whole cells.
  int eighths = 0;      // height
  int level = 0;
};

// What one cell of the bar shows on row r (1 at the bottom).
std::string bar_cell_row(const TextBar& bar, int row, int column) {
  // Eighths left for this row once the rows below are full. With eighths 20, rows 1 and 2 get 8,
  // row 3 gets 4 (▄) and row 4 gets 0; top_row is 27 / 8 = 3, so the level goes on row 4.
  const int filled = std::clamp(bar.eighths - (row - 1) * 8, 0, 8);
  const int top_row = (bar.eighths + 7) / 8;  // the highest row with any fill, 0 for none
  if (filled > 0) return bar.shaded ? "▒" : std::string(kEighths[filled]);
  // The digit takes one cell just left of the middle: column 1 of a bar 4 wide, column 0 of one 2
  // wide. A bar without height has top_row 0, so its digit lands on row 1.
  if (row == top_row + 1 && bar.level > 0 && column == (bar.width - 1) / 2) {
    // A level above 6 becomes "?", which keeps the cell one column wide; a longer number would
    // push the rest of the row to the right.
    return bar.level <= 6 ? std::to_string(bar.level) : "?";
  }
  return " ";
}

// True when month m (0-based) of a two-year chart has a bar of the current year only.
bool lone_current(const Chart& chart, int m) {
  // Relies on the series order, previous year first and current second. Both the text and the
  // image use this test to centre such a bar.
  return chart.series.size() == 2 && chart.series[0].values[m] == 0 &&
         chart.series[1].values[m] != 0;
}

// ---- the image: shapes laid out once, painted by cairo (PNG) or written as SVG ------------

struct Rgb {
  double r, g, b;
};
constexpr Rgb kInk{0.1, 0.1, 0.1};
constexpr Rgb kCurrentBar{0.12, 0.29, 0.55};
constexpr Rgb kPreviousBar{0.62, 0.72, 0.86};
constexpr Rgb kThreshold{0.80, 0.45, 0.25};

struct Rect {
  double x, y, w, h;
  Rgb fill;
};
struct Line {
  double x1, y1, x2, y2;
  Rgb stroke;
  bool dashed = false;
  std::string note = {};  // the SVG's tooltip
};
enum class Anchor { start, middle, end };
struct Text {
  double x, y;  // the baseline's start, middle or end
  std::string text;
  double size;
  Rgb fill = kInk;
  Anchor anchor = Anchor::start;
};
using Shape = std::variant<Rect, Line, Text>;

// Indexed by level - 2, like Chart::thresholds. Level 1 has no entry because no threshold leads to
// it.
constexpr const char* kLevelNames[5] = {"poor", "fair", "good", "excellent", "superior"};

// A bar's value over it: as many decimals as it has, at most one.
std::string value_text(double v) {
  // Values within 0.05 of a whole number would show a pointless ".0", so 12.04 prints as "12"
  // while 12.3 keeps its decimal. From 1000 up the decimal is dropped to keep the label narrow.
  const bool whole = std::fabs(v - std::round(v)) < 0.05 || std::fabs(v) >= 1000;
  return values::format_real(v, 0, whole ? 0 : 1);
}

// The axis of an image reaches the next level the user has not reached in every month, so the
// line to aim for is on it.
double image_top(const Chart& chart) {
  double largest = 0;
  for (const ChartSeries& s : chart.series) {
    for (double v : s.values) largest = std::max(largest, v);
  }
  if (chart.has_thresholds) {
    for (const auto& level : chart.thresholds) {
      const double highest = *std::max_element(std::begin(level), std::end(level));
      // Levels are tried from 2 upwards and the first one whose costliest month lies above the
      // data wins. With a largest value of 90 and level maxima of 50, 100 and 150, the axis must
      // hold 100. If no level lies above the data, the data alone sets the axis.
      if (highest > largest) {
        largest = highest;
        break;
      }
    }
  }
  return axis_top(largest);
}

// The order of the pushes is the painting order: background, title, legend, grid, bars, threshold
// lines, then the labels. Coordinates have their origin at the top left, with y growing downwards.
std::vector<Shape> layout(const Chart& chart) {
  std::vector<Shape> shapes;
  shapes.push_back(Rect{0, 0, kImageWidth, kImageHeight, {1, 1, 1}});
  const double plot_left = 80;
  const double plot_top = 110;
  const double plot_right = kImageWidth - 90;  // room for the level names of the thresholds
  const double plot_width = plot_right - plot_left;
  const double plot_bottom = kImageHeight - 60;
  const double plot_height = plot_bottom - plot_top;
  shapes.push_back(Text{plot_left, 40, chart_title(chart), 22});
  // This return also covers a chart with no series, which would otherwise reach the division by
  // the series count below.
  if (nothing_logged(chart)) {
    shapes.push_back(Text{(plot_left + plot_right) / 2,
                          (plot_top + plot_bottom) / 2,
                          nothing_logged_text(chart),
                          28,
                          {0.45, 0.45, 0.45},
                          Anchor::middle});
    return shapes;
  }
  const bool pair = chart.series.size() == 2;
  const bool levels = chart.metric == Metric::points;
  const double top = image_top(chart);
  // Maps a value to its height on the page: the plot runs from y 540 up to 110, so half of top
  // gives 540 - 215 = 325. The clamp keeps values beyond the axis inside the plot; top is never 0
  // because axis_top() returns a positive number.
  auto y_of = [&](double v) { return plot_bottom - plot_height * std::clamp(v / top, 0.0, 1.0); };

  // Legend: the years' colours, and what the numbers are.
  double x = plot_left;
  for (const ChartSeries& s : chart.series) {
    // The pale colour is used just when two years stand side by side. A single series gets the
    // strong colour even if it is marked previous.
    shapes.push_back(Rect{x, 58, 14, 14, s.previous && pair ? kPreviousBar : kCurrentBar});
    shapes.push_back(Text{x + 20, 70, std::to_string(s.year), 14});
    x += 90;
  }
  shapes.push_back(Text{x + 10, 70,
                        levels ? "number over a bar: its value; digit in it: fitness level, "
                                 "1 very poor .. 6 superior"
                               : "number over a bar: its value",
                        14});

  // Grid and axis labels.
  for (int i = 0; i <= 5; ++i) {
    // The half pixel centres a line of width 1 on a pixel row; on a whole coordinate it would
    // smear over two rows.
    const double y = plot_bottom - plot_height * i / 5.0 + 0.5;
    const double grey = i == 0 ? 0.2 : 0.85;
    shapes.push_back(Line{plot_left, y, plot_right, y, {grey, grey, grey}});
    shapes.push_back(
        Text{plot_left - 10, y + 4.5, tick_text(top * i / 5.0, 0), 14, kInk, Anchor::end});
  }
  shapes.push_back(Text{12, plot_top - 12,
                        chart.metric == Metric::points ? "points" : metric_name(chart.metric), 14});

  // A slot is 830 / 12, about 69.2 wide, and its bars share 72% of it, about 49.8. With two years
  // each bar gets 24.9, and the rest is the gap between months.
  const double slot = plot_width / 12;
  const double group = slot * 0.72;
  const double bar_width = group / static_cast<double>(chart.series.size());
  std::vector<Shape> labels;  // over the bars and the threshold lines
  for (int m = 0; m < 12; ++m) {
    double bar_x = plot_left + slot * m + (slot - group) / 2;
    for (const ChartSeries& s : chart.series) {
      const double v = s.values[m];
      double left = bar_x;
      // Moves on before the zero test, so a year without a value still keeps its place: a
      // previous-year bar alone in its month stays in the left half of the group.
      bar_x += bar_width;
      if (v == 0) continue;
      if (!s.previous && lone_current(chart, m))
        left = plot_left + slot * m + (slot - bar_width) / 2;
      const double y = y_of(v);
      const double h = plot_bottom - y;
      shapes.push_back(
          Rect{left + 1, y, bar_width - 2, h, s.previous && pair ? kPreviousBar : kCurrentBar});
      const double centre = left + bar_width / 2;
      const double value_size = pair ? 10.5 : 13;
      double label_y = y - 5;
      if (levels && s.levels[m] > 0) {
        const std::string digit = s.levels[m] <= 6 ? std::to_string(s.levels[m]) : "?";
        // A bar at least 20 high holds the digit near its foot. A lower one gets the digit above
        // it and the value 15 higher: with h 12 the bar starts at y 528, the digit sits at 523 and
        // the value at 508.
        if (h >= 20) {
          // White reads well on the dark bar, while the pale previous-year bar needs dark ink.
          const bool light = !(s.previous && pair);
          labels.push_back(Text{centre, plot_bottom - 6, digit, 13, light ? Rgb{1, 1, 1} : kInk,
                                Anchor::middle});
        } else {
          labels.push_back(Text{centre, label_y, digit, 13, kInk, Anchor::middle});
          label_y -= 15;
        }
      }
      labels.push_back(Text{centre, label_y, value_text(v), value_size, kInk, Anchor::middle});
    }
    shapes.push_back(Text{plot_left + slot * m + slot / 2, plot_bottom + 22, month_label(m), 14,
                          kInk, Anchor::middle});
  }

  // The points each level needs, month by month (a month's length moves them), labelled at the
  // right edge.
  if (chart.has_thresholds) {
    for (int level = 2; level <= 6; ++level) {
      const double* needed = chart.thresholds[level - 2];
      // One segment per month, so the line becomes a staircase where the needed points differ
      // between months.
      for (int m = 0; m < 12; ++m) {
        // y_of() clamps, so a threshold above the axis would otherwise be drawn along the top edge
        // as if it were reached there.
        if (needed[m] > top) continue;
        const double y = std::round(y_of(needed[m])) + 0.5;
        shapes.push_back(Line{
            plot_left + slot * m, y, plot_left + slot * (m + 1), y, kThreshold, true,
            month_label(m) + ": level " + std::to_string(level) + " (" + kLevelNames[level - 2] +
                ") from " + values::format_real(needed[m], 0, 1) + " points"});
      }
      // The name stands beside December's segment, which is the one that touches the right edge,
      // and is left out when that segment was not drawn.
      if (needed[11] <= top) {
        shapes.push_back(Text{plot_right + 6, y_of(needed[11]) + 4,
                              std::to_string(level) + " " + kLevelNames[level - 2], 12,
                              kThreshold});
      }
    }
  }
  // Appended last so that neither bars nor threshold lines cover the numbers.
  shapes.insert(shapes.end(), labels.begin(), labels.end());
  return shapes;
}

void paint(cairo_t* cr, const std::vector<Shape>& shapes, cairo_font_face_t* face) {
  cairo_set_font_face(cr, face);
  cairo_set_line_width(cr, 1);
  for (const Shape& shape : shapes) {
    if (const auto* r = std::get_if<Rect>(&shape)) {
      cairo_set_source_rgb(cr, r->fill.r, r->fill.g, r->fill.b);
      cairo_rectangle(cr, r->x, r->y, r->w, r->h);
      cairo_fill(cr);
    } else if (const auto* l = std::get_if<Line>(&shape)) {
      cairo_set_source_rgb(cr, l->stroke.r, l->stroke.g, l->stroke.b);
      const double dashes[] = {6, 4};
      // The dash setting stays in the context from one line to the next, so a solid line has to
      // reset it; a count of 0 turns dashing off.
      cairo_set_dash(cr, dashes, l->dashed ? 2 : 0, 0);
      cairo_move_to(cr, l->x1, l->y1);
      cairo_line_to(cr, l->x2, l->y2);
      cairo_stroke(cr);
    } else if (const auto* t = std::get_if<Text>(&shape)) {
      cairo_set_font_size(cr, t->size);
      cairo_text_extents_t e{};
      cairo_text_extents(cr, t->text.c_str(), &e);
      // cairo_show_text() starts at the left end of the baseline, so the anchor is applied by
      // hand. Middle-anchored text with an advance of 40 at x 100 starts at 80.
      const double shift = t->anchor == Anchor::start    ? 0
                           : t->anchor == Anchor::middle ? e.x_advance / 2
                                                         : e.x_advance;
      cairo_set_source_rgb(cr, t->fill.r, t->fill.g, t->fill.b);
      cairo_move_to(cr, t->x - shift, t->y);
      cairo_show_text(cr, t->text.c_str());
    }
  }
}

// Rounds to two decimals, so 69.1667 becomes "69.17". std::to_chars ignores the locale, which
// keeps the decimal separator a point as SVG requires.
std::string number(double v) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::round(v * 100) / 100,
                                       std::chars_format::general);
  return ec == std::errc{} ? std::string(buffer, end) : "0";
}

// The clamp limits a part to two hex digits, so "#", six digits and the terminator fit the 8 bytes
// exactly. kCurrentBar gives 31, 74 and 140, that is "#1f4a8c".
std::string colour(const Rgb& c) {
  char buffer[8];
  auto part = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", part(c.r), part(c.g), part(c.b));
  return buffer;
}

}  // namespace

// Writes one element per shape, in list order, since SVG also paints later elements over earlier
// ones. Titles, notes and labels pass through formats::html_text() because a raw "<" or "&" would
// break the XML.
std::string chart_svg(const Chart& chart) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(kImageWidth) + "\" height=\"" + std::to_string(kImageHeight) +
      "\" viewBox=\"0 0 " + std::to_string(kImageWidth) + " " + std::to_string(kImageHeight) +
      "\" font-family=\"DejaVu Sans, sans-serif\">\n<title>" + formats::html_text(chart_title(chart)) +
      "</title>\n";
  for (const Shape& shape : layout(chart)) {
    if (const auto* r = std::get_if<Rect>(&shape)) {
      out += "<rect x=\"" + number(r->x) + "\" y=\"" + number(r->y) + "\" width=\"" + number(r->w) +
             "\" height=\"" + number(r->h) + "\" fill=\"" + colour(r->fill) + "\"/>\n";
    } else if (const auto* l = std::get_if<Line>(&shape)) {
      out += "<line x1=\"" + number(l->x1) + "\" y1=\"" + number(l->y1) + "\" x2=\"" +
             number(l->x2) + "\" y2=\"" + number(l->y2) + "\" stroke=\"" + colour(l->stroke) +
             "\" stroke-width=\"1\"" + (l->dashed ? " stroke-dasharray=\"6 4\"" : "") +
             (l->note.empty() ? "/>\n" : "><title>" + formats::html_text(l->note) + "</title></line>\n");
    } else if (const auto* t = std::get_if<Text>(&shape)) {
      const char* anchor = t->anchor == Anchor::start    ? "start"
                           : t->anchor == Anchor::middle ? "middle"
                                                         : "end";
      // text-anchor is written only for middle and end, as start is the SVG default.
      out += "<text x=\"" + number(t->x) + "\" y=\"" + number(t->y) + "\" font-size=\"" +
             number(t->size) + "\" fill=\"" + colour(t->fill) + "\"" +
             (t->anchor == Anchor::start ? std::string()
                                         : std::string(" text-anchor=\"") + anchor + "\"") +
             ">" + formats::html_text(t->text) + "</text>\n";
    }
  }
  return out + "</svg>\n";
}

std::string metric_name(Metric metric) {
  switch (metric) {
    case Metric::points:
      break;
    case Metric::calories:
      return "calories";
    case Metric::minutes:
      return "minutes";
  }
  return "aerobic points";
}

// Also true for a chart without series; layout() depends on that.
bool nothing_logged(const Chart& chart) {
  for (const ChartSeries& s : chart.series) {
    for (double v : s.values) {
      if (v != 0) return false;
    }
  }
  return true;
}

std::string nothing_logged_text(const Chart& chart) {
  return "no " +
         (chart.metric == Metric::points ? std::string("points") : metric_name(chart.metric)) +
         " logged";
}

std::string chart_title(const Chart& chart) {
  std::string title = (chart.name.empty() ? "(no name)" : chart.name) + " (ID " +
                      std::to_string(chart.user) + "): " + metric_name(chart.metric) + " ";
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    title += (i > 0 ? " and " : "") + std::to_string(chart.series[i].year);
  }
  return title;
}

double axis_top(double largest) {
  // Written as a negated test so that NaN is caught along with zero and negative values. The
  // result is used as a divisor and must not be 0.
  if (!(largest > 0)) return 10;
  // The power of ten at or below one fifth of the value. For 130 a step must be at least 26, so
  // scale is 10 and the factors give 50, 75, 100, 125 and then 150, which holds it.
  double scale = std::pow(10.0, std::floor(std::log10(largest / 5)));
  for (;;) {
    for (const double f : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0}) {
      if (5 * f * scale >= largest) return 5 * f * scale;
    }
    // Reached when even a factor of 8 is too small. For 430 the scale 10 ends at 400, so the next
    // round uses 100 and returns 500.
    scale *= 10;
  }
}

// Works in three stages: bars for the twelve months, then the title and legend, then the rows from
// top to bottom with the month names and the figures below.
std::string chart_text(const Chart& chart) {
  const bool pair = chart.series.size() == 2;
  std::vector<std::vector<TextBar>> bars(12);
  for (int m = 0; m < 12; ++m) {
    for (const ChartSeries& s : chart.series) {
      TextBar bar;
      bar.width = pair ? 2 : 4;
      bar.shaded = pair && s.previous;
      // chart.top must be above 0 here; the field starts at 0, so the caller has to fill it, and
      // axis_top() gives a suitable value. A value of 128 on a top of 150 is 12.8 cells: 102
      // eighths for a solid bar, 13 whole cells or 104 eighths for a shaded one.
      const double cells = std::clamp(s.values[m] / chart.top, 0.0, 1.0) * kScaleRows;
      bar.eighths = bar.shaded ? static_cast<int>(std::lround(cells)) * 8
                               : static_cast<int>(std::lround(cells * 8));
      // A month with points never looks empty.
      if (bar.eighths == 0 && s.values[m] > 0) bar.eighths = bar.shaded ? 8 : 1;
      bar.level = s.levels[m];
      bars[m].push_back(bar);
    }
    // The current year's bar alone in its month stands in the middle of the slot.
    if (pair && lone_current(chart, m)) {
      // The empty previous bar shrinks to one blank column and another blank follows the current
      // bar: 1 + 2 + 1 keeps the slot's four columns, so the later months stay aligned.
      bars[m][0] = TextBar{1, false, 0, 0};
      bars[m][1].width = 2;
      bars[m].push_back(TextBar{1, false, 0, 0});
    }
  }

  std::string out = chart_title(chart) + "\n";
  if (nothing_logged(chart)) return out + "\n" + nothing_logged_text(chart) + "\n";
  std::string legend;
  if (pair) {
    legend = "▒▒ " + std::to_string(chart.series[0].year) + "   ██ " +
             std::to_string(chart.series[1].year) + "   ";
  }
  if (chart.metric == Metric::points) {
    legend += "number over a bar: fitness level, 1 very poor .. 6 superior";
  }
  // Drops the spaces left at the end when no level text follows the years. For an empty legend
  // find_last_not_of() returns npos, and npos + 1 wraps to 0, so the erase is still valid.
  legend.erase(legend.find_last_not_of(' ') + 1);
  if (!legend.empty()) out += legend + "\n";
  out += "\n";

  // Counts down because the terminal prints the top row first, while bar_cell_row() numbers rows
  // from the bottom.
  for (int row = kPlotRows; row >= 1; --row) {
    std::string line;
    const bool tick = row <= kScaleRows && row % 3 == 0;
    // With a top of 150, row 9 is labelled 150 * 9 / 15 = 90. Both branches fill six label columns
    // and one axis column, which keeps the bars in line.
    line += tick ? tick_text(chart.top * row / kScaleRows, kLabelWidth) + "┤"
                 : std::string(kLabelWidth, ' ') + "│";
    for (int m = 0; m < 12; ++m) {
      line += " ";
      for (const TextBar& bar : bars[m]) {
        for (int c = 0; c < bar.width; ++c) line += bar_cell_row(bar, row, c);
      }
      line += " ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  out += tick_text(0, kLabelWidth) + "└" + repeat("─", 12 * kSlotWidth) + "\n";
  // Starts after the label and axis columns; a space, a three-letter name and two spaces then fill
  // one six-column slot.
  std::string months(kLabelWidth + 1, ' ');
  for (const values::MonthName& name : values::kMonthNames) {
    months += " " + std::string(name.short_upper) + "  ";
  }
  months.erase(months.find_last_not_of(' ') + 1);
  out += months + "\n";
  for (const ChartSeries& s : chart.series) {
    std::string line = values::format_int(s.year, kLabelWidth) + " ";
    // Five columns for the figure and one space match the slot width, which puts the figures under
    // their months.
    for (int m = 0; m < 12; ++m) line += values::format_real(s.values[m], kSlotWidth - 1, 0) + " ";
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

bool write_chart_image(const Chart& chart, bool png, const std::string& path, std::string& error) {
  if (!png) {
    const std::string svg = chart_svg(chart);
    return write_file_atomically(
        path,
        [&](StreamTarget& target, std::string&) {
          // Sends the drawing in one call; write_to_stream() repeats short writes itself. It
          // records a failure in the target, from which write_file_atomically() builds the
          // message, so the callback leaves its own error string alone.
          return write_to_stream(&target, reinterpret_cast<const unsigned char*>(svg.data()),
                                 static_cast<unsigned int>(svg.size())) == CAIRO_STATUS_SUCCESS;
        },
        error);
  }
  // Looked up before the file is opened, so a missing font ends the call with nothing created. The
  // SVG needs no lookup because it just names a font family.
  const FontFace face = find_font("sans-serif", false, error);
  if (!face) return false;
  return write_file_atomically(
      path,
      [&](StreamTarget& target, std::string& failure) {
        Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kImageWidth, kImageHeight));
        Context cr(cairo_create(surface.get()));
        paint(cr.get(), layout(chart), face.get());
        cr.reset();
        cairo_status_t status = cairo_surface_status(surface.get());
        if (status == CAIRO_STATUS_SUCCESS) {
          status = cairo_surface_write_to_png_stream(surface.get(), &write_to_stream, &target);
        }
        cairo_surface_finish(surface.get());
        // Finishing the surface can fail too, so its status is read again, but an earlier failure
        // is kept. If writing the file was what failed, write_file_atomically() replaces this
        // cairo text with the system error.
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
        if (status != CAIRO_STATUS_SUCCESS) {
          failure = std::string("cairo: ") + cairo_status_to_string(status);
          return false;
        }
        return true;
      },
      error);
}

}  // namespace kelv::render
