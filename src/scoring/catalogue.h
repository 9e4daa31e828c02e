// The 49 exercises the system scores, and the measurement fields an entry is asked for.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "values/number_format.h"

namespace kelv::scoring {

constexpr int kFirstCode = 1;
constexpr int kLastCode = 49;

// The measurement fields an entry may take.
enum class Field {
  none,
  time,
  distance,
  load,
  mph,
  steps_per_min,
  total_steps,
  elev_factor,
  holes,
  arrows_rounds_targets,
  games_sets_matches,
};

// Which value of an entry a field fills.
enum class Fills { time, amount, elevation };

// A real-number measurement: what it is called, the values it takes and which value it fills.
struct FieldSpec {
  Field field;
  std::string_view name;  // "DISTANCE": the field's name on the screen and in messages
  double lowest;
  double highest;  // kNoUpperLimit when the field has none
  int decimals;    // shown after input
  Fills fills;
};

using values::kNoUpperLimit;

// The ten fields, TIME first.
std::span<const FieldSpec> field_table();
const FieldSpec& field_spec(Field field);  // throws std::invalid_argument for Field::none

enum class PointsRule {
  none,
  walk_run,
  outdoor_cycling,
  swimming,
  rate,
  stationary_running,
  screw_down_chart,
  calibrated_chart,
  stair_climbing,
  rope_skipping,
  golf,
  treadmill,
  air_dyne,
};

// How the viewer lays out an entry's measurements in its 28-column block.
enum class EntryBlock {
  time_amount,
  time_whole_amount,
  whole_both,
  time_only,
  whole_time,
  treadmill
};

// Which amount a code's totals keep is the master record's layout: data::stored_amount.
struct CatalogueEntry {
  int code;
  std::string_view name;  // without its padding; see padded_name
  std::string_view list_name;
  // Each screen's and report's own wording of the name, unpadded.
  std::string_view viewer_name;          // the history viewer's entry lines
  std::string_view viewer_summary_name;  // the viewer's monthly summary
  std::string_view code_list_name;       // the aerobic code list
  std::string_view report_summary_name;  // the summary report's totals
  std::string_view detail_name;          // the detail report's entry lines
  std::string_view award_name;           // the award printout
  bool asks_time;
  Field amount_field;  // the field after TIME; the treadmill asks ELEV FACTOR after it
  PointsRule points_rule;
  EntryBlock block;
  bool whole_minutes;  // reports print the time without decimals
  // Units as printed, unpadded; empty where the code has none.
  std::string_view time_unit;     // "mins", or "holes" for golf
  std::string_view summary_unit;  // the monthly totals' amount, printed in summary_width
  int summary_width;
  std::string_view detail_unit;  // the detail report's entry lines
  std::string_view award_unit;   // the award printout's entry lines
};

constexpr int kNameWidth = 26;

// Throws std::out_of_range for a code outside 1..49.
const CatalogueEntry& catalogue(int code);
std::span<const CatalogueEntry> catalogue_table();

// The name as stored: padded with blanks to 26 characters.
std::string padded_name(const CatalogueEntry& entry);

// The fields asked after the code, in order.
std::vector<Field> field_sequence(int code);

}  // namespace kelv::scoring
