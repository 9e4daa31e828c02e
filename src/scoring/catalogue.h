// The exercises the system scores, and the measurement fields an entry is asked for.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "values/number_format.h"

namespace kelv::scoring {

// The master record keeps totals for every code.
constexpr int kFirstCode = 1;
constexpr int kLastCode = data::kCodes;

// "1 to 49" with `between` for " to ": the codes as messages name them.
std::string code_range_text(std::string_view between = " to ");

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
  air_dyne_arms,
  air_dyne_arms_legs,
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

// Which monthly total of a code the rankings rank: its miles, yards, holes, arrows, rounds,
// targets or games where it keeps them, else its minutes. Golf's holes live in its minutes.
enum class RankedTotal { minutes, real_amount, whole_amount };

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
  RankedTotal ranked;
  // The rankings' own wording where it is not the usual one; see ranking_name, ranking_list_name.
  std::string_view ranking_name_as_printed;  // empty: the name in capitals
  std::string_view ranking_list_short_name;  // empty: list_name
  bool lists_amount;  // the code list marks the amount field; rowing's distance goes unmarked
};

constexpr int kNameWidth = 26;

// Throws std::out_of_range for a code outside kFirstCode..kLastCode.
const CatalogueEntry& catalogue(int code);
std::span<const CatalogueEntry> catalogue_table();

// The name as stored: padded with blanks to 26 characters.
std::string padded_name(const CatalogueEntry& entry);

// The fields asked after the code, in order.
std::vector<Field> field_sequence(int code);

// What a code's entries mean beyond their fields; false for a code outside the catalogue.
bool counts_holes(int code);       // the time value holds holes, not minutes (golf)
bool distance_in_yards(int code);  // the distance is whole yards, not miles (swimming)

// The rankings' heading name, before its padding to 26, and the name their code list shows.
std::string ranking_name(const CatalogueEntry& entry);
std::string_view ranking_list_name(const CatalogueEntry& entry);
// The unit of the ranked total: "miles", "holes", "minutes", ...
std::string_view ranked_unit(const CatalogueEntry& entry);

// The code lists of the logging screen and the rankings screen: the codes in three columns of
// kCodeListRows, each code in two digits, a blank and its name.
constexpr int kCodeListColumns = 3;
constexpr int kCodeListRows = (kLastCode + kCodeListColumns - 1) / kCodeListColumns;
struct ListedCode {
  int code;
  std::string_view name;
};
// Row 0..kCodeListRows - 1 without trailing blanks. `closing` takes the free place at the foot
// of the last column.
std::string code_list_row(int row, std::string_view (*name_of)(const CatalogueEntry&),
                          std::optional<ListedCode> closing = std::nullopt);

}  // namespace kelv::scoring
