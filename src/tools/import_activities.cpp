// kelvtool import activities: workouts recorded by watches, bike computers and phones (GPX, TCX
// and FIT files, gzipped or not, in folders, zip archives and Strava or Garmin Connect exports)
// logged as entries of one user.
//
// Each activity becomes the CSV row "user,date,code,time,amount," and goes through the same
// checks, scoring and storing as `kelvtool import` (entry_rows.h), all in one change.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "formats/activity.h"
#include "formats/activity_files.h"
#include "formats/sports.h"
#include "scoring/catalogue.h"
#include "tools/args.h"
#include "tools/entry_rows.h"
#include "tools/import_lock.h"
#include "tools/kelvtool.h"
#include "tools/progress.h"
#include "values/date.h"
#include "values/fatal.h"
#include "values/number_format.h"

namespace kelv::tools {

namespace {

using formats::Activity;
using formats::ActivityFile;

constexpr std::string_view kUsage =
    "usage: kelvtool import activities --user N [--code C] [--map SPORT=CODE]... [--skip-bad]\n"
    "                                  [--dry-run] [-q] [--data DIR] PATH...\n"
    "\n"
    "Logs the workouts of GPX, TCX and FIT files (each may be gzipped: .gpx.gz, .tcx.gz,\n"
    ".fit.gz) as entries of user N in the data files in DIR (default: the current folder). A\n"
    "PATH that is a folder stands for every such file under it, in name order; a .zip archive\n"
    "for the files in it (zips inside it too), named ARCHIVE.zip/inner/path.fit. A Strava\n"
    "export (its zip or its folder) is read with its activities.csv, whose Activity Type names\n"
    "the sport where the file does not and whose Activity Name goes in the line.\n"
    "\n"
    "Each activity is logged as `kelvtool import` logs the CSV row N,DATE,CODE,TIME,AMOUNT,\n"
    "  DATE    the local date of its start: where it happened when the file says (a FIT\n"
    "          local_timestamp, a time with an offset), else the machine's time zone (TZ)\n"
    "  TIME    minutes of moving time, to 2 decimals (FIT: the session's timer time; TCX: the\n"
    "          laps' times; GPX: each track segment's last minus first point time)\n"
    "  AMOUNT  the distance, in miles to 2 decimals, in whole yards for swimming; the average\n"
    "          speed as MPH for indoor cycling (code 9); blank for a code whose count (games,\n"
    "          sets, arrows) does not change the points; none for a code of minutes only\n"
    "  CODE    from the sport the file names (running, walking, hiking 1; cycling outdoors 2;\n"
    "          swimming 3; indoor cycling 9; rowing 14; downhill skiing 19; soccer 5, tennis\n"
    "          15, ...), from --map for its sport, or C with --code for every other activity\n"
    "\n"
    "One line per activity on standard output: the file, the start, the sport, and what it\n"
    "became or why it was skipped (a sport without a code, with the --map that logs it; 0\n"
    "minutes; no timed track; an empty file or one without an activity; the same workout as\n"
    "another file's, started within a minute with the same code: the FIT one is kept; one\n"
    "already logged: an entry of the same date, code, time and amount, so running the command\n"
    "again adds nothing). A damaged file (one that cannot be read or decoded, or an activity\n"
    "that cannot be logged, such as a year outside 1978 to 2077) is named with the reason on\n"
    "standard error; then nothing is written, unless --skip-bad. The whole command is one\n"
    "change. The closing line counts logged, skipped and damaged. Exit status: 0, or 1 when a\n"
    "file was damaged (with --skip-bad the others were logged).\n"
    "\n"
    "--code C         log every activity as code C (one that takes minutes and a distance, a\n"
    "                 speed, a count that does not change the points, or minutes only)\n"
    "--map SPORT=CODE log SPORT, as the line prints it (training/yoga) or its last part (yoga),\n"
    "                 as CODE; may be given more than once; before --code and the table\n"
    "--skip-bad       log every good activity, list each damaged file on standard error\n"
    "--dry-run        print the same lines, write nothing\n"
    "-q               no closing line on standard error\n";

const ArgSpec kSpec{"import activities",
                    kUsage,
                    {"--user", "--code", "--map", "--data"},
                    {"--dry-run", "--skip-bad"},
                    static_cast<std::size_t>(-1)};

// What an error line says before its reason.
std::string error_prefix() {
  return "kelvtool import activities: ";
}

// The wall clock of the start where the activity is dated: the file's own zone, else the
// machine's; the zone as +HHMM, or empty when only the local time is known.
struct Start {
  struct tm clock {};
  std::string zone;
};

std::optional<Start> local_start(const Activity& a) {
  Start s;
  const auto at = [](double seconds) { return static_cast<time_t>(std::floor(seconds)); };
  if (a.local_start && std::isfinite(*a.local_start)) {
    const time_t t = at(*a.local_start);
    if (!gmtime_r(&t, &s.clock)) return std::nullopt;
    return s;
  }
  if (!a.start || !std::isfinite(*a.start)) return std::nullopt;
  if (a.utc_offset) {
    const time_t t = at(*a.start + static_cast<double>(*a.utc_offset));
    if (!gmtime_r(&t, &s.clock)) return std::nullopt;
    const long minutes = std::labs(*a.utc_offset) / 60;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02ld%02ld", *a.utc_offset < 0 ? '-' : '+',
                  minutes / 60 % 100, minutes % 60);
    s.zone = zone;
    return s;
  }
  const time_t t = at(*a.start);
  if (!localtime_r(&t, &s.clock)) return std::nullopt;
  char zone[16];
  std::strftime(zone, sizeof zone, "%z", &s.clock);
  s.zone = zone;
  return s;
}

std::string start_text(const Activity& a) {
  const std::optional<Start> s = local_start(a);
  if (!s) return "(no start time)";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &s->clock);
  return std::string(text) + " " + (s->zone.empty() ? "(local time)" : s->zone);
}

