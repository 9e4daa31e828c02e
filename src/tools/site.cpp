// kelvtool site: the board and a page per member as static HTML and one stylesheet. The folder
// is read whole under the shared lock and released before anything is written; the pages are
// built in OUTDIR.partial and put in OUTDIR's place by one rename.
#include <stdio.h>  // renameat2
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>
#include <thread>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "award/award_sports.h"
#include "data/history_file.h"
#include "formats/html.h"
#include "render/chart.h"
#include "scoring/fitness_level.h"
#include "scoring/ranked_total.h"
#include "stats/stats.h"
#include "tools/args.h"
#include "tools/chart_data.h"
#include "tools/club_data.h"
#include "tools/kelvtool.h"
#include "tools/progress.h"
#include "tools/site_style.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::tools {

namespace {

namespace fs = std::filesystem;
using data::HistoryRecord;
using formats::append_html;
using values::Date;

constexpr std::string_view kUsage =
    "usage: kelvtool site [--data DIR] [--date YYYY-MM-DD] [--names|--ids] [--force] OUTDIR\n"
    "\n"
    "Writes the folder DIR (default: the current folder) as a static web site in OUTDIR:\n"
    "index.html, the board (this month's and this year's aerobic points per member, the\n"
    "leaders of each exercise, the members at each fitness level, the week's entries), and\n"
    "member/NNN.html for each member (the year's points per month against the fitness level\n"
    "thresholds, the month table, the last 365 days, streaks, personal records, Eddington\n"
    "numbers, award progress and the year's entries), with style.css. HTML and CSS only: the\n"
    "pages read from file:// as well as from any web server. --date sets the day the site is\n"
    "as of (default today): this month and this week are its month and week, the year its\n"
    "year; the year's points are the master records' current-year columns. --ids names the\n"
    "members by ID instead of by name (--names, the default), for a site open to anyone; no\n"
    "page holds a password, an address, a weight or an age. The site is built in\n"
    "OUTDIR.partial and renamed into place; an existing OUTDIR is replaced whole with --force\n"
    "only, and never when it holds data files or the folder DIR.\n";

// --data is read with option() and the three flags with flag(). At most one positional is taken,
// OUTDIR; run_site itself refuses its absence and --names given together with --ids.
const ArgSpec kSpec{"site", kUsage, {"--data", "--date"}, {"--names", "--ids", "--force"}, 1};

// ---- page pieces ---------------------------------------------------------------------------

void head(std::string& o, std::string_view title, std::string_view root) {
  // The policy lets in nothing but stylesheets from the site's own origin. A script, an image, a
  // style element or a style attribute added to a page would be blocked by the browser, so the
  // looks have to come from style.css by way of class names.
  o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "style-src 'self'; base-uri 'none'; form-action 'none'\">\n"
       "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
  append_html(o, title);
  o += "</title>\n<link rel=\"stylesheet\" href=\"";
  // root is the way from the page back to the site's top folder: empty for index.html, "../" for a
  // page in member/. It goes in unescaped, so it has to stay a fixed string of the caller.
  o += root;
  o += "style.css\">\n</head>\n<body>\n";
}

// Closes the body and html elements that head opened; the caller has closed its main element
// before.
void foot(std::string& o, const Date& as_of) {
  o += "<footer><p>Written by kelvtool site as of ";
  o += iso_date(as_of);
  o += ".</p></footer>\n</body>\n</html>\n";
}

// A table in a box of its own that scrolls sideways on a narrow screen.
void table_start(std::string& o, std::string_view caption,
                 std::initializer_list<std::string_view> columns) {
  // Leaves the tbody open for the caller's rows. Every use has to be closed by table_end, or by
  // the same closing tags written out where a footer comes between, as in month_table.
  o += "<div class=\"scroll\"><table>\n<caption>";
  append_html(o, caption);
  o += "</caption>\n<thead><tr>";
  for (const std::string_view c : columns) {
    o += "<th scope=\"col\">";
    append_html(o, c);
    o += "</th>";
  }
  o += "</tr></thead>\n<tbody>\n";
}

void table_end(std::string& o) {
  o += "</tbody>\n</table></div>\n";
}

// The kind only picks the class of the td, n or wrap; a plain text cell has none.
enum class Cell { text, number, wrap };

// The text is escaped here, so HTML that is ready, such as a member_link, must not come through
// this function: its tags would show as text. Such cells are written out by hand where they are
// needed.
void cell(std::string& o, std::string_view text, Cell kind = Cell::text) {
  o += kind == Cell::number ? "<td class=\"n\">" : kind == Cell::wrap ? "<td class=\"wrap\">" : "<td>";
  append_html(o, text);
  o += "</td>";
}

// Opens the row as well as its head cell; the caller adds the other cells and the closing tr.
void row_head(std::string& o, std::string_view text) {
  o += "<tr><th scope=\"row\">";
  append_html(o, text);
  o += "</th>";
}

// Names both the file that write_site creates and the target that member_link points to, so the
// two cannot drift apart.
std::string member_file(int user) {
  return data::user_id_text(user) + ".html";
}

// The label is a member's name or, with ids, the ID, and it is escaped; the file name is made from
// the user number alone.
void member_link(std::string& o, const Member& m, bool ids, std::string_view root) {
  o += "<a href=\"";
  o += root;
  o += "member/" + member_file(m.user) + "\">";
  append_html(o, member_label(m, ids));
  o += "</a>";
}

// level_name is asked only for 1 to 6. Anything else a record may hold, 0 included, reads "not
// rated".
std::string level_text(int level) {
  if (level < 1 || level > 6) return "not rated";
  return std::to_string(level) + " " + std::string(scoring::level_name(level));
}

std::string month_title(const Date& d) {
  return std::string(values::month_name(d.month).name) + " " + std::to_string(d.year);
}

// ---- what the board counts -------------------------------------------------------------------

struct Totals {
  // The month fields are those of the month of the as-of day, the year fields sums over all twelve
  // columns of the record, and best_level is the highest of the twelve monthly levels.
  double month_points = 0;
  double month_calories = 0;
  int month_level = 0;
  double year_points = 0;
  double year_calories = 0;
  int best_level = 0;
  int month_entries = 0;
  int year_entries = 0;
};

// member is an index into Site::members. entry is kept after the list of dated entries it came
// from is gone, so the members' records must stay in place until the board is written.
struct WeekEntry {
  Date date;
  std::size_t member;
  const HistoryRecord* entry;
};

// The points, calories and levels are the master record's; the entries are counted up to the
// day the site is as of.
Totals totals_of(const Member& m, std::size_t index, const Date& as_of,
                 std::vector<WeekEntry>& week) {
  Totals t;
  const auto& r = m.record;
  // Months count from 1 in a date and from 0 in the record's arrays: March is 3 and reads column
  // 2.
  const auto month = static_cast<std::size_t>(as_of.month - 1);
  t.month_points = r.points[month].value();
  t.month_calories = r.calories[month].value();
  t.month_level = r.fitness_level[month];
  for (std::size_t i = 0; i < 12; ++i) {
    t.year_points += r.points[i].value();
    t.year_calories += r.calories[i].value();
    t.best_level = std::max<int>(t.best_level, r.fitness_level[i]);
  }
  // The week is compared by day number, not by month or year, so it may reach back over a new
  // year. As of Wednesday 1 January 2025 it starts on Monday 30 December 2024.
  const long monday = stats::day_number(stats::week_start(as_of));
  for (const stats::DatedEntry& d : stats::dated_entries(m.entries, as_of)) {
    // This has to come before the test of the year. In the example of 1 January 2025, an entry of
    // 30 December 2024 belongs in the week's table but not in the year's count.
    if (d.day >= monday) week.push_back({d.date, index, d.entry});
    if (d.date.year != as_of.year) continue;
    ++t.year_entries;
    if (d.date.month == as_of.month) ++t.month_entries;
  }
  return t;
}

// Highest first, ties in user order; only values above 0, as the rankings rank.
template <class Value>
std::vector<std::size_t> ranked(std::size_t n, Value value) {
  // Gives indexes, not values, so that the caller can look up the member and the totals with them.
  // The values 0, 5, 9, 5 give 2, 1, 3: index 0 is left out and the two fives keep their order.
  // value is called again for each comparison, so it must give the same answer every time.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i) {
    if (value(i) > 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return value(a) > value(b); });
  return order;
}

