// What an entry takes, as the logging screen asks it and every import checks a row: which
// field of a code fills which value, each measurement in its field's limits, a time above 0
// (golf's holes may be 0), and 0 in a value that the code asks no field for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/records.h"
#include "scoring/catalogue.h"
#include "values/real6.h"

namespace kelv::scoring {

// The field of `code` that fills each value, nullptr where the code asks none. TIME, or golf's
// NO. OF HOLES, fills the time of every code; the treadmill's ELEV FACTOR the elevation.
struct CodeFields {
  const FieldSpec* time = nullptr;
  const FieldSpec* amount = nullptr;
  const FieldSpec* elevation = nullptr;
};

// No fields for a code outside kFirstCode..kLastCode.
const CodeFields& code_fields(int code);
const FieldSpec* field_filling(int code, Fills fills);

// Why a value cannot be taken.
enum class Refusal {
  not_asked,       // not 0 where the code asks no field
  out_of_range,    // outside the field's limits
  not_above_zero,  // a time of 0 or less, once stored
};

// The value of `entry` that `fills` names.
values::Real6& value_filled(data::HistoryRecord& entry, Fills fills);

// `v` as the value `fills` of `entry` (of its code): stored there, or why not. A value the
// code asks no field for stays 0. A time is checked as stored, so the entry holds it even when
// refused for not being above 0; a value out of its field's limits leaves the entry as it was.
std::optional<Refusal> take_measurement(data::HistoryRecord& entry, Fills fills, double v);

// The refusal said of the value named `name` ("time", "amount"): "amount (DISTANCE) must be
// in the range 0 to 99999999", "code 1 (walking) takes no elevation".
std::string refusal_text(Refusal why, int code, Fills fills, std::string_view name);

}  // namespace kelv::scoring
