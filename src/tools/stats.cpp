// kelvtool stats: a member's streaks, personal records, Eddington numbers and award progress
// for the terminal; the site's member page shows the same.
#include "stats/stats.h"

#include <ostream>

#include "award/award_sports.h"
#include "tools/args.h"
#include "tools/club_data.h"
#include "tools/kelvtool.h"
#include "values/number_format.h"

namespace kelv::tools {

namespace {

// Prints one member's figures as plain text in fixed columns, all worked out from the same entries
// and the same closing day. run_stats settles the arguments first, then reads the member, and only
// then writes to io.out, so a run that stops early leaves no half report there. The sums come from
// the stats functions; the code here only chooses what to show and lines it up. This text reaches
// the argument helpers through kSpec.
constexpr std::string_view kUsage =
    "usage: kelvtool stats --user N [--date YYYY-MM-DD] [DIR]\n"
    "\n"
    "Writes what user N's entries in DIR (default: the current folder) add up to as of the day\n"
    "--date (default today; later entries are left out): the current and longest runs of days\n"
    "and of weeks (Monday to Sunday) with an entry, a run still current when it reaches the day\n"
    "or the one before; per exercise the longest distance, the longest time and the most points\n"
    "of one entry, and the best week and month by points; the Eddington number of running and\n"
    "of cycling (the largest n with n days of at least n miles); and the award progress of the\n"
    "sports that count an exercise logged in the award window (122 days) that ends on the day.\n";

// The options that take a value come first, then the bare flags, of which this command has none.
// The final 1 matches the single optional DIR.
const ArgSpec kSpec{"stats", kUsage, {"--user", "--date"}, {}, 1};

std::string on(const values::Date& date) {
  return iso_date(date);
}

// Pads on the right and never cuts: with width 16, a text of 10 characters gains 6 spaces, while
// one of 16 or more comes back unchanged and touches the next column. The test also keeps the
// unsigned subtraction from wrapping round. Width is counted in bytes.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

int run_stats(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  // Help ends the run before --user is asked for, so it works without a member number.
  if (parsed->help) return kExitOk;
  const std::optional<int> id = required_user(*parsed, kSpec, io);
  if (!id) return kExitUsage;
  const int user = *id;
  const auto as_of = date_option(*parsed, kSpec, io);
  if (!as_of) return kExitUsage;
  const std::string dir = folder_argument(*parsed, 0);
  const auto members = read_members("stats", dir, user, io);
  if (!members) return kExitData;
  // Relies on a successful read giving at least one member. Both m and entries refer into members,
  // which has to outlive them.
  const Member& m = members->front();
  const auto& entries = m.entries;
  std::ostream& o = io.out;
  o << member_label(m, false) << " (ID " << user << "), as of " << on(*as_of) << "\n\n";

  // The widths 10 and 7 belong to the heading: a 13-character label plus 10 ends under "days" at
  // column 23, and 7 more ends under "weeks" at column 30.
  const stats::Streaks s = stats::streaks(entries, *as_of);
  o << "Streaks            days  weeks\n"
    << "  current    " << values::format_int(s.current_days, 10)
    << values::format_int(s.current_weeks, 7) << "\n"
    << "  longest    " << values::format_int(s.longest_days, 10)
    << values::format_int(s.longest_weeks, 7) << "\n\n";

  const stats::Records r = stats::records(entries, *as_of);
  o << "Personal records\n";
  if (r.codes.empty()) o << "  no entries\n";
  for (const stats::CodeRecords& c : r.codes) {
    o << "  " << exercise_name(c.code) << " (" << c.entries
      << (c.entries == 1 ? " entry)\n" : " entries)\n");
    // Distance is the one record here that may be absent, and its line is then left out; time and
    // points are printed for every code listed.
    if (c.longest_distance) {
      o << "    longest distance  " << padded(amount_text(c.code, c.longest_distance->value), 16)
        << on(c.longest_distance->date) << '\n';
    }
    o << "    longest time      " << padded(time_text(c.code, c.longest_time.value), 16)
      << on(c.longest_time.date) << '\n'
      << "    most points       " << padded(points_text(c.most_points.value), 16)
      << on(c.most_points.date) << '\n';
  }
  // The unit is added before padding, so " points" uses 7 of the 16 places and a number of 8
  // characters leaves one space before the date.
  if (r.best_week) {
    o << "  best week         " << padded(points_text(r.best_week->value) + " points", 16)
      << "week of " << on(r.best_week->date) << '\n';
  }
  // Only the month and year of the stored date are shown, since the value covers the whole month.
  if (r.best_month) {
    o << "  best month        " << padded(points_text(r.best_month->value) + " points", 16)
      << values::month_name(r.best_month->date.month).name << ' ' << r.best_month->date.year
      << '\n';
  }

  // By the rule in the usage text, days of 5, 4, 4, 3 and 1 miles give 3: four days reach 3 miles,
  // but only three reach 4.
  o << "\nEddington number (miles)\n"
    << "  running  " << stats::eddington(entries, stats::kRunningCode, *as_of) << '\n'
    << "  cycling  " << stats::eddington(entries, stats::kCyclingCode, *as_of) << '\n';

  o << "\nAward progress, " << on(stats::award_window_start(*as_of)) << " to " << on(*as_of)
    << '\n';
  // An empty result prints a sentence in place of the column heading, so the heading never stands
  // over an empty table.
  const auto progress = stats::award_progress(entries, *as_of);
  if (progress.empty()) o << "  no entries in the window\n";
  if (!progress.empty()) o << "  sport             time credited   amount credited\n";
  for (const stats::SportProgress& p : progress) {
    const award::Evaluation& e = p.evaluation;
    o << "  " << padded(std::string(award::award_sport(p.sport).name), 18)
      << padded(award_time_text(p.sport, e.time_sum.value()), 16)
      << padded(award_amount_text(p.sport, e.amount_sum.value()), 16)
      << (e.met ? "met" : "not met") << '\n';
    // The shortfall goes on a line of its own, outside the columns, because its text is not padded
    // to a width.
    if (!e.met) o << "    " << e.shortfall << '\n';
  }
  return kExitOk;
}

}  // namespace kelv::tools
