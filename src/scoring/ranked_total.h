// Which monthly total of a code the rankings rank: its miles, yards, holes, arrows, rounds,
// targets or games where it keeps them, else its minutes.
#pragma once

#include "data/records.h"

namespace kelv::scoring {

enum class RankedTotal { minutes, real_amount, whole_amount };

// code 1..49; throws std::out_of_range otherwise. Golf's holes live in its minutes array.
RankedTotal ranked_total(int code);

// The ranked total of `code` in `month` 1..12.
double ranked_quantity(const data::MasterRecord& record, int code, int month);

}  // namespace kelv::scoring