// The sport as the lines print it and --map names it: "cycling/indoor_cycling", "Run".
std::string sport_text(const std::string& sport, const std::string& sub_sport) {
  std::string s = sport.empty() ? "(no sport)" : sport;
  if (!sub_sport.empty() && sub_sport != "generic") s += "/" + sub_sport;
  return s;
}

// The measurement after the time a code asks and activity files can give.
enum class Amount { none, distance, speed, blank };

// Whether the count a code asks (games, sets, arrows, ...) enters its points: a code scored by
// the minutes alone, or not scored, takes it blank.
bool count_changes_points(const scoring::CatalogueEntry& c) {
  return c.points_rule != scoring::PointsRule::rate && c.points_rule != scoring::PointsRule::none;
}

std::optional<Amount> amount_of(const scoring::CatalogueEntry& c) {
  if (!c.asks_time) return std::nullopt;
  switch (c.amount_field) {
    case scoring::Field::none:
      return Amount::none;
    case scoring::Field::distance:
      return Amount::distance;
    case scoring::Field::mph:
      // The treadmill asks its elevation too, which the files do not give.
      return c.points_rule == scoring::PointsRule::treadmill ? std::nullopt
                                                             : std::optional(Amount::speed);
    default:
      return count_changes_points(c) ? std::nullopt : std::optional(Amount::blank);
  }
}

// Why a code cannot be given to activities, or nothing when it can; `how` is "--code 13".
std::optional<std::string> code_refusal(int code, const std::string& how) {
  if (code < scoring::kFirstCode || code > scoring::kLastCode)
    return how + ": codes are " + scoring::code_range_text();
  const scoring::CatalogueEntry& c = scoring::catalogue(code);
  if (amount_of(c)) return std::nullopt;
  const std::string head = how + " (" + std::string(c.name) + ")";
  if (!c.asks_time) return head + " is logged by holes, which activity files do not give";
  if (c.points_rule == scoring::PointsRule::treadmill) {
    return head + " asks MPH and ELEV FACTOR, which activity files do not give";
  }
  return head + " asks " + std::string(scoring::field_spec(c.amount_field).name) +
         ", which activity files do not give";
}

// --map SPORT=CODE, by the sport's key.
using SportMap = std::map<std::string, int>;

// The entry as the history compares it for "already logged": date, code, time and amount as
// stored.
std::string logged_key(const data::HistoryRecord& e) {
  std::uint8_t bytes[data::HistoryRecord::kSize];
  data::encode(e, bytes);
  std::string key(data::stored_history_date(bytes));
  key += '|';
  key.append(reinterpret_cast<const char*>(bytes) + data::kHistoryCodeAt,
             2 + 2 * values::Real6::kBytes);  // code, time, amount
  return key;
}

// Every entry in the user's history, by logged_key.
std::set<std::string> logged_entries(const std::string& dir, int user) {
  std::set<std::string> keys;
  auto history = data::RecordFile::try_open(data::path_in(dir, data::history_file_name(user)),
                                            data::HistoryRecord::kSize, data::Access::read_only);
  if (!history) return keys;
  const long n = history->count();
  // Entries are taken from record 1 on; record 0 is not read as one.
  for (long k = 1; k < n; ++k) keys.insert(logged_key(data::read_history(*history, k)));
  return keys;
}

