// kelvtool chart: the data come from the master record; the year of the current columns is
// the year of the user's newest entry while that entry's month still holds points in them (it
// was counted there), else this year by the clock.
#include "tools/chart.h"

#include <cairo-svg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <ostream>

#include "data/date.h"
#include "data/history_file.h"
#include "data/number_format.h"
#include "data/record_file.h"
#include "data/records.h"
#include "tools/args.h"
#include "tools/drawing.h"
#include "tools/kelvtool.h"
#include "tools/text_out.h"

namespace kelv::tools {

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool chart --user N [--year current|previous|both] [--png FILE | --svg FILE] "
    "[DIR]\n"
    "\n"
    "Draws user N's aerobic points of each month as bars, with the month's fitness level (1\n"
    "very poor .. 6 superior) on each bar, from the master record in DIR (default: the current\n"
    "folder). --year picks the current year's columns, the previous year's or both side by\n"
    "side (default). Without --png or --svg the chart is text for the terminal (80 columns);\n"
    "--png writes a 1000 x 600 pixel PNG image, --svg a 1000 x 600 point SVG drawing.\n"
    "The current year is the year of the user's newest entry while that month still holds\n"
    "points, else this year; the previous year is the one before it.\n";

const ArgSpec kSpec{"chart", kUsage, {"--user", "--year", "--png", "--svg"}, {}, 1};

constexpr int kImageWidth = 1000;
constexpr int kImageHeight = 600;

constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

int this_year() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

int current_year(const std::string& dir, int user, const data::MasterRecord& record) {
  const std::string path = data::path_in(dir, data::history_file_name(user));
  if (auto history =
          data::RecordFile::try_open(path, data::HistoryRecord::kSize, data::Access::read_only)) {
    const long n = history->count();
    if (n > 1) {
      const data::HistoryRecord newest = data::read_history(*history, n - 1);
      if (const auto date = data::parse_yymmdd(newest.date.view())) {
        if (record.points[date->month - 1].value() != 0) return date->year;
      }
    }
  }
  return this_year();
}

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

bool write_image(const Chart& chart, bool png, const std::string& path, std::string& error) {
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

int run_chart(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  const auto user_text = parsed->option("--user");
  if (!user_text) return usage_error(kSpec, io, "say which user with --user N");
  int user = 0;
  const auto [end, ec] =
      std::from_chars(user_text->data(), user_text->data() + user_text->size(), user);
  if (ec != std::errc{} || end != user_text->data() + user_text->size() || user < 1 || user > 999) {
    return usage_error(kSpec, io, "--user takes a user ID from 1 to 999");
  }
  const std::string years = parsed->option("--year").value_or("both");
  if (years != "current" && years != "previous" && years != "both") {
    return usage_error(kSpec, io, "--year takes current, previous or both");
  }
  const auto png = parsed->option("--png");
  const auto svg = parsed->option("--svg");
  if (png && svg) return usage_error(kSpec, io, "--png and --svg exclude each other");
  const std::string dir = folder_argument(*parsed, 0);
  if (!require_folder("chart", dir, io)) return kExitData;

  const std::string master_path = data::path_in(dir, data::kMasterFile);
  auto master =
      data::RecordFile::try_open(master_path, data::MasterRecord::kSize, data::Access::read_only);
  if (!master) {
    io.err << "kelvtool chart: cannot open " << master_path << '\n';
    return kExitData;
  }
  const long users = master->count();
  if (user > users) {
    io.err << "kelvtool chart: " << master_path << " has no user " << user << " (it holds " << users
           << ")\n";
    return kExitData;
  }
  const data::MasterRecord record = data::read_master(*master, user);
  if (data::is_deleted_form(record)) {
    io.err << "kelvtool chart: user " << user << " in " << master_path << " was deleted\n";
    return kExitData;
  }

  Chart chart;
  chart.name = stored_text(record.name.view());
  chart.user = user;
  const int year = current_year(dir, user, record);
  if (years != "current") {
    ChartSeries s;
    s.year = year - 1;
    s.previous = true;
    for (int m = 0; m < 12; ++m) {
      s.points[m] = record.prev_points[m].value();
      s.levels[m] = record.prev_fitness_level[m];
    }
    chart.series.push_back(s);
  }
  if (years != "previous") {
    ChartSeries s;
    s.year = year;
    for (int m = 0; m < 12; ++m) {
      s.points[m] = record.points[m].value();
      s.levels[m] = record.fitness_level[m];
    }
    chart.series.push_back(s);
  }
  double largest = 0;
  for (const ChartSeries& s : chart.series) {
    for (double p : s.points) largest = std::max(largest, p);
  }
  chart.top = axis_top(largest);

  if (!png && !svg) {
    io.out << chart_text(chart);
    return kExitOk;
  }
  const std::string& path = png ? *png : *svg;
  std::string error;
  if (!write_image(chart, png.has_value(), path, error)) {
    io.err << "kelvtool chart: " << error << '\n';
    return kExitData;
  }
  return kExitOk;
}

}  // namespace kelv::tools
