// The monthly total of a code the rankings rank; the catalogue says which (RankedTotal).
#pragma once

#include "data/records.h"

namespace kelv::scoring {

// The ranked total of `code` in `month` 1..12; throws std::out_of_range for a code outside the
// catalogue.
double ranked_quantity(const data::MasterRecord& record, int code, int month);

}  // namespace kelv::scoring