std::string entry_text(const data::HistoryRecord& e) {
  const scoring::CatalogueEntry& c = scoring::catalogue(e.code);
  std::string text = values::iso_from_yymmdd(e.date.view());
  text += " code " + std::to_string(e.code) + " (" + std::string(c.name) + "), " +
          values::format_real(e.time.value(), 0, 2) + " minutes";
  if (c.amount_field == scoring::Field::distance) {
    text += scoring::distance_in_yards(e.code)
                ? ", " + values::format_real(e.amount.value(), 0, 0) + " yards"
                : ", " + values::format_real(e.amount.value(), 0, 2) + " miles";
  } else if (c.amount_field == scoring::Field::mph) {
    text += ", " + values::format_real(e.amount.value(), 0, 2) + " MPH";
  }
  text += ", " + values::format_real(e.points.value(), 0, 1) + " points, " +
          values::format_real(e.calories.value(), 0, 1) + " calories";
  return text;
}

// One activity with what it became, in the order of the files.
struct Found {
  const ActivityFile* file;
  Activity activity;
  std::string sport;  // as the line prints it
  std::optional<int> code;
  std::string skip;  // why it is skipped, when it is
  double twin_time = 0;
};

// The sport of an activity: the file's, or the export's Activity Type where the file names
// none or only a number; Strava's own numbers by their names.
void name_sport(const ActivityFile& f, Activity& a) {
  const std::string key = formats::sport_key(a.sport);
  const bool unnamed =
      key.empty() || key == "generic" || key == "other" || formats::is_type_number(a.sport);
  if (unnamed && f.strava && !f.strava->type.empty()) {
    a.sport = f.strava->type;
    a.sub_sport.clear();
  } else if (formats::is_type_number(a.sport)) {
    if (const auto name = formats::strava_type_name(a.sport)) a.sport = std::string(*name);
  }
}

// The code of an activity, or why it has none; "--map SPORT=CODE" says how to log it.
std::optional<int> code_for(const Activity& a, const std::string& sport, const SportMap& map,
                            std::optional<int> code, std::string& skip) {
  if (const auto it = map.find(formats::sport_key(sport)); it != map.end()) return it->second;
  const std::size_t slash = sport.rfind('/');
  if (slash != sport.npos) {
    const auto it = map.find(formats::sport_key(sport.substr(slash + 1)));
    if (it != map.end()) return it->second;
  }
  if (code) return code;
  const std::string how = " (--map " + sport + "=CODE logs it)";
  if (a.sport.empty()) {
    skip = "the file names no sport (--code C logs it)";
    return std::nullopt;
  }
  if (formats::is_type_number(a.sport)) {
    skip = "GPX type " + a.sport + " names no sport" + how;
    return std::nullopt;
  }
  const formats::SportRule* rule = formats::find_sport_rule(a.sport, a.sub_sport);
  if (!rule || rule->code == 0) {
    skip = (rule ? std::string(rule->why) : "no code for " + sport) + how;
    return std::nullopt;
  }
  return rule->code;
}

// Files of one command whose activities start within a minute of each other with one code are
// one workout (a watch's FIT and the GPX made of it): the FIT one is kept.
void skip_twins(std::vector<Found>& found) {
  constexpr double kWithin = 60;
  std::vector<Found*> timed;
  for (Found& f : found) {
    if (f.skip.empty() && f.code) timed.push_back(&f);
  }
  std::stable_sort(timed.begin(), timed.end(),
                   [](const Found* a, const Found* b) { return a->twin_time < b->twin_time; });
  for (std::size_t i = 0; i < timed.size(); ++i) {
    Found& a = *timed[i];
    for (std::size_t j = i + 1; j < timed.size() && timed[j]->twin_time - a.twin_time <= kWithin;
         ++j) {
      Found& b = *timed[j];
      if (!a.skip.empty()) break;
      if (!b.skip.empty() || b.file == a.file || b.code != a.code) continue;
      const bool b_wins = b.file->fit && !a.file->fit;
      Found& lost = b_wins ? a : b;
      lost.skip = "same workout as " + (b_wins ? b : a).file->name;
    }
  }
}

}  // namespace

