// TCX (Training Center XML): each <Activity> is one activity, its sport the Sport attribute.
#pragma once

#include <vector>

#include "formats/activity.h"

namespace kelv::formats {

// Per activity: the start is its <Id> (else the first lap's StartTime); the moving time and
// the distance are the sums of the laps' TotalTimeSeconds and DistanceMeters (the track
// points' own DistanceMeters are running totals and are not added). Throws DecodeError.
std::vector<Activity> read_tcx(ByteSource& in);

}  // namespace kelv::formats