struct Site {
  // A reference: the vector belongs to run_site and must outlive the Site. totals runs parallel to
  // it, so one index serves both.
  const std::vector<Member>& members;
  std::vector<Totals> totals;
  std::vector<WeekEntry> week;  // in date order
  Date as_of;
  bool ids;
};

// One function for both tables, so that they keep the same columns; year picks the figures in
// each. Points, calories and levels come from the master record, while Entries counts history
// entries, so a row may show points beside a count of 0.
void points_table(std::string& o, const Site& s, bool year) {
  const std::string caption =
      year ? "Aerobic points, " + std::to_string(s.as_of.year) : "Aerobic points, " + month_title(s.as_of);
  table_start(o, caption,
              {"Rank", "Member", "Points", "Calories", year ? "Best month's level" : "Fitness level",
               "Entries"});
  const auto order = ranked(s.members.size(), [&](std::size_t i) {
    return year ? s.totals[i].year_points : s.totals[i].month_points;
  });
  // The rank is the row's number, so equal points still get different ranks: 9, 5, 5 are ranked 1,
  // 2, 3, the tie in user order.
  long rank = 0;
  for (const std::size_t i : order) {
    const Totals& t = s.totals[i];
    // The member's cell is written by hand because the link is HTML, which cell() would escape.
    o += "<tr><td class=\"n\">" + std::to_string(++rank) + "</td><td>";
    member_link(o, s.members[i], s.ids, "");
    o += "</td>";
    cell(o, points_text(year ? t.year_points : t.month_points), Cell::number);
    cell(o, points_text(year ? t.year_calories : t.month_calories), Cell::number);
    cell(o, level_text(year ? t.best_level : t.month_level));
    cell(o, std::to_string(year ? t.year_entries : t.month_entries), Cell::number);
    o += "</tr>\n";
  }
  if (order.empty()) o += "<tr><td colspan=\"6\">No points logged.</td></tr>\n";
  table_end(o);
}