int run_import_activities(Args args, ToolIo& io) {
  const auto parsed = parse_args(args, kSpec, io);
  if (!parsed) return kExitUsage;
  if (parsed->help) return kExitOk;
  const std::optional<std::string> user_text = parsed->option("--user");
  if (!user_text) return usage_error(kSpec, io, "say whose activities with --user N");
  const std::optional<long> user = values::parse_whole(*user_text);
  if (!user || *user < 1 || *user > data::kHighestUser) {
    return user_id_error(kSpec, io);
  }
  const auto code_option = [&](const std::string& text,
                               const std::string& how) -> std::optional<int> {
    const std::optional<long> n = values::parse_whole(text);
    const int c = static_cast<int>(std::clamp<long>(n.value_or(0), 0, scoring::kLastCode + 1));
    if (const std::optional<std::string> why = code_refusal(c, how)) {
      usage_error(kSpec, io, *why);
      return std::nullopt;
    }
    return c;
  };
  std::optional<int> code;
  if (const std::optional<std::string> c = parsed->option("--code")) {
    code = code_option(*c, "--code " + *c);
    if (!code) return kExitUsage;
  }
  SportMap map;
  for (const std::string& m : parsed->values("--map")) {
    const std::size_t eq = m.rfind('=');
    if (eq == m.npos || eq == 0 || formats::sport_key(m.substr(0, eq)).empty()) {
      return usage_error(kSpec, io, "--map takes SPORT=CODE, such as --map yoga=32");
    }
    const std::optional<int> c = code_option(m.substr(eq + 1), "--map " + m);
    if (!c) return kExitUsage;
    map[formats::sport_key(m.substr(0, eq))] = *c;
  }
  if (parsed->positional.empty()) {
    return usage_error(kSpec, io, "say which files or folders to import");
  }
  const bool dry_run = parsed->flag("--dry-run");
  const bool skip_bad = parsed->flag("--skip-bad");
  const std::string dir = parsed->option("--data").value_or(".");
  if (!require_folder("import activities", dir, io)) return kExitData;

  // Every file is decoded before the folder is locked, so that a slow disk or a large export
  // never holds up the log; an archive's bytes are gone once its files are read.
  long damaged = 0;
  const auto damage = [&](const std::string& name, const std::string& reason) {
    io.err << error_prefix() << name << ": " << reason << '\n';
    ++damaged;
  };
  std::vector<ActivityFile> files;
  Progress progress(io, "kelvtool import activities");
  std::uint64_t read_files = 0;
  formats::read_activity_files(parsed->positional, [&](ActivityFile f) {
    progress.count(++read_files, "file", f.name);
    if (f.damage) {
      progress.done();
      damage(f.name, *f.damage);
      return;
    }
    files.push_back(std::move(f));
  });
  progress.done();
  if (damaged > 0 && !skip_bad) {
    io.err << error_prefix() << damaged << (damaged == 1 ? " file" : " files")
           << " with errors, nothing written (--skip-bad logs the others)\n";
    return kExitData;
  }

  tzset();
  // Each activity's sport and code, then the twins among them.
  std::vector<Found> found;
  std::vector<std::string> file_lines(files.size());  // a file that gives no activity
  for (std::size_t i = 0; i < files.size(); ++i) {
    ActivityFile& f = files[i];
    if (f.empty) file_lines[i] = f.name + ": skipped: the file is empty";
    if (!f.empty && f.activities.empty()) {
      file_lines[i] = f.name + ": skipped: no activity in the file";
    }
    for (Activity& a : f.activities) {
      Found x{&f, std::move(a), {}, {}, {}, 0};
      name_sport(f, x.activity);
      x.sport = sport_text(x.activity.sport, x.activity.sub_sport);
      x.code = code_for(x.activity, x.sport, map, code, x.skip);
      if (x.skip.empty()) {
        const Activity& act = x.activity;
        if (!act.start && !act.local_start) {
          x.skip = "no timed track: the file gives no start time";
        } else if (const double minutes = values::printed_real(act.moving_seconds / 60, 2);
                   !std::isfinite(minutes) || !(minutes > 0)) {
          x.skip = "0 minutes of moving time";
        } else {
          x.twin_time = act.start ? *act.start : *act.local_start;
        }
      }
      found.push_back(std::move(x));
    }
  }
  skip_twins(found);

  ImportLock lock(dir, dry_run);
  const std::string master_path = data::path_in(dir, data::kMasterFile);
  int open_error = 0;
  auto master = data::RecordFile::try_open(
      master_path, data::MasterRecord::kSize,
      dry_run ? data::Access::read_only : data::Access::read_write, &open_error);
  if (!master) {
    io.err << error_prefix() << "cannot open " << master_path << ": "
           << values::error_text(open_error) << '\n';
    return kExitData;
  }
  EntryRows entry_rows(*master, dir);
  const int u = static_cast<int>(*user);
  {
    // The user is checked as every row checks it, before any activity and even when none is
    // logged.
    EntryRow probe;
    const std::vector<std::string_view> fields = {*user_text, "2000-01-01", "1", "1", "", ""};
    if (std::optional<formats::InputProblem> p = entry_rows.check(fields, 0, probe);
        p && p->column == 1) {
      io.err << error_prefix() << p->reason << '\n';
      return kExitData;
    }
  }
  std::optional<std::set<std::string>> logged;
  long skipped = 0;
  long line = 0;
  long refused = 0;
  std::vector<std::string> lines;  // the output, written once everything has proved good
  std::size_t next_file = 0;
  const auto file_lines_up_to = [&](std::size_t upto) {
    for (; next_file < upto; ++next_file) {
      if (file_lines[next_file].empty()) continue;
      lines.push_back(file_lines[next_file]);
      ++skipped;
    }
  };
  for (const Found& x : found) {
    file_lines_up_to(static_cast<std::size_t>(x.file - files.data()));
    const Activity& a = x.activity;
    std::string head = x.file->name + ": " + start_text(a) + " " + x.sport;
    if (x.file->strava && !x.file->strava->name.empty()) {
      head += " \"" + x.file->strava->name + "\"";
    }
    head += ": ";
    if (!x.skip.empty()) {
      lines.push_back(head + "skipped: " + x.skip);
      ++skipped;
      continue;
    }
    const auto refuse = [&](const std::string& reason) {
      damage(head.substr(0, head.size() - 2), "cannot be logged: " + reason);
      ++refused;
    };
    const std::optional<Start> start = local_start(a);
    if (!start) {
      refuse("its start is not a date");
      continue;
    }
    // Minutes, miles and MPH to 2 decimals and yards whole, as the usage says: the values a
    // member would type from the file's figures.
    EntryValues taken{
        .user = *user,
        .date = {start->clock.tm_year + 1900, start->clock.tm_mon + 1, start->clock.tm_mday},
        .code = *x.code,
        .time = values::printed_real(a.moving_seconds / 60, 2)};
    const scoring::CatalogueEntry& c = scoring::catalogue(*x.code);
    switch (amount_of(c).value_or(Amount::none)) {
      case Amount::distance:
        taken.amount = scoring::distance_in_yards(*x.code)
                           ? values::printed_real(a.meters / 0.9144, 0)
                           : values::printed_real(a.meters / 1609.344, 2);
        break;
      case Amount::speed:
        if (!(a.meters > 0)) {
          lines.push_back(head + "skipped: no distance in the file, so no speed for code " +
                          std::to_string(*x.code) + " (--map " + x.sport + "=CODE logs it)");
          ++skipped;
          continue;
        }
        taken.amount = values::printed_real(a.meters / 1609.344 / (a.moving_seconds / 3600), 2);
        break;
      case Amount::none:
      case Amount::blank:
        break;
    }
    EntryRow row;
    if (std::optional<formats::InputProblem> p = entry_rows.check(taken, ++line, row)) {
      refuse(p->reason);
      continue;
    }
    if (!logged) logged = logged_entries(dir, u);
    if (!logged->insert(logged_key(row.entry)).second) {
      lines.push_back(head + "skipped: already logged");
      ++skipped;
      continue;
    }
    entry_rows.keep(row);
    lines.push_back(head + entry_text(row.entry));
  }
  file_lines_up_to(files.size());
  if (refused > 0 && !skip_bad) {
    io.err << error_prefix() << refused << (refused == 1 ? " activity" : " activities")
           << " cannot be logged, nothing written (--skip-bad logs the others)\n";
    return kExitData;
  }
  if (!dry_run && entry_rows.kept() > 0) {
    entry_rows.write(*lock.change, &progress);
    lock.change->commit();
  }
  progress.done();
  for (const std::string& l : lines) io.out << l << '\n';
  notes(io) << error_prefix() << (dry_run ? "would log " : "logged ") << entry_rows.kept()
            << (entry_rows.kept() == 1 ? " activity" : " activities") << ", skipped " << skipped
            << ", damaged " << damaged << '\n';
  return damaged > 0 ? kExitData : kExitOk;
}

}  // namespace kelv::tools
