// kelvtool chart: the data come from the master record; the year of the current columns is
// the year of the user's newest entry while that entry's month still holds points in them (it
// was counted there), else this year by the clock.
#include "render/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <ostream>

#include "data/date.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "formats/text_out.h"
#include "tools/args.h"
#include "tools/kelvtool.h"

namespace kelv::tools {

using render::Chart;
using render::ChartSeries;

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

}  // namespace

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
  chart.name = formats::stored_text(record.name.view());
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
  chart.top = render::axis_top(largest);

  if (!png && !svg) {
    io.out << render::chart_text(chart);
    return kExitOk;
  }
  const std::string& path = png ? *png : *svg;
  std::string error;
  if (!render::write_chart_image(chart, png.has_value(), path, error)) {
    io.err << "kelvtool chart: " << error << '\n';
    return kExitData;
  }
  return kExitOk;
}

}  // namespace kelv::tools
