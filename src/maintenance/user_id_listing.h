#pragma once

#include <string>

#include "data/records.h"

namespace kelv::maintenance {

void run_user_id_listing();

// One printed line of the listing: ID, an empty PASSWORD column, name, sex, weight and age.
std::string user_id_line(const data::MasterRecord& record);

}  // namespace kelv::maintenance