void leaders_table(std::string& o, const Site& s, bool year) {
  constexpr std::size_t kLeaders = 3;
  table_start(o, year ? "Leaders per exercise, " + std::to_string(s.as_of.year)
                      : "Leaders per exercise, " + month_title(s.as_of),
              {"Exercise", "Counted in", "First", "Second", "Third"});
  bool any = false;
  for (int code = 1; code <= data::kCodes; ++code) {
    // Used to sort and again to print, so the figure shown is the one ranked by. ranked_quantity
    // takes the month as 1 to 12, unlike the record's arrays, and the year is the sum of its
    // twelve months.
    const auto value = [&](std::size_t i) {
      const auto& r = s.members[i].record;
      if (!year) return scoring::ranked_quantity(r, code, s.as_of.month);
      double sum = 0;
      for (int m = 1; m <= 12; ++m) sum += scoring::ranked_quantity(r, code, m);
      return sum;
    };
    const auto order = ranked(s.members.size(), value);
    // An exercise in which nobody has a value above 0 gets no row. When that holds for all of
    // them, any stays false and the one row after the loop stands in for the table's body.
    if (order.empty()) continue;
    any = true;
    row_head(o, exercise_name(code));
    cell(o, ranked_unit(code));
    for (std::size_t k = 0; k < kLeaders; ++k) {
      // With fewer than three ranked members, empty cells fill the row up, so that it keeps its
      // five columns.
      if (k >= order.size()) {
        o += "<td></td>";
        continue;
      }
      o += "<td>";
      member_link(o, s.members[order[k]], s.ids, "");
      o += " " + values::format_real(value(order[k]), 0, 1) + "</td>";
    }
    o += "</tr>\n";
  }
  if (!any) o += "<tr><td colspan=\"5\">Nothing logged.</td></tr>\n";
  table_end(o);
}

void levels_table(std::string& o, const Site& s) {
  const int month = s.as_of.month;
  table_start(o, "Fitness levels, " + month_title(s.as_of) + ": the points each level needs",
              {"Level", "Men", "Women", "Members", "Who reached it"});
  // Highest level first, down to row 0, which gathers the members without a level.
  for (int level = 6; level >= 0; --level) {
    row_head(o, level == 0 ? "not rated yet" : level_text(level));
    // Thresholds are asked for from level 2 up. Level 1 has none and shows "any"; row 0 leaves
    // both cells empty.
    if (level >= 2) {
      cell(o, values::format_real(scoring::level_threshold(level, month, false), 0, 1), Cell::number);
      cell(o, values::format_real(scoring::level_threshold(level, month, true), 0, 1), Cell::number);
    } else {
      cell(o, level == 1 ? "any" : "");
      cell(o, level == 1 ? "any" : "");
    }
    std::string who;
    int count = 0;
    for (std::size_t i = 0; i < s.members.size(); ++i) {
      const int l = s.totals[i].month_level;
      // Row 0 also takes any stored level outside 1 to 6, so each member lands in exactly one row
      // and the counts add up to the number of members. A stored 9, for instance, is listed as not
      // rated yet.
      if (l == level || (level == 0 && (l < 1 || l > 6))) {
        if (count++ > 0) who += ", ";
        member_link(who, s.members[i], s.ids, "");
      }
    }
    cell(o, std::to_string(count), Cell::number);
    // who already holds finished links with their labels escaped, so it is added as it is.
    o += "<td class=\"wrap\">" + who + "</td></tr>\n";
  }
  table_end(o);
}

void week_table(std::string& o, const Site& s) {
  // The heading names the whole week to Sunday, though the rows end with the as-of day. They come
  // sorted by date from run_site; nothing is sorted here.
  const Date monday = stats::week_start(s.as_of);
  const Date sunday = values::add_days(monday, 6);
  const std::vector<WeekEntry>& week = s.week;
  table_start(o, "This week's entries, " + iso_date(monday) + " to " + iso_date(sunday),
              {"Date", "Member", "Exercise", "Time", "Amount", "Points"});
  for (const WeekEntry& w : week) {
    o += "<tr>";
    cell(o, iso_date(w.date));
    o += "<td>";
    member_link(o, s.members[w.member], s.ids, "");
    o += "</td>";
    cell(o, exercise_name(w.entry->code));
    cell(o, time_text(w.entry->code, w.entry->time.value()), Cell::number);
    cell(o, amount_text(w.entry->code, w.entry->amount.value()), Cell::number);
    cell(o, points_text(w.entry->points.value()), Cell::number);
    o += "</tr>\n";
  }
  if (week.empty()) o += "<tr><td colspan=\"6\">No entries this week.</td></tr>\n";
  table_end(o);
}

