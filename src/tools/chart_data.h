// The chart of a master record's months, shared by chart and site.
#pragma once

#include <string>

#include "data/records.h"
#include "render/chart.h"

namespace kelv::tools {

// `previous`, `current`: which columns are drawn (previous first); `year` is the current
// columns' year. Points charts carry the month's fitness levels and the level thresholds of
// the user's sex.
render::Chart master_chart(const data::MasterRecord& record, std::string name, int user, int year,
                           render::Metric metric, bool previous, bool current);

}  // namespace kelv::tools
