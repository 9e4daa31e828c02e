// A Strava bulk export: its activities.csv names each activity file's type and name.
#pragma once

#include <map>
#include <string>

#include "formats/activity.h"

namespace kelv::formats {

struct StravaActivity {
  std::string id;    // "Activity ID"
  std::string date;  // "Activity Date", as written
  std::string name;  // "Activity Name"
  std::string type;  // "Activity Type": "Run", "Ride", "VirtualRide", ...
};

// The rows of an activities.csv by their "Filename" (the path inside the export, such as
// "activities/123.gpx.gz"); rows without one are left out. Columns are found by their name in
// the header row; others are ignored. Throws DecodeError for a file without a "Filename"
// column or one that is not CSV.
std::map<std::string, StravaActivity> read_strava_activities(ByteSource& in);

}  // namespace kelv::formats