std::string board(const Site& s) {
  std::string o;
  // Room taken ahead to spare repeated growing; a longer page still grows the string.
  o.reserve(64 * 1024);
  head(o, "The board, " + month_title(s.as_of), "");
  o += "<header><h1>The board</h1><p>As of " + iso_date(s.as_of) + ": " +
       std::to_string(s.members.size()) + (s.members.size() == 1 ? " member" : " members") +
       ".</p></header>\n<main>\n<section><h2>Aerobic points</h2>\n";
  points_table(o, s, false);
  points_table(o, s, true);
  o += "</section>\n<section><h2>Leaders per exercise</h2>\n<p>Miles walked, run, ridden or "
       "paddled, yards swum, holes, arrows, rounds, targets and games where the exercise "
       "counts them, minutes for the others.</p>\n";
  leaders_table(o, s, false);
  leaders_table(o, s, true);
  o += "</section>\n<section><h2>Fitness levels</h2>\n";
  levels_table(o, s);
  o += "</section>\n<section><h2>This week</h2>\n";
  week_table(o, s);
  o += "</section>\n</main>\n";
  foot(o, s.as_of);
  return o;
}

// ---- a member's page -------------------------------------------------------------------------

std::string chart_figure(const Member& m, const Site& s) {
  // The chart draws from the master record, as the month table below it does, so the two show the
  // same points.
  const render::Chart chart = master_chart(m.record, member_label(m, s.ids), m.user, s.as_of.year,
                                           render::Metric::points, true, true);
  std::string svg = render::chart_svg(chart);
  // An XML declaration has no place inside an HTML page, so its line is dropped. If no line break
  // follows it, find gives npos, npos + 1 wraps to 0 and nothing is erased.
  if (svg.starts_with("<?xml")) svg.erase(0, svg.find('\n') + 1);
  // The SVG goes in as markup; the chart's title holds the member's label and is escaped.
  return "<figure class=\"chart\">\n<div class=\"scroll\">" + svg + "</div><figcaption>" + formats::html_text(render::chart_title(chart)) +
         ": bars of each month's points with its fitness level, dashed lines the points each "
         "level needs.</figcaption>\n</figure>\n";
}

void month_table(std::string& o, const Member& m, const Site& s) {
  const auto& r = m.record;
  const std::string year = std::to_string(s.as_of.year);
  const std::string prev = std::to_string(s.as_of.year - 1);
  table_start(o, "Months", {"Month", "Points " + year, "Calories " + year, "Level " + year,
                            "Points " + prev, "Level " + prev});
  // The Year row is summed from the same columns as the rows above it. Levels do not add up, so
  // they get no total.
  double points = 0;
  double calories = 0;
  double prev_points = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    row_head(o, values::kMonthNames[i].name);
    cell(o, points_text(r.points[i].value()), Cell::number);
    cell(o, points_text(r.calories[i].value()), Cell::number);
    cell(o, level_text(r.fitness_level[i]));
    cell(o, points_text(r.prev_points[i].value()), Cell::number);
    cell(o, level_text(r.prev_fitness_level[i]));
    o += "</tr>\n";
    points += r.points[i].value();
    calories += r.calories[i].value();
    prev_points += r.prev_points[i].value();
  }
  // table_end would close the table too early: the footer has to come after the tbody and before
  // the table's end, so the closing tags are written here.
  o += "</tbody>\n<tfoot>";
  row_head(o, "Year");
  cell(o, points_text(points), Cell::number);
  cell(o, points_text(calories), Cell::number);
  // Stands under the Level column, as the empty cell at the row's end does, so that the footer
  // keeps the six columns of the header.
  o += "<td></td>";
  cell(o, points_text(prev_points), Cell::number);
  o += "<td></td></tr></tfoot>\n</table></div>\n";
}

// Darker with more points; the stylesheet gives the shades.
int shade(double points) {
  // Each bound belongs to the darker shade: 4.9 gives 1, 5 gives 2 and 20 gives 4. The result
  // becomes the class c0 to c4 of a square, so these bounds, the stylesheet and the calendar's
  // caption have to change together.
  if (points <= 0) return 0;
  if (points < 5) return 1;
  if (points < 10) return 2;
  if (points < 20) return 3;
  return 4;
}

