// A user's twelve months as bars: the text for a terminal, and the same chart drawn by cairo
// as a PNG image or an SVG drawing.
#include "render/chart.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>

#include "data/number_format.h"
#include "render/drawing.h"

namespace kelv::render {

namespace {

constexpr int kImageWidth = 1000;
constexpr int kImageHeight = 600;

constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// A tick value with as few decimals as it needs.
std::string tick_text(double v, int width) {
  int decimals = 0;
  for (double scaled = v; decimals < 3 && std::fabs(scaled - std::round(scaled)) > 1e-6;
       scaled *= 10) {
    ++decimals;
  }
  return data::format_real(v, width, decimals);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Text chart geometry: 16 rows of 1/8-cell resolution bars, ticks every 3 rows up to row 15;
// row 16 leaves room for the level over a full bar.
constexpr int kPlotRows = 16;
constexpr int kScaleRows = 15;
constexpr int kLabelWidth = 6;
constexpr int kSlotWidth = 6;

constexpr std::string_view kEighths[9] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

struct TextBar {
  int width = 4;
  bool shaded = false;  // whole cells of ▒, for the previous year beside the current
  int eighths = 0;      // height
  int level = 0;
};

// What one cell of the bar shows on row r (1 at the bottom).
std::string bar_cell_row(const TextBar& bar, int row, int column) {
  const int filled = std::clamp(bar.eighths - (row - 1) * 8, 0, 8);
  const int top_row = (bar.eighths + 7) / 8;  // the highest row with any fill, 0 for none
  if (filled > 0) return bar.shaded ? "▒" : std::string(kEighths[filled]);
  if (row == top_row + 1 && bar.level > 0 && column == (bar.width - 1) / 2) {
    return bar.level <= 6 ? std::to_string(bar.level) : "?";
  }
  return " ";
}

void draw_month(cairo_t* cr, const Chart& chart, double plot_left, double plot_top,
                double plot_width, double plot_height, int month) {
  const double slot = plot_width / 12;
  const double group = slot * 0.72;
  const double bar_width = group / static_cast<double>(chart.series.size());
  double x = plot_left + slot * month + (slot - group) / 2;
  for (const ChartSeries& s : chart.series) {
    const double h = plot_height * std::clamp(s.points[month] / chart.top, 0.0, 1.0);
    const double y = plot_top + plot_height - h;
    if (s.previous && chart.series.size() == 2) {
      cairo_set_source_rgb(cr, 0.62, 0.72, 0.86);
    } else {
      cairo_set_source_rgb(cr, 0.12, 0.29, 0.55);
    }
    cairo_rectangle(cr, x + 1, y, bar_width - 2, h);
    cairo_fill(cr);
    if (s.levels[month] > 0) {
      const std::string digit = s.levels[month] <= 6 ? std::to_string(s.levels[month]) : "?";
      cairo_text_extents_t e{};
      cairo_set_font_size(cr, 15);
      cairo_text_extents(cr, digit.c_str(), &e);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      cairo_move_to(cr, x + bar_width / 2 - e.x_advance / 2, y - 5);
      cairo_show_text(cr, digit.c_str());
    }
    x += bar_width;
  }
  cairo_set_font_size(cr, 14);
  cairo_text_extents_t e{};
  cairo_text_extents(cr, kMonthNames[month], &e);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_move_to(cr, plot_left + slot * month + slot / 2 - e.x_advance / 2,
                plot_top + plot_height + 22);
  cairo_show_text(cr, kMonthNames[month]);
}

void draw_chart(cairo_t* cr, const Chart& chart, cairo_font_face_t* face) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_font_face(cr, face);

  const double plot_left = 80;
  const double plot_top = 110;
  const double plot_width = kImageWidth - plot_left - 30;
  const double plot_height = kImageHeight - plot_top - 60;

  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_font_size(cr, 22);
  const std::string title = chart_title(chart);
  cairo_move_to(cr, plot_left, 40);
  cairo_show_text(cr, title.c_str());

  // Legend: the years' colours, and what the numbers are.
  cairo_set_font_size(cr, 14);
  double x = plot_left;
  for (const ChartSeries& s : chart.series) {
    if (s.previous && chart.series.size() == 2) {
      cairo_set_source_rgb(cr, 0.62, 0.72, 0.86);
    } else {
      cairo_set_source_rgb(cr, 0.12, 0.29, 0.55);
    }
    cairo_rectangle(cr, x, 58, 14, 14);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, x + 20, 70);
    const std::string year = std::to_string(s.year);
    cairo_show_text(cr, year.c_str());
    x += 90;
  }
  cairo_move_to(cr, x + 10, 70);
  cairo_show_text(cr, "number over a bar: fitness level, 1 very poor .. 6 superior");

