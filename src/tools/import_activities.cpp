// kelvtool import activities: workouts recorded by watches, bike computers and phones (GPX, TCX
// and FIT files, gzipped or not) logged as entries of one user.
//
// Each activity becomes the CSV row "user,date,code,time,amount," and goes through the same
// checks, scoring and storing as `kelvtool import` (entry_rows.h), all in one change.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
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
#include "formats/fit.h"
#include "formats/gpx.h"
#include "formats/gzip.h"
#include "formats/sports.h"
#include "formats/tcx.h"
#include "scoring/catalogue.h"
#include "tools/args.h"
#include "tools/entry_rows.h"
#include "tools/import_lock.h"
#include "tools/kelvtool.h"
#include "values/date.h"
#include "values/fatal.h"
#include "values/number_format.h"

namespace kelv::tools {

namespace {

using formats::Activity;
using formats::DecodeError;

constexpr std::string_view kUsage =
    "usage: kelvtool import activities --user N [--code C] [--dry-run] [-q] [--data DIR] PATH...\n"
    "\n"
    "Logs the workouts of GPX, TCX and FIT files (each may be gzipped: .gpx.gz, .tcx.gz,\n"
    ".fit.gz) as entries of user N in the data files in DIR (default: the current folder). A\n"
    "PATH that is a folder stands for every such file under it, in name order.\n"
    "\n"
    "Each activity is logged as `kelvtool import` logs the CSV row N,DATE,CODE,TIME,AMOUNT,\n"
    "  DATE    the local date of its start (the machine's time zone; TZ is honoured)\n"
    "  TIME    minutes of moving time, to 2 decimals (FIT: the session's timer time; TCX: the\n"
    "          laps' times; GPX: each track segment's last minus first point time)\n"
    "  AMOUNT  the distance, in miles to 2 decimals, in whole yards for swimming; none for a\n"
    "          code without a distance\n"
    "  CODE    from the sport the file names (running, walking, hiking 1; cycling outdoors 2;\n"
    "          swimming 3; rowing 14; downhill skiing, snowboarding 19; cross country skiing\n"
    "          21; skating 22; soccer 5, basketball 7, tennis 15, ...), or C for every activity\n"
    "          with --code (a code that takes minutes and a distance, or minutes only)\n"
    "\n"
    "One line per activity on standard output: the file, the start, the sport, and what it\n"
    "became or why it was skipped (a sport without a code; one already logged: an entry of the\n"
    "same date, code, time and amount, so running the command again adds nothing). A file that\n"
    "cannot be read or decoded, or an activity that cannot be logged (0 minutes, a date outside\n"
    "1978 to 2077, no start time), is an error on standard error naming the file and the reason;\n"
    "then nothing is written and the exit code is 1. The whole command is one change.\n"
    "\n"
    "--dry-run  print the same lines, write nothing\n"
    "-q         no summary line on standard error\n";

// Names in the first list are read below with option() and carry a value, while --dry-run is asked
// for with flag(). A new option has to be added here as well as to kUsage.
const ArgSpec kSpec{"import activities",
                    kUsage,
                    {"--user", "--code", "--data"},
                    {"--dry-run"},
                    static_cast<std::size_t>(-1)};

enum class FileType { gpx, tcx, fit };

// Type and gzip come from the file name alone, and the contents are not looked at. The path keeps
// its original spelling, because it is used to open the file and is shown in the output.
struct InputFile {
  std::string path;
  FileType type;
  bool gzip;
};

// Changes only the letters A to Z, whatever the locale, so the bytes of a UTF-8 name pass through
// untouched.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The size test has to come first: for an s shorter than end the subtraction would wrap around and
// substr would throw.
bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The file's type by its name; nothing for a name of another kind.
std::optional<InputFile> input_file(const std::string& path) {
  // Only the last part of the path counts, so a folder called "x.gpx" does not lend its type to
  // the files in it. "Ride.FIT.GZ" becomes "ride.fit.gz", loses ".gz" and sets gzip, and the
  // remaining "ride.fit" gives the type fit. A plain "notes.gz" is left as "notes" and gives
  // nothing.
  std::string name = lower(std::filesystem::path(path).filename().string());
  InputFile f{path, FileType::gpx, false};
  if (ends_with(name, ".gz")) {
    f.gzip = true;
    name.resize(name.size() - 3);
  }
  if (ends_with(name, ".gpx")) return f;
  if (ends_with(name, ".tcx")) {
    f.type = FileType::tcx;
    return f;
  }
  if (ends_with(name, ".fit")) {
    f.type = FileType::fit;
    return f;
  }
  return std::nullopt;
}

// Opens the file and hands its bytes to the reader for its type. A DecodeError is not caught here
// but passes on to run_import_activities, which knows how to report it. The fit case leaves the
// switch so that the function ends in a return whatever the value.
std::vector<Activity> read_activities(const InputFile& f) {
  const std::unique_ptr<formats::ByteSource> in = formats::open_file_bytes(f.path, f.gzip);
  switch (f.type) {
    case FileType::gpx:
      return formats::read_gpx(*in);
    case FileType::tcx:
      return formats::read_tcx(*in);
    case FileType::fit:
      break;
  }
  return formats::read_fit(*in);
}

// What an error line says before its reason.
std::string error_prefix() {
  return "kelvtool import activities: ";
}

// The start in the machine's time zone, as the output lines show it.
std::optional<struct tm> local_start(const Activity& a) {
  // Converting a NaN or an infinity to an integer is undefined, so such a start counts as missing.
  if (!a.start || !std::isfinite(*a.start)) return std::nullopt;
  // Rounds down rather than towards zero, so that a start before 1970 stays in its own second:
  // -0.5 gives -1, where a bare cast would give 0.
  const time_t t = static_cast<time_t>(std::floor(*a.start));
  struct tm local {};
  if (!localtime_r(&t, &local)) return std::nullopt;
  return local;
}

// Uses the same local_start as the logged date, so the day shown and the day logged cannot differ.
// %z adds the offset from UTC, such as +0200.
std::string start_text(const Activity& a) {
  const std::optional<struct tm> local = local_start(a);
  if (!local) return "(no start time)";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &*local);
  return text;
}

// The sub-sport is added only when it says something more: "running" with "trail" gives
// "running/trail", but "running" with "generic" stays "running".
std::string sport_text(const Activity& a) {
  std::string s = a.sport.empty() ? "(no sport)" : a.sport;
  if (!a.sub_sport.empty() && a.sub_sport != "generic") s += "/" + a.sub_sport;
  return s;
}

// Why a code cannot be the code of every activity, or nothing when it can.
std::optional<std::string> code_refusal(int code) {
  // The range is tested before the catalogue is asked, so the lookup only ever gets a code from
  // kFirstCode to kLastCode.
  if (code < scoring::kFirstCode || code > scoring::kLastCode) return "--code takes 1 to 49";
  const scoring::CatalogueEntry& c = scoring::catalogue(code);
  if (!c.asks_time) {
    return "--code " + std::to_string(code) + " (" + std::string(c.name) +
           ") is logged by holes, which activity files do not give";
  }
  // An activity has only moving time and a distance to offer, so a code passes if it wants a
  // distance or no amount at all.
  if (c.amount_field != scoring::Field::none && c.amount_field != scoring::Field::distance) {
    return "--code " + std::to_string(code) + " (" + std::string(c.name) + ") asks " +
           std::string(scoring::field_spec(c.amount_field).name) +
           ", which activity files do not give";
  }
  return std::nullopt;
}

// The entry as the history compares it for "already logged": date, code, time and amount as
// stored.
std::string logged_key(const data::HistoryRecord& e) {
  // Encoding first means that two entries are compared as they are stored, after any rounding, and
  // not as the numbers they were computed from. Points and calories stay out of the key.
  std::uint8_t bytes[data::HistoryRecord::kSize];
  data::encode(e, bytes);
  // Byte 2 holds the length of the date and its characters start at byte 3. The cap of 6 keeps an
  // odd length byte from pulling the bytes of the code into the date. Characters beyond the length
  // are left out, since they are not part of the value.
  const std::size_t date_length = std::min<std::size_t>(bytes[2], 6);
  std::string key(reinterpret_cast<const char*>(bytes) + 3, date_length);
  key += '|';
  // The key is binary and may hold zero bytes, hence the append with an explicit length.
  key.append(reinterpret_cast<const char*>(bytes) + 9,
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

// Expects a date of six digits, yymmdd, as in an entry that EntryRows::check has accepted:
// "240315" is shown as 2024-03-15. The numbers come from the record, so the line shows what is
// logged and not what the file said.
std::string entry_text(const data::HistoryRecord& e) {
  const scoring::CatalogueEntry& c = scoring::catalogue(e.code);
  const std::string_view d = e.date.view();
  std::string text = std::to_string(values::full_year((d[0] - '0') * 10 + (d[1] - '0'))) + "-" +
                     std::string(d.substr(2, 2)) + "-" + std::string(d.substr(4, 2));
  text += " code " + std::to_string(e.code) + " (" + std::string(c.name) + "), " +
          values::format_real(e.time.value(), 0, 2) + " minutes";
  if (c.amount_field == scoring::Field::distance) {
    // The units must match those in which run_import_activities fills in the amount: whole yards
    // for code 3, miles for the others.
    text += e.code == 3 ? ", " + values::format_real(e.amount.value(), 0, 0) + " yards"
                        : ", " + values::format_real(e.amount.value(), 0, 2) + " miles";
  }
  text += ", " + values::format_real(e.points.value(), 0, 1) + " points, " +
          values::format_real(e.calories.value(), 0, 1) + " calories";
  return text;
}

}  // namespace

// Works in two passes. The first finds and decodes the files without the lock; the second, under
// the lock, turns each activity into a row, checks it and collects it. Both passes carry on after
// an error, so that one run reports all of its problems, and each ends the command if it met any.
// Nothing is stored or printed to standard output before both have succeeded.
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
  std::optional<int> code;
  if (const std::optional<std::string> c = parsed->option("--code")) {
    const std::optional<long> n = values::parse_whole(*c);
    if (!n) return usage_error(kSpec, io, "--code takes 1 to 49");
    // The number is clamped to just outside the valid range before it is narrowed to int.
    // Otherwise a huge value could wrap into a valid code, as 4294967297 would become 1; here it
    // becomes kLastCode + 1 and is refused. Once code_refusal has passed, the plain cast below
    // loses nothing.
    if (const std::optional<std::string> why =
            code_refusal(static_cast<int>(std::clamp<long>(*n, 0, scoring::kLastCode + 1)))) {
      return usage_error(kSpec, io, *why);
    }
    code = static_cast<int>(*n);
  }
  if (parsed->positional.empty()) {
    return usage_error(kSpec, io, "say which files or folders to import");
  }
  const bool dry_run = parsed->flag("--dry-run");
  const std::string dir = parsed->option("--data").value_or(".");
  if (!require_folder("import activities", dir, io)) return kExitData;

  // The files, each folder's in name order; then every file decoded before the folder is
  // locked, so that a slow disk or a large export never holds up the log.
  std::vector<InputFile> files;
  long errors = 0;
  // Both passes report through this and share its counter. The second is reached only with errors
  // at 0, so its total counts activities alone.
  const auto error = [&](const std::string& path, const std::string& reason) {
    io.err << error_prefix() << path << ": " << reason << '\n';
    ++errors;
  };
  for (const std::string& path : parsed->positional) {
    std::error_code ec;
    // The overloads taking an error_code are used throughout, so an unreadable folder becomes an
    // error line instead of an exception.
    if (std::filesystem::is_directory(path, ec)) {
      std::vector<InputFile> found;
      std::filesystem::recursive_directory_iterator it(path, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        // Has its own error code, so that one entry whose type cannot be read is passed over
        // without ending the walk.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        // Files of other kinds inside a folder are passed over silently, whereas one named on the
        // command line is an error.
        if (std::optional<InputFile> f = input_file(it->path().string())) found.push_back(*f);
      }
      if (ec) {
        error(path, "cannot read the folder: " + ec.message());
        continue;
      }
      // A folder is walked in no specified order; sorting makes the output, and which of two equal
      // activities is logged, the same on each run.
      std::sort(found.begin(), found.end(),
                [](const InputFile& a, const InputFile& b) { return a.path < b.path; });
      files.insert(files.end(), found.begin(), found.end());
    } else if (std::optional<InputFile> f = input_file(path)) {
      files.push_back(*f);
    } else {
      error(path, "unknown file type (not .gpx, .tcx or .fit, gzipped or not)");
    }
  }
  struct Found {
    // Points into files, which must not grow or be reordered once the first Found exists.
    const InputFile* file;
    Activity activity;
  };
  std::vector<Found> activities;
  std::vector<std::string> lines;  // the output, written once everything has proved good
  for (const InputFile& f : files) {
    try {
      std::vector<Activity> got = read_activities(f);
      // Added during the first pass, so these lines are printed ahead of those for activities.
      // They are not counted in skipped.
      if (got.empty()) lines.push_back(f.path + ": skipped: no activity in the file");
      for (Activity& a : got) activities.push_back({&f, std::move(a)});
    } catch (const DecodeError& e) {
      error(f.path, e.what());
    }
  }
  if (errors > 0) {
    io.err << error_prefix() << errors << (errors == 1 ? " file" : " files")
           << " with errors, nothing written\n";
    return kExitData;
  }

  // localtime_r is not required to read TZ itself, so it is done here, before the first start is
  // converted.
  tzset();
  // Held until the function returns, so it covers both the reading of the history and the writing
  // of the new entries. Its change is used only when this is not a dry run.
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
    // The other columns are fillers and only a problem in column 1, the user, counts. The probe
    // row is never kept.
    const std::vector<std::string_view> fields = {*user_text, "2000-01-01", "1", "1", "", ""};
    if (std::optional<formats::InputProblem> p = entry_rows.check(fields, 0, probe);
        p && p->column == 1) {
      io.err << error_prefix() << p->reason << '\n';
      return kExitData;
    }
  }
  // Filled when the first row passes its check, so a run that logs nothing for lack of codes does
  // not read the history.
  std::optional<std::set<std::string>> logged;
  long skipped = 0;
  long line = 0;
  for (const Found& found : activities) {
    const Activity& a = found.activity;
    const std::string head = found.file->path + ": " + start_text(a) + " " + sport_text(a) + ": ";
    const auto refuse = [&](const std::string& reason) {
      // Drops the ": " at the end of head, because error puts its own between the two parts.
      error(head.substr(0, head.size() - 2), "cannot be logged: " + reason);
    };
    // A code from --code goes before the sport, so an activity with an unknown sport, or none, can
    // be logged too.
    std::optional<int> activity_code = code;
    if (!activity_code) {
      const formats::SportRule* rule = formats::find_sport_rule(a.sport, a.sub_sport);
      // A rule with code 0 stands for a sport that is known but not logged, and carries its own
      // reason in why.
      if (!rule || rule->code == 0) {
        const std::string why = rule              ? std::string(rule->why)
                                : a.sport.empty() ? "the file names no sport (--code C logs it)"
                                                  : "no code for " + sport_text(a);
        lines.push_back(head + "skipped: " + why);
        ++skipped;
        continue;
      }
      activity_code = rule->code;
    }
    const std::optional<struct tm> start = local_start(a);
    if (!start) {
      refuse("the file gives no start time");
      continue;
    }
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &*start);
    const std::string minutes = values::format_real(a.moving_seconds / 60, 0, 2);
    // The test is made on the rounded text, as that is what gets logged: 2730 seconds give
    // "45.50", while 0.2 seconds are more than nothing but give "0.00" and are refused. Text that
    // does not parse as a number counts as 0.
    if (!(values::parse_decimal(minutes).value_or(0) > 0)) {
      refuse("0 minutes of moving time");
      continue;
    }
    // Stays empty for a code without a distance. A yard is 0.9144 m and a mile 1609.344 m, so 1500
    // m of swimming give "1640" and a run of 10000 m gives "6.21".
    std::string amount;
    const scoring::CatalogueEntry& c = scoring::catalogue(*activity_code);
    if (c.amount_field == scoring::Field::distance) {
      amount = *activity_code == 3 ? values::format_real(a.meters / 0.9144, 0, 0)
                                   : values::format_real(a.meters / 1609.344, 0, 2);
    }
    const std::string code_text = std::to_string(*activity_code);
    // The fields are views, so the strings behind them, code_text among them, need names that
    // outlive the check.
    const std::vector<std::string_view> fields = {*user_text, date, code_text, minutes, amount, ""};
    EntryRow row;
    if (std::optional<formats::InputProblem> p = entry_rows.check(fields, ++line, row)) {
      refuse(p->reason);
      continue;
    }
    if (!logged) logged = logged_entries(dir, u);
    // The insert both asks and records, so of two equal activities in one run, or a file reached
    // through two PATHs, the second is skipped just like one from the history.
    if (!logged->insert(logged_key(row.entry)).second) {
      lines.push_back(head + "skipped: already logged");
      ++skipped;
      continue;
    }
    entry_rows.keep(row);
    lines.push_back(head + entry_text(row.entry));
  }
  // Rows kept before or after the failing one are dropped here, since nothing has been written
  // yet.
  if (errors > 0) {
    io.err << error_prefix() << errors << (errors == 1 ? " activity" : " activities")
           << " cannot be logged, nothing written\n";
    return kExitData;
  }
  // With no rows kept, as when everything was already logged, the change is left alone.
  if (!dry_run && entry_rows.kept() > 0) {
    entry_rows.write(*lock.change);
    lock.change->commit();
  }
  // Printed only after the commit has returned, so no line claims an entry that was not stored.
  for (const std::string& l : lines) io.out << l << '\n';
  notes(io) << error_prefix() << (dry_run ? "would log " : "logged ") << entry_rows.kept()
            << (entry_rows.kept() == 1 ? " activity" : " activities") << ", skipped " << skipped
            << '\n';
  return kExitOk;
}

}  // namespace kelv::tools