void calendar(std::string& o, std::span<const stats::DatedEntry> dated, const Site& s) {
  constexpr int kDays = 365;
  // The distance from one square to the next: the 11 of kCell and a gap of 2. kLeft leaves room
  // for the weekday names and kTop for the month names.
  constexpr int kPitch = 13;
  constexpr int kCell = 11;
  constexpr int kLeft = 30;
  constexpr int kTop = 16;
  // Both ends count, so the first day lies 364 days before the as-of day, not 365.
  const Date first = values::add_days(s.as_of, -(kDays - 1));
  const long first_day = stats::day_number(first);
  const long last_day = stats::day_number(s.as_of);
  std::vector<double> points(kDays, 0.0);
  for (const stats::DatedEntry& d : dated) {
    // dated reaches further back than the calendar does; without this test an older entry would
    // give a negative index.
    if (d.day >= first_day && d.day <= last_day) {
      // Several entries of one day add up to that day's shade: 4 and 7 points make 11, shade 3.
      points[static_cast<std::size_t>(d.day - first_day)] += d.entry->points.value();
    }
  }
  const long first_week = stats::week_number(first);
  // The two ends lie 364 days, exactly 52 weeks, apart, so there are 53 columns whatever the
  // weekday. The width is then 30 + 53 * 13 = 719 and the height 16 + 7 * 13 = 107.
  const long weeks = stats::week_number(s.as_of) - first_week + 1;
  const long width = kLeft + weeks * kPitch;
  const long height = kTop + 7 * kPitch;
  // Made of fixed words and ISO dates only, so it goes unescaped into both the SVG and the
  // caption.
  const std::string title = "Points per day, " + iso_date(first) + " to " + iso_date(s.as_of);
  o += "<figure class=\"calendar\">\n<div class=\"scroll today\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
       std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
       std::to_string(width) + " " + std::to_string(height) +
       "\" role=\"img\" aria-labelledby=\"calendar-title\"><title id=\"calendar-title\">" + title +
       "</title>\n";
  constexpr std::string_view kWeekdays[] = {"Mon", "", "Wed", "", "Fri", "", ""};
  for (int row = 0; row < 7; ++row) {
    if (kWeekdays[row].empty()) continue;
    // The y of SVG text is its baseline, so 9 is added to the top of the row to bring the name
    // level with the squares: Monday's is at 16 + 0 + 9 = 25.
    o += "<text class=\"label\" x=\"0\" y=\"" + std::to_string(kTop + row * kPitch + 9) + "\">" +
         std::string(kWeekdays[row]) + "</text>\n";
  }
  for (int i = 0; i < kDays; ++i) {
    const Date d = values::add_days(first, i);
    const long col = stats::week_number(d) - first_week;
    // Days since that week's Monday, 0 to 6. A Wednesday is 2, and its square has its top at 16 +
    // 2 * 13 = 42.
    const long row = stats::day_number(d) - stats::day_number(stats::week_start(d));  // Monday 0
    // A month's name stands over the column that holds its first day, so a month the calendar
    // enters midway has no name.
    if (d.day == 1) {
      o += "<text class=\"label\" x=\"" + std::to_string(kLeft + col * kPitch) + "\" y=\"10\">" +
           std::string(values::month_name(d.month).short_upper) + "</text>\n";
    }
    const double p = points[static_cast<std::size_t>(i)];
    // The title inside each square lets a browser show the date and points under the pointer
    // without any script, which the page's policy would block.
    o += "<rect class=\"c" + std::to_string(shade(p)) + "\" x=\"" +
         std::to_string(kLeft + col * kPitch) + "\" y=\"" + std::to_string(kTop + row * kPitch) +
         "\" width=\"" + std::to_string(kCell) + "\" height=\"" + std::to_string(kCell) +
         "\"><title>" + iso_date(d) + ": " + points_text(p) + " points</title></rect>\n";
  }
  o += "</svg></div>\n<figcaption>" + title +
       ", a square a day, Monday at the top; darker squares: under 5, 5 to 10, 10 to 20, 20 "
       "points or more.</figcaption>\n</figure>\n";
}

void streaks_table(std::string& o, std::span<const stats::DatedEntry> dated, const Site& s) {
  // The as-of day decides which runs are still current, so a site made for an earlier date shows
  // the runs as they stood then.
  const stats::Streaks st = stats::streaks(dated, s.as_of);
  o += "<p>Runs of days and of weeks (Monday to Sunday) with an entry; a run is current while "
       "it reaches today or yesterday (this week or last week).</p>\n";
  table_start(o, "Streaks", {"Run", "Days", "Weeks"});
  row_head(o, "Current");
  cell(o, std::to_string(st.current_days), Cell::number);
  cell(o, std::to_string(st.current_weeks), Cell::number);
  o += "</tr>\n";
  row_head(o, "Longest");
  cell(o, std::to_string(st.longest_days), Cell::number);
  cell(o, std::to_string(st.longest_weeks), Cell::number);
  o += "</tr>\n";
  table_end(o);
}

std::string with_date(const std::string& value, const Date& d) {
  return value + " (" + iso_date(d) + ")";
}

