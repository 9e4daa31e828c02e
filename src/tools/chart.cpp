// kelvtool chart: the data come from the master record; the year of the current columns is
// the year of the user's newest entry by date while that entry's month still holds points in
// them (it was counted there), else this year by the clock.
#include "render/chart.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "formats/text_out.h"
#include "scoring/catalogue.h"
#include "scoring/fitness_level.h"
#include "tools/args.h"
#include "tools/chart_data.h"
#include "tools/kelvtool.h"
#include "values/date.h"
#include "values/fatal.h"

namespace kelv::tools {

using render::Chart;
using render::ChartSeries;

namespace {

constexpr std::string_view kUsage =
    "usage: kelvtool chart --user N [--metric points|calories|minutes]\n"
    "                      [--year current|previous|both] [--png FILE | --svg FILE] [DIR]\n"
    "\n"
    "Draws user N's aerobic points of each month as bars, with the month's fitness level (1\n"
    "very poor .. 6 superior) on each bar, from the master record in DIR (default: the current\n"
    "folder). --metric calories or minutes draws the year's calories or minutes of exercise\n"
    "instead (the master record keeps them for the current year only). --year picks the\n"
    "current year's columns, the previous year's or both side by side (the default for\n"
    "points). Without --png or --svg the chart is text for the terminal (80 columns); --png\n"
    "writes a 1000 x 600 pixel PNG image, --svg a 1000 x 600 point SVG drawing, both with each\n"
    "bar's value over it and, for points, the points each fitness level needs in a month of the\n"
    "user's sex as faint lines. The current year is the year of the user's newest entry by\n"
    "date while that month still holds points, else this year; the previous year is the one\n"
    "before it.\n";

// Takes no flags of its own and at most one positional argument, the folder.
const ArgSpec kSpec{"chart", kUsage, {"--user", "--metric", "--year", "--png", "--svg"}, {}, 1};

int this_year() {
  return values::today().date.year;
}

// History files are in date order within a century only, and an imported one in any order:
// the newest entry is found by its date, not by its place.
int current_year(const std::string& dir, int user, const data::MasterRecord& record) {
  // A history file that cannot be opened is no error here: the block is skipped and the clock
  // gives the year.
  const std::string path = data::path_in(dir, data::history_file_name(user));
  if (auto history =
          data::RecordFile::try_open(path, data::HistoryRecord::kSize, data::Access::read_only)) {
    std::optional<values::Date> newest;
    // Entries are read from record 1 on; record 0 is left out.
    for (long r = 1; r < history->count(); ++r) {
      const auto date = values::parse_yymmdd(data::read_history(*history, r).date.view());
      // Dates that do not parse are passed over, so one bad record does not hide the newest good
      // one.
      if (date && (!newest || values::compare(*date, *newest) > 0)) newest = date;
    }
    // A newest entry of March 2023 looks at points[2]: if that is not zero the columns belong to
    // 2023, if it is zero the clock decides.
    if (newest && record.points[newest->month - 1].value() != 0) return newest->year;
  }
  return this_year();
}

// The minutes of the month over every code, golf's holes left out.
double minutes_of_month(const data::MasterRecord& record, int month) {
  // `month` counts from 0, as master_chart passes it, while the thresholds below are asked for
  // with months from 1.
  double minutes = 0;
  for (int code = scoring::kFirstCode; code <= scoring::kLastCode; ++code) {
    if (!scoring::counts_holes(code)) minutes += record.totals(code).minutes[month];
  }
  return minutes;
}

}  // namespace

// Builds the chart without touching files or the clock, so the caller has to supply the year that
// the current columns stand for. The previous year's series, when asked for, goes in first and is
// labelled year - 1.
Chart master_chart(const data::MasterRecord& record, std::string name, int user, int year,
                   render::Metric metric, bool previous, bool current) {
  Chart chart;
  chart.name = std::move(name);
  chart.user = user;
  chart.metric = metric;
  const bool points = metric == render::Metric::points;
  if (previous) {
    ChartSeries s;
    s.year = year - 1;
    s.previous = true;
    // These columns are points whatever `metric` says; run_chart refuses the previous year for
    // calories and minutes before it gets here.
    for (int m = 0; m < 12; ++m) {
      s.values[m] = record.prev_points[m].value();
      s.levels[m] = record.prev_fitness_level[m];
    }
    chart.series.push_back(s);
  }
  if (current) {
    ChartSeries s;
    s.year = year;
    for (int m = 0; m < 12; ++m) {
      // Only points carry a fitness level for the month; the other two metrics fill in the values
      // alone.
      switch (metric) {
        case render::Metric::points:
          s.values[m] = record.points[m].value();
          s.levels[m] = record.fitness_level[m];
          break;
        case render::Metric::calories:
          s.values[m] = record.calories[m].value();
          break;
        case render::Metric::minutes:
          s.values[m] = minutes_of_month(record, m);
          break;
      }
    }
    chart.series.push_back(s);
  }
  // Taken over every series, so that both years share one axis and their bars can be compared. It
  // stays 0 when no month holds anything.
  double largest = 0;
  for (const ChartSeries& s : chart.series) {
    for (double v : s.values) largest = std::max(largest, v);
  }
  chart.top = render::axis_top(largest);
  if (points) {
    // The thresholds differ by sex as well as by month, and they apply to points only.
    const bool woman = scoring::is_woman(record.sex.view());
    chart.has_thresholds = true;
    // Level 1 has no row, being what is left below level 2. Level 2 in January lands in [0][0] and
    // level 6 in December in [4][11].
    for (int level = 2; level <= 6; ++level) {
      for (int m = 1; m <= 12; ++m) {
        chart.thresholds[level - 2][m - 1] = scoring::level_threshold(level, m, woman);
      }
    }
  }
  return chart;
}

// Checks the whole command line before looking at the folder or any file, so a mistake in the
// options gives kExitUsage and trouble with the data gives kExitData. The chart is built once and
// then goes either to io.out as text or to one image file.
int run_chart(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  // Comes before the user ID is asked for, so that --help works without --user.
  if (parsed->help) return kExitOk;
  const std::optional<int> id = required_user(*parsed, kSpec, io);
  if (!id) return kExitUsage;
  const int user = *id;
  const std::string metric_text = parsed->option("--metric").value_or("points");
  render::Metric metric = render::Metric::points;
  if (metric_text == "calories") {
    metric = render::Metric::calories;
  } else if (metric_text == "minutes") {
    metric = render::Metric::minutes;
  } else if (metric_text != "points") {
    return usage_error(kSpec, io, "--metric takes points, calories or minutes");
  }
  const bool points = metric == render::Metric::points;
  // The default follows the metric: with "both" for all of them, a plain --metric calories would
  // be refused by the check below.
  const std::string years = parsed->option("--year").value_or(points ? "both" : "current");
  if (years != "current" && years != "previous" && years != "both") {
    return usage_error(kSpec, io, "--year takes current, previous or both");
  }
  if (!points && years != "current") {
    return usage_error(kSpec, io,
                       "the master record keeps " + metric_text + " of the current year only");
  }
  const auto png = parsed->option("--png");
  const auto svg = parsed->option("--svg");
  if (png && svg) return usage_error(kSpec, io, "--png and --svg exclude each other");
  const std::string dir = folder_argument(*parsed, 0);
  if (!require_folder("chart", dir, io)) return kExitData;

  const std::string master_path = data::path_in(dir, data::kMasterFile);
  int open_error = 0;
  auto master = data::RecordFile::try_open(master_path, data::MasterRecord::kSize,
                                           data::Access::read_only, &open_error);
  if (!master) {
    io.err << "kelvtool chart: cannot open " << master_path << ": "
           << values::error_text(open_error) << '\n';
    return kExitData;
  }
  const long users = master->count();
  // The user ID is also the record number, so the record count is the highest user there is: with
  // 40 records, user 41 stops here. The lower bound of 1 was settled by required_user.
  if (user > users) {
    io.err << "kelvtool chart: " << master_path << " has no user " << user << " (it holds " << users
           << ")\n";
    return kExitData;
  }
  const data::MasterRecord record = data::read_master(*master, user);
  // A deleted user's record still has its place in the file and can be read, so it has to be
  // refused by its form.
  if (data::is_deleted_form(record)) {
    io.err << "kelvtool chart: user " << user << " in " << master_path << " was deleted\n";
    return kExitData;
  }

  // The two comparisons turn the --year word into switches for previous and current: "previous"
  // gives true and false, "current" false and true, "both" true twice.
  const Chart chart = master_chart(record, formats::stored_text(record.name.view()), user,
                                   current_year(dir, user, record), metric, years != "current",
                                   years != "previous");
  if (!png && !svg) {
    io.out << render::chart_text(chart);
    return kExitOk;
  }
  // One of the two is set at this point and not both, so testing `png` settles the path, and below
  // it the format as well.
  const std::string& path = png ? *png : *svg;
  std::string error;
  if (!render::write_chart_image(chart, png.has_value(), path, error)) {
    io.err << "kelvtool chart: " << error << '\n';
    return kExitData;
  }
  notes(io) << "kelvtool chart: wrote " << (png ? "a PNG image" : "an SVG drawing") << " of user "
            << user << " to " << path << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