  // Grid and axis labels.
  cairo_set_line_width(cr, 1);
  for (int i = 0; i <= 5; ++i) {
    const double y = plot_top + plot_height - plot_height * i / 5.0;
    cairo_set_source_rgb(cr, i == 0 ? 0.2 : 0.85, i == 0 ? 0.2 : 0.85, i == 0 ? 0.2 : 0.85);
    cairo_move_to(cr, plot_left, y + 0.5);
    cairo_line_to(cr, plot_left + plot_width, y + 0.5);
    cairo_stroke(cr);
    const std::string label = tick_text(chart.top * i / 5.0, 0);
    cairo_text_extents_t e{};
    cairo_text_extents(cr, label.c_str(), &e);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, plot_left - 10 - e.x_advance, y + 5);
    cairo_show_text(cr, label.c_str());
  }
  cairo_move_to(cr, 12, plot_top - 12);
  cairo_show_text(cr, "points");

  for (int m = 0; m < 12; ++m)
    draw_month(cr, chart, plot_left, plot_top, plot_width, plot_height, m);
}

}  // namespace

std::string chart_title(const Chart& chart) {
  std::string title = (chart.name.empty() ? "(no name)" : chart.name) + " (ID " +
                      std::to_string(chart.user) + "): aerobic points ";
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    title += (i > 0 ? " and " : "") + std::to_string(chart.series[i].year);
  }
  return title;
}

double axis_top(double largest) {
  if (!(largest > 0)) return 10;
  double scale = std::pow(10.0, std::floor(std::log10(largest / 5)));
  for (;;) {
    for (const double f : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0}) {
      if (5 * f * scale >= largest) return 5 * f * scale;
    }
    scale *= 10;
  }
}

std::string chart_text(const Chart& chart) {
  const bool pair = chart.series.size() == 2;
  std::vector<std::vector<TextBar>> bars(12);
  for (int m = 0; m < 12; ++m) {
    for (const ChartSeries& s : chart.series) {
      TextBar bar;
      bar.width = pair ? 2 : 4;
      bar.shaded = pair && s.previous;
      const double cells = std::clamp(s.points[m] / chart.top, 0.0, 1.0) * kScaleRows;
      bar.eighths = bar.shaded ? static_cast<int>(std::lround(cells)) * 8
                               : static_cast<int>(std::lround(cells * 8));
      // A month with points never looks empty.
      if (bar.eighths == 0 && s.points[m] > 0) bar.eighths = bar.shaded ? 8 : 1;
      bar.level = s.levels[m];
      bars[m].push_back(bar);
    }
  }

  std::string out = chart_title(chart) + "\n";
  if (pair) {
    out += "▒▒ " + std::to_string(chart.series[0].year) + "   ██ " +
           std::to_string(chart.series[1].year) + "   ";
  }
  out += "number over a bar: fitness level, 1 very poor .. 6 superior\n\n";

  for (int row = kPlotRows; row >= 1; --row) {
    std::string line;
    const bool tick = row <= kScaleRows && row % 3 == 0;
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
  std::string months(kLabelWidth + 1, ' ');
  for (const char* name : kMonthNames) months += std::string(" ") + name + "  ";
  months.erase(months.find_last_not_of(' ') + 1);
  out += months + "\n";
  for (const ChartSeries& s : chart.series) {
    std::string line = data::format_int(s.year, kLabelWidth) + " ";
    for (int m = 0; m < 12; ++m) line += data::format_real(s.points[m], kSlotWidth - 1, 0) + " ";
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

bool write_chart_image(const Chart& chart, bool png, const std::string& path, std::string& error) {
  const FontFace face = find_font("sans-serif", false, error);
  if (!face) return false;
  return write_file_atomically(
      path,
      [&](StreamTarget& target, std::string& failure) {
        Surface surface(
            png ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, kImageWidth, kImageHeight)
                : cairo_svg_surface_create_for_stream(&write_to_stream, &target, kImageWidth,
                                                      kImageHeight));
        Context cr(cairo_create(surface.get()));
        draw_chart(cr.get(), chart, face.get());
        cr.reset();
        cairo_status_t status = cairo_surface_status(surface.get());
        if (status == CAIRO_STATUS_SUCCESS && png) {
          status = cairo_surface_write_to_png_stream(surface.get(), &write_to_stream, &target);
        }
        cairo_surface_finish(surface.get());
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