void records_tables(std::string& o, std::span<const stats::DatedEntry> dated) {
  const stats::Records r = stats::records(dated);
  table_start(o, "Personal records: the best single entry", {"Exercise", "Entries", "Longest distance",
                                                            "Longest time", "Most points"});
  for (const stats::CodeRecords& c : r.codes) {
    row_head(o, exercise_name(c.code));
    cell(o, std::to_string(c.entries), Cell::number);
    // The distance record is optional and must be tested before it is read; without one the cell
    // stays empty. The time and points records are plain values, present in each row.
    cell(o, c.longest_distance
                ? with_date(amount_text(c.code, c.longest_distance->value), c.longest_distance->date)
                : "");
    cell(o, with_date(time_text(c.code, c.longest_time.value), c.longest_time.date));
    cell(o, with_date(points_text(c.most_points.value), c.most_points.date));
    o += "</tr>\n";
  }
  if (r.codes.empty()) o += "<tr><td colspan=\"5\">No entries.</td></tr>\n";
  table_end(o);
  table_start(o, "Best week and month by points", {"Period", "Points", "From"});
  row_head(o, "Best week");
  // Both best periods are optional, too: with none, the figure stays empty and the last cell says
  // so.
  cell(o, r.best_week ? points_text(r.best_week->value) : "", Cell::number);
  cell(o, r.best_week ? "week of " + iso_date(r.best_week->date) : "none yet");
  o += "</tr>\n";
  row_head(o, "Best month");
  cell(o, r.best_month ? points_text(r.best_month->value) : "", Cell::number);
  cell(o, r.best_month ? month_title(r.best_month->date) : "none yet");
  o += "</tr>\n";
  table_end(o);
}

void eddington_table(std::string& o, std::span<const stats::DatedEntry> dated) {
  // Days of 5, 4, 3, 3 and 1 miles give 3: four days reach 3 miles, but only two reach 4.
  o += "<p>The Eddington number: the largest n with n days of at least n miles.</p>\n";
  table_start(o, "Eddington numbers", {"Exercise", "Eddington number"});
  row_head(o, "Running (walking/jogging/running)");
  cell(o, std::to_string(stats::eddington(dated, stats::kRunningCode)), Cell::number);
  o += "</tr>\n";
  row_head(o, "Cycling (bicycling- outdoors)");
  cell(o, std::to_string(stats::eddington(dated, stats::kCyclingCode)), Cell::number);
  o += "</tr>\n";
  table_end(o);
}

void award_table(std::string& o, std::span<const stats::DatedEntry> dated, const Site& s) {
  // The caption's window start and this progress are both taken from the same as-of day, so they
  // have to be changed together.
  const auto progress = stats::award_progress(dated, s.as_of);
  table_start(o,
              "Sports award: the window " + iso_date(stats::award_window_start(s.as_of)) + " to " +
                  iso_date(s.as_of),
              {"Sport", "Time credited", "Amount credited", "Met", "Still needed"});
  for (const stats::SportProgress& p : progress) {
    const award::Evaluation& e = p.evaluation;
    row_head(o, award::award_sport(p.sport).name);
    cell(o, award_time_text(p.sport, e.time_sum.value()), Cell::number);
    cell(o, award_amount_text(p.sport, e.amount_sum.value()), Cell::number);
    cell(o, e.met ? "yes" : "no");
    // The shortfall is text of varying length, hence the wrapping cell; it is shown only while the
    // award is not met.
    cell(o, e.met ? "" : e.shortfall, Cell::wrap);
    o += "</tr>\n";
  }
  if (progress.empty()) o += "<tr><td colspan=\"5\">No entries in the window.</td></tr>\n";
  table_end(o);
}

void entries_table(std::string& o, std::span<const stats::DatedEntry> dated, const Site& s) {
  // Pointers into dated, not copies: the vector behind the span must stay unchanged until the
  // table is written.
  std::vector<const stats::DatedEntry*> year;
  for (const stats::DatedEntry& d : dated) {
    if (d.date.year == s.as_of.year) year.push_back(&d);
  }
  // Newest first; of one day the one logged last first.
  std::reverse(year.begin(), year.end());
  // The sort must be stable to keep what the reversal did within a day. Logged as A on 4 May, B on
  // 3 May and C on 4 May, the entries are reversed to C, B, A and then sorted to C, A, B.
  std::stable_sort(year.begin(), year.end(),
                   [](const auto* a, const auto* b) { return a->day > b->day; });
  table_start(o, "Entries of " + std::to_string(s.as_of.year) + ", newest first",
              {"Date", "Exercise", "Time", "Amount", "Points", "Calories"});
  for (const stats::DatedEntry* d : year) {
    const HistoryRecord& e = *d->entry;
    // The append functions write straight into the page instead of making a string for each cell.
    // Of these values the exercise name is the one passed through the escaping; the others are
    // dates and figures.
    o += "<tr><td>";
    append_iso_date(o, d->date);
    o += "</td><td>";
    append_html(o, exercise_name(e.code));
    o += "</td><td class=\"n\">";
    append_time(o, e.code, e.time.value());
    o += "</td><td class=\"n\">";
    append_amount(o, e.code, e.amount.value());
    o += "</td><td class=\"n\">";
    append_real(o, e.points.value(), 1);
    o += "</td><td class=\"n\">";
    append_real(o, e.calories.value(), 1);
    o += "</td></tr>\n";
  }
  if (year.empty()) o += "<tr><td colspan=\"6\">No entries this year.</td></tr>\n";
  table_end(o);
}

