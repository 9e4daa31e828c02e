// The activity files that paths stand for: GPX, TCX and FIT files (each may be gzipped),
// folders of them, zip archives of them (zips inside too, as Garmin Connect exports them), and
// Strava exports, whose activities.csv names each file's type and name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/activity.h"
#include "formats/strava.h"

namespace kelv::formats {

namespace limits {
constexpr int kZipNesting = 4;  // archives inside archives, the outer one counted
}

// One activity file, decoded.
struct ActivityFile {
  std::string name;  // the path, or the archive's path and the entry's: "a.zip/in/b.fit"
  bool fit = false;
  std::optional<StravaActivity> strava;  // its row in the export's activities.csv
  std::vector<Activity> activities;
  bool empty = false;                 // no byte in it (nor in its gzip stream)
  std::optional<std::string> damage;  // why it cannot be read; then nothing else is set
};

// Calls `each` for every file, in the order of `paths`; a folder's files (and those in its zip
// archives) in name order, an archive's in the order of their names. A path that is no folder
// stands for an activity file or a .zip archive by its name; one of another kind is damage
// ("unknown file type"), as is an archive that cannot be read (named by its path).
void read_activity_files(const std::vector<std::string>& paths,
                         const std::function<void(ActivityFile)>& each);

}  // namespace kelv::formats
