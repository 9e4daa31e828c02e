/*
 * Walks a user's master record and pairs each exported value with its column name. user_columns
 * takes its names from the same field layout and the same stored_numbers walk that supply the
 * values, so the order set here is the column order.
 */
#include "formats/user_columns.h"

#include "formats/text_out.h"

namespace kelv::formats {

namespace {

template <class T>
void months(std::vector<StoredNumber>& out, const std::string& base, data::Monthly<T>& values) {
  for (int m = 0; m < data::kMonths; ++m) {
    // Months count from 1 in the name and from 0 in the array: points_3 points at values[2].
    out.push_back({base + "_" + std::to_string(m + 1), &values[static_cast<std::size_t>(m)]});
  }
}

}  // namespace

// The result points into `r`, so it must not outlive the record, and writing through it changes
// the record.
std::vector<StoredNumber> stored_numbers(data::MasterRecord& r) {
  std::vector<StoredNumber> out;
  months(out, "fitness_level", r.fitness_level);
  months(out, "points", r.points);
  months(out, "calories", r.calories);
  months(out, "prev_fitness_level", r.prev_fitness_level);
  months(out, "prev_points", r.prev_points);
  for (int code = 1; code <= data::kCodes; ++code) {
    const std::string base = "exercise_totals_" + std::to_string(code);
    data::CodeTotals& t = r.totals(code);
    months(out, base + "_minutes", t.minutes);
    // The amount column has one name for both kinds; the code decides which array it points at.
    if (data::stored_amount(code) == data::StoredAmount::real)
      months(out, base + "_amount", t.real_amount);
    if (data::stored_amount(code) == data::StoredAmount::whole) {
      months(out, base + "_amount", t.whole_amount);
    }
  }
  out.push_back({"test_fit_level", &r.test_fit_level});
  return out;
}

std::vector<PersonalValue> personal_values(const data::MasterRecord& r) {
  std::vector<PersonalValue> out;
  data::for_each_field(data::kPersonalLayout, [&](const auto& f) {
    const auto& value = r.*f.member;
    if constexpr (data::IsText<std::remove_cvref_t<decltype(value)>>::value) {
      out.push_back({f.name, stored_text(value.view())});
    } else {
      out.push_back({f.name, std::int64_t{value}});
    }
  });
  return out;
}

std::vector<std::string> user_columns() {
  std::vector<std::string> h = {"user_id", "deleted"};
  data::for_each_field(data::kPersonalLayout, [&](const auto& f) { h.emplace_back(f.name); });
  // Lends its addresses only: the names are used, the numbers never read.
  data::MasterRecord scratch;
  for (const StoredNumber& n : stored_numbers(scratch)) h.push_back(n.name);
  return h;
}

}  // namespace kelv::formats