// t has to be the totals of this same member; write_site passes both by one index. The function
// only reads its arguments, which lets several threads build pages from one Site.
std::string member_page(const Member& m, const Totals& t, const Site& s) {
  std::string o;
  o.reserve(256 * 1024);
  const std::string label = member_label(m, s.ids);
  // Member pages lie one folder down, so the stylesheet and the board are reached through "../".
  head(o, label, "../");
  o += "<header><nav><a href=\"../index.html\">The board</a></nav>\n<h1>";
  append_html(o, label);
  o += "</h1>\n<p>" + month_title(s.as_of) + ": " + points_text(t.month_points) +
       " points, fitness level " + level_text(t.month_level) + ". As of " + iso_date(s.as_of) +
       ".</p></header>\n<main>\n<section><h2>Points per month</h2>\n";
  o += chart_figure(m, s);
  month_table(o, m, s);
  // Worked out once for the page and lent as a span to the sections below, so it must live until
  // the last of them is written. Entries are taken up to the as-of day, as in totals_of.
  const std::vector<stats::DatedEntry> dated = stats::dated_entries(m.entries, s.as_of);
  o += "</section>\n<section><h2>The last 365 days</h2>\n";
  calendar(o, dated, s);
  o += "</section>\n<section><h2>Streaks and records</h2>\n";
  streaks_table(o, dated, s);
  records_tables(o, dated);
  eddington_table(o, dated);
  o += "</section>\n<section><h2>Sports award</h2>\n";
  award_table(o, dated, s);
  o += "</section>\n<section><h2>Entries</h2>\n";
  entries_table(o, dated, s);
  o += "</section>\n</main>\n";
  foot(o, s.as_of);
  return o;
}

// ---- files -----------------------------------------------------------------------------------

bool write_file(const fs::path& path, std::string_view text, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closed before the test, because text still in the buffer is written only now, and a full disk
  // may show itself only here. The same test catches a file that could not be opened, since the
  // stream stays failed.
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// Names of the program's data files: a folder that holds one is a data folder.
bool holds_data(const fs::path& dir) {
  // Looks only at the names directly in dir, not in its subfolders and not at contents. hist01.dat
  // counts as data; history.txt does not, for want of the .dat ending.
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(dir, ec)) {
    const std::string name = f.path().filename().string();
    if (name == data::kMasterFile || name == data::kPasswordFile || name == data::kSummaryFile ||
        name == "kelv.lck" ||
        ((name.starts_with("hist") || name.starts_with("temp")) && name.ends_with(".dat"))) {
      return true;
    }
  }
  return false;
}

// Whether `inner` is `outer` or lies inside it.
bool inside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  // weakly_canonical resolves links and dots in the part of the path that exists and accepts the
  // rest, so an OUTDIR not made yet can be compared as well.
  const fs::path a = fs::weakly_canonical(inner, ec);
  const fs::path b = fs::weakly_canonical(outer, ec);
  auto i = a.begin();
  for (auto j = b.begin(); j != b.end(); ++j, ++i) {
    if (j->empty()) continue;  // a trailing separator
    // Compared name by name, not as text: /srv/club2 begins with the letters of /srv/club but does
    // not lie inside it.
    if (i == a.end() || *i != *j) return false;
  }
  return true;
}

// The member pages on a few threads: each builds and writes one page at a time.
bool write_site(const fs::path& partial, const Site& s, std::string& error, Progress& progress) {
  std::error_code ec;
  // Expects that run_site has cleared away an older partial folder: create_directory reports no
  // error for one that is there, and old pages would stay among the new ones.
  fs::create_directory(partial, ec);
  if (!ec) fs::create_directory(partial / "member", ec);
  if (ec) {
    error = "cannot create " + partial.string() + ": " + ec.message();
    return false;
  }
  if (!write_file(partial / "style.css", kSiteStyle, error)) return false;
  if (!write_file(partial / "index.html", board(s), error)) return false;
  // Hands each member's index to exactly one thread, so no two write the same page and a slow page
  // does not hold up the others.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex failure;
  std::mutex shown;
  std::size_t written = 0;
  const auto work = [&] {
    // After a failure no thread takes a new member, but pages already begun are finished.
    for (std::size_t i = next++; i < s.members.size() && !failed; i = next++) {
      const Member& m = s.members[i];
      std::string why;
      // An exception that left a thread's function would end the whole program, so it is turned
      // into a message here.
      try {
        if (write_file(partial / "member" / member_file(m.user), member_page(m, s.totals[i], s), why)) {
          // Guards both written, a plain number, and progress, which has no lock of its own. It is
          // taken after the page is written, so the threads wait for each other only over the
          // progress line.
          const std::lock_guard<std::mutex> hold(shown);
          progress.items(++written, s.members.size(), "user " + std::to_string(m.user));
          continue;
        }
      } catch (const std::exception& e) {
        why = "page of user " + std::to_string(m.user) + ": " + e.what();
      }
      const std::lock_guard<std::mutex> hold(failure);
      // exchange gives the value from before, so only the first failure sets error; later ones do
      // not overwrite its message.
      if (!failed.exchange(true)) error = why;
    }
  };
  // hardware_concurrency may give 0 when the number is not known; the clamp makes that 1, and 16
  // becomes 4.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::thread> pool;
  // Counts from 1 because the calling thread does its share through work() below: 4 threads are 3
  // started here and this one.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The threads use this function's locals by reference, so all must have ended before it returns.
  // After the joins, failed and error can be read without a lock.
  for (std::thread& t : pool) t.join();
  return !failed;
}

}  // namespace

