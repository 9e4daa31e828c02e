/*
 * Decides what a history entry may hold by looking up the catalogue. The fields a code asks are
 * sorted once into time, amount and elevation slots, and every check starts from those slots.
 * take_measurement either stores a value or gives the reason it cannot, and refusal_text words
 * that reason. The entry's code must be set first, since it picks the limits.
 */
#include "scoring/entry_rules.h"

#include <array>
#include <cstddef>

#include "values/number_format.h"

namespace kelv::scoring {

namespace {

CodeFields fields_of(int code) {
  CodeFields f;
  for (const Field field : field_sequence(code)) {
    // Each field lands in the one slot its fills names; slots no field names keep nullptr, which
    // later reads as "not asked".
    const FieldSpec& rule = field_spec(field);
    (rule.fills == Fills::time     ? f.time
     : rule.fills == Fills::amount ? f.amount
                                   : f.elevation) = &rule;
  }
  return f;
}

}  // namespace

const CodeFields& code_fields(int code) {
  // Worked out once: an import asks for every row.
  static const std::array<CodeFields, kLastCode + 1> kFields = [] {
    std::array<CodeFields, kLastCode + 1> t{};
    for (int c = kFirstCode; c <= kLastCode; ++c) t[static_cast<std::size_t>(c)] = fields_of(c);
    return t;
  }();
  static const CodeFields kNone{};
  if (code < kFirstCode || code > kLastCode) return kNone;
  return kFields[static_cast<std::size_t>(code)];
}

const FieldSpec* field_filling(int code, Fills fills) {
  const CodeFields& f = code_fields(code);
  switch (fills) {
    case Fills::time:
      return f.time;
    case Fills::amount:
      return f.amount;
    case Fills::elevation:
      break;
  }
  return f.elevation;
}

values::Real6& value_filled(data::HistoryRecord& entry, Fills fills) {
  switch (fills) {
    case Fills::time:
      return entry.time;
    case Fills::amount:
      return entry.amount;
    case Fills::elevation:
      break;
  }
  return entry.elevation;
}

std::optional<Refusal> take_measurement(data::HistoryRecord& entry, Fills fills, double v) {
  const FieldSpec* field = field_filling(entry.code, fills);
  values::Real6& out = value_filled(entry, fills);
  if (!field) {
    // Zeroed before v is judged, so a refused value leaves 0 here and not what the entry held
    // before.
    out = values::Real6{};
    if (v == 0) return std::nullopt;
    return Refusal::not_asked;
  }
  if (v < field->lowest || v > field->highest) return Refusal::out_of_range;
  out = values::Real6::from_double(v);
  // Golf's holes fill the time as well but are a different Field, so 0 passes for them.
  if (field->field == Field::time && !(out.value() > 0)) return Refusal::not_above_zero;
  return std::nullopt;
}

std::string refusal_text(Refusal why, int code, Fills fills, std::string_view name) {
  const std::string value(name);
  switch (why) {
    case Refusal::not_asked:
      return "code " + std::to_string(code) + " (" + std::string(catalogue(code).name) +
             ") takes no " + value;
    case Refusal::out_of_range: {
      // Needs the code and fills that were refused: out_of_range arises only where a field exists,
      // so the pointer is not null.
      const FieldSpec& f = *field_filling(code, fills);
      return value + " (" + std::string(f.name) + ") must be in the range " +
             values::shortest_real(f.lowest) + " to " + values::shortest_real(f.highest);
    }
    case Refusal::not_above_zero:
      break;
  }
  return value + " must be above 0";
}

}  // namespace kelv::scoring
