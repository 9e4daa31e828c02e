// GPX 1.0 and 1.1 (the GPS exchange format): each track <trk> is one activity, its sport the
// track's <type>. Only <trkseg> points count; routes and waypoints are not activities.
#pragma once

#include <vector>

#include "formats/activity.h"

namespace kelv::formats {

// Earth as the sphere whose radius is the mean radius of the WGS 84 ellipsoid.
constexpr double kEarthRadiusMeters = 6371008.8;

// The great-circle distance in metres between two points given in degrees.
double great_circle_meters(double lat1, double lon1, double lat2, double lon2);

// Per track: the start is its first point's time; the moving time is, over its segments, the
// last point's time minus the first one's (so a pause between segments does not count); the
// distance the sum of the great-circle distances between consecutive points of each segment.
// Throws DecodeError.
std::vector<Activity> read_gpx(ByteSource& in);

}  // namespace kelv::formats