// Arguments and folders are checked first, then the members are read, the site is built in the
// partial folder and the rename comes last. A refusal at any point leaves an existing OUTDIR as it
// was.
int run_site(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  if (parsed->positional.empty()) return usage_error(kSpec, io, "say the folder to write, OUTDIR");
  if (parsed->flag("--names") && parsed->flag("--ids")) {
    return usage_error(kSpec, io, "--names and --ids exclude each other");
  }
  const auto as_of = date_option(*parsed, kSpec, io);
  if (!as_of) return kExitUsage;
  const std::string dir = parsed->option("--data").value_or(".");
  if (!require_folder("site", dir, io)) return kExitData;
  std::string out_text = parsed->positional[0];
  while (out_text.size() > 1 && out_text.back() == '/') out_text.pop_back();
  const fs::path out(out_text);
  // In the same parent folder as OUTDIR, because a rename cannot move a folder to another file
  // system.
  const fs::path partial(out_text + ".partial");
  const bool force = parsed->flag("--force");

  // Gives back the exit code, so that a caller can report and leave in one statement.
  const auto refuse = [&](const std::string& message) {
    io.err << "kelvtool site: " << message << '\n';
    return kExitData;
  };
  std::error_code ec;
  // symlink_status looks at a link itself. A link that leads nowhere therefore counts as being
  // there, and a link to a folder is not taken for a folder and is refused below.
  const bool out_exists = fs::exists(fs::symlink_status(out, ec));
  if (out_exists) {
    if (!fs::is_directory(fs::symlink_status(out, ec))) {
      return refuse(out.string() + " is there and is not a folder");
    }
    if (!force) return refuse(out.string() + " is there already; --force replaces it");
    // Holds with --force as well, since the folder replaced is deleted at the end.
    if (holds_data(out)) return refuse(out.string() + " holds data files; it is never replaced");
  }
  // Also true when the two are the same folder. With --data www/data and OUTDIR www, replacing www
  // would delete the data the site is made from.
  if (inside(dir, out)) return refuse("the data folder " + dir + " lies in " + out.string());
  if (fs::exists(fs::symlink_status(partial, ec))) {
    // A leftover is deleted only with --force, and only when it is a real folder, not a link,
    // without data files in it.
    if (!force || !fs::is_directory(fs::symlink_status(partial, ec)) || holds_data(partial)) {
      return refuse(partial.string() + " is in the way (left by a run that stopped?); remove it");
    }
    fs::remove_all(partial, ec);
  }

  std::string error;
  const auto members = read_members(dir, std::nullopt, error);  // the lock is released here
  if (!members) return refuse(error);
  // Starts with empty totals and an empty week, which the loop below fills. members owns the
  // records and stays in scope to the end, as the reference in Site needs.
  Site site{*members, {}, {}, *as_of, parsed->flag("--ids")};
  site.totals.reserve(members->size());
  for (std::size_t i = 0; i < members->size(); ++i) {
    // Pushed in the order of members, so that one index fits both lists; the same call adds the
    // member's entries of this week to site.week.
    site.totals.push_back(totals_of((*members)[i], i, *as_of, site.week));
  }
  // The week was gathered member by member. A stable sort by date alone puts the days in order and
  // keeps the members' order within a day.
  std::stable_sort(site.week.begin(), site.week.end(),
                   [](const WeekEntry& a, const WeekEntry& b) { return values::compare(a.date, b.date) < 0; });

  Progress progress(io, "kelvtool site");
  const bool written = write_site(partial, site, error, progress);
  // Takes the progress line away before a message is written, whether the site was written or not.
  progress.done();
  if (!written) {
    // Without this, the half-made folder would be in the way of the next run, which refuses to
    // start over one unless --force is given.
    fs::remove_all(partial, ec);
    return refuse(error);
  }
  // The exchange swaps the two folders in one step, so OUTDIR is there at every moment, first old,
  // then new. Where there was none, RENAME_NOREPLACE makes the rename fail if something has taken
  // the name since the check above.
  const int flags = out_exists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, out.c_str(), static_cast<unsigned>(flags)) != 0) {
    // Kept before remove_all, whose own system calls may change errno.
    const std::string why = std::strerror(errno);
    fs::remove_all(partial, ec);
    return refuse("cannot put " + partial.string() + " in place of " + out.string() + ": " + why);
  }
  // Its result does not change the exit code: the new site is already in place.
  if (out_exists) fs::remove_all(partial, ec);  // the old site, after the exchange
  notes(io) << "kelvtool site: wrote " << members->size()
            << (members->size() == 1 ? " member's page" : " members' pages") << " and the board to "
            << out.string() << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
