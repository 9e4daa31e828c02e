/*
 * Gathers the whole stream into one string, lets CsvReader split it into records and builds a map
 * from them. The first record fixes the column positions by which later ones are read. One
 * malformed record ends the read with an exception, so a partial map is never returned.
 */
#include "formats/strava.h"

#include <optional>
#include <string_view>
#include <vector>

#include "formats/table_in.h"

namespace kelv::formats {

std::map<std::string, StravaActivity> read_strava_activities(ByteSource& in) {
  std::string text;
  std::uint8_t block[64 * 1024];
  while (const std::size_t got = in.read(block, sizeof block)) {
    text.append(reinterpret_cast<const char*>(block), got);
  }
  // The reader keeps pointers into text, which must stay unchanged while csv is in use.
  CsvReader csv(text);
  std::vector<std::string_view> fields;
  long line = 0;
  InputProblem problem;
  std::map<std::string, StravaActivity> rows;
  std::optional<std::size_t> id, date, name, type, file;
  if (csv.next(fields, line, problem) != CsvReader::Next::record) {
    throw DecodeError("activities.csv has no header row");
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The first of two columns of one name counts (the export repeats some).
    const auto take = [&](std::optional<std::size_t>& column, std::string_view wanted) {
      if (!column && fields[i] == wanted) column = i;
    };
    take(id, "Activity ID");
    take(date, "Activity Date");
    take(name, "Activity Name");
    take(type, "Activity Type");
    take(file, "Filename");
  }
  if (!file) throw DecodeError("activities.csv has no \"Filename\" column");
  for (;;) {
    const CsvReader::Next next = csv.next(fields, line, problem);
    if (next == CsvReader::Next::end) break;
    if (next == CsvReader::Next::problem) {
      throw DecodeError("activities.csv line " + std::to_string(problem.line) + ": " +
                        problem.reason);
    }
    // An absent column, or a record too short to reach it, gives an empty string. The copy is
    // needed because the views in fields last only until the next csv.next().
    const auto field = [&](const std::optional<std::size_t>& column) {
      return column && *column < fields.size() ? std::string(fields[*column]) : std::string();
    };
    const std::string path = field(file);
    if (path.empty()) continue;
    // When a path comes twice, the later row replaces the earlier.
    rows[path] = {field(id), field(date), field(name), field(type)};
  }
  return rows;
}

}  // namespace kelv::formats
