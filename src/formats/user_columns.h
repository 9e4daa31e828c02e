// The columns of a user in the exports, shared by export and import so the names agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/records.h"
#include "values/real6.h"

namespace kelv::formats {

// The CSV header of `kelvtool export users`: user_id, deleted, the personal fields, then
// every stored number of the record (the JSON export's arrays flattened to these names).
std::vector<std::string> user_columns();

// A personal field of a record as the exports write it: its text decoded from code page 437
// into UTF-8, or its number.
struct PersonalValue {
  std::string_view name;
  std::variant<std::string, std::int64_t> value;
};

std::vector<PersonalValue> personal_values(const data::MasterRecord& r);

// A number of the master record that export writes and a restore takes back as it is: the
// monthly arrays, the previous-year columns, the exercise totals and test_fit_level.
struct StoredNumber {
  std::string name;  // its column, e.g. "points_3", "exercise_totals_1_amount_12"
  std::variant<std::int16_t*, values::Real6*> field;
};

std::vector<StoredNumber> stored_numbers(data::MasterRecord& r);

}  // namespace kelv::formats
