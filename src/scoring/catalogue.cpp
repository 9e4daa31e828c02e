/*
 * Holds the fixed tables of entry fields and exercise codes, and answers questions about them for
 * the scoring, entry and report code. An exercise is found by position, its code less one, and a
 * compile-time check guards that order. From an exercise's row the functions derive which fields
 * are asked, what its time and distance count, and the names and units that rankings show. The
 * code list is laid out here too, column by column, with the caller choosing which of the names to
 * print. The tables are constant, so references and views into them stay valid for the whole run.
 */
#include "scoring/catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace kelv::scoring {

namespace {

using enum Field;
// Marks a field without a ceiling in the table below. LOAD and ELEV FACTOR are the two fields that
// have one, 10 and 30. It is a number for the highest column and unrelated to the enumerator none,
// which stands in the catalogue's amount column for an exercise without an amount.
constexpr double kNone = kNoUpperLimit;

// clang-format off
constexpr std::array<FieldSpec, 10> kFields{{
    // field                 name                 lowest highest dec  fills
    {time,                   "TIME",              0, kNone, 2, Fills::time},
    {distance,               "DISTANCE",          0, kNone, 2, Fills::amount},
    {load,                   "LOAD",              0,    10, 2, Fills::amount},
    {mph,                    "MPH",               0, kNone, 2, Fills::amount},
    {steps_per_min,          "STEPS/MIN",         0, kNone, 0, Fills::amount},
    {total_steps,            "TOTAL STEPS",       0, kNone, 0, Fills::amount},
    {elev_factor,            "ELEV FACTOR",       0,    30, 2, Fills::elevation},
    {holes,                  "NO. OF HOLES",      0, kNone, 0, Fills::time},
    {arrows_rounds_targets,  "ARROW/RND/TARGETS", 0, kNone, 0, Fills::amount},
    {games_sets_matches,     "GAME/SET/MATCHES",  0, kNone, 0, Fills::amount},
}};

using P = PointsRule;
using B = EntryBlock;
using R = RankedTotal;

// Row i must describe code i + 1. The points column does more than pick the points formula:
// calories() branches on it, counts_holes() recognises golf by it and distance_in_yards()
// recognises swimming by it, so changing a rule here also changes calories, units and rounding.
// The ranked column decides which total ranked_unit() names. The two ranking name columns are
// overrides, and where one is empty the name is derived from the name or list_name column instead.
constexpr std::array<CatalogueEntry, kLastCode> kCatalogue{{
    //   name                          list_name                       viewer_name               viewer_summary_name          code_list_name             report_summary_name         detail_name          award_name           time   amount field           points                 block                 whole_minutes time_unit summary_unit width detail_unit award_unit ranked          ranking_name                  ranking_list_name        lists_amount
    { 1, "walking/jogging/running",    "walking/jogging/running",      "walk/jog/run",           "walking/jogging/running",   "walking/jogging/running", "walking/jogging/running",  "walk/jog/run",      "walk/jog/run",      true,  distance,              P::walk_run,           B::time_amount,       false, "mins",  "miles",   8, "miles", "miles", R::real_amount,  "",                           "",                      true},
    { 2, "cycling- outdoors",          "bicycling- outdoors",          "cycling- outdoors",      "cycling- outdoors",         "cycling- outdoors",       "cycling- outdoors",        "cycling- outdoors", "cycling- outdoors", true,  distance,              P::outdoor_cycling,    B::time_amount,       false, "mins",  "miles",   8, "miles", "miles", R::real_amount,  "",                           "",                      true},
    { 3, "swimming",                   "swimming",                     "swimming",               "swimming",                  "swimming",                "swimming",                 "swimming",          "swimming",          true,  distance,              P::swimming,           B::time_amount,       false, "mins",  "yards",   8, "yards", "yards", R::whole_amount, "",                           "",                      true},
    { 4, "hockey/lacrosse",            "hockey/lacrosse",              "hockey/lacrosse",        "hockey/lacrosse",           "hockey/lacrosse",         "hockey/lacrosse",          "hockey/lacrosse",   "hockey/lacrosse",   true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    { 5, "soccer",                     "soccer",                       "soccer",                 "soccer",                    "soccer",                  "soccer",                   "soccer",            "soccer",            true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    { 6, "handball/squash/racqtball",  "hndball/squash/racqtbll",      "hndball/squash/rcqtbll", "hndball/squash/racqtball",  "handball/squash/racqtbl", "hndball/squash/racqtball", "hnd/rqtbll/squash", "hnd/rktbll/squash", true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "games",   6, "",      "games", R::minutes,      "",                           "",                      true},
    { 7, "basketball",                 "basketball",                   "basketball",             "basketball",                "basketball",              "basketball",               "basketball",        "basketball",        true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    { 8, "stationary running",         "stationary running",           "stationary running",     "stationary running",        "stationary running",      "stationary running",       "stat running",      "stat running",      true,  steps_per_min,         P::stationary_running, B::time_amount,       false, "mins",  "",        0, "steps", "steps", R::minutes,      "",                           "",                      true},
    { 9, "stat cycling- screw down",   "stat cycling- screw dwn",      "stat cycling-screw dwn", "stat cycling- screw down",  "stat. cycling- scrw dwn", "stat cycling- screw down", "stat cycl-scrw dn", "stat cycl-scrw dn", true,  mph,                   P::screw_down_chart,   B::time_amount,       false, "mins",  "",        0, "mph",   "mph",   R::minutes,      "",                           "",                      true},
    {10, "stat cycling- calibrated",   "stat cycling- calibratd",      "stat cycling-calibratd", "stat cycling- calibrated",  "stat. cycling- calibrtd", "stat cycling- calibrated", "stat cycl-calbrtd", "stat cycl-calbrtd", true,  load,                  P::calibrated_chart,   B::time_amount,       false, "mins",  "",        0, "load",  "load",  R::minutes,      "",                           "",                      true},
    {11, "stair climbing",             "stair climbing",               "stair climbing",         "stair climbing",            "stair climbing",          "stair climbing",           "stair climbing",    "stair climbing",    true,  total_steps,           P::stair_climbing,     B::time_amount,       false, "mins",  "",        0, "steps", "steps", R::minutes,      "",                           "",                      true},
    {12, "rope skipping",              "rope skipping",                "rope skipping",          "rope skipping",             "rope skipping",           "rope skipping",            "rope skipping",     "rope skipping",     true,  steps_per_min,         P::rope_skipping,      B::time_amount,       false, "mins",  "",        0, "steps", "steps", R::minutes,      "",                           "",                      true},
    {13, "golf",                       "golf",                         "golf",                   "golf",                      "golf",                    "golf",                     "golf",              "golf",              false, holes,                 P::golf,               B::whole_time,        false, "holes", "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {14, "rowing",                     "rowing",                       "rowing",                 "rowing",                    "rowing",                  "rowing",                   "rowing",            "rowing",            true,  distance,              P::rate,               B::time_whole_amount, false, "mins",  "miles",   6, "",      "miles", R::minutes,      "",                           "",                      false},
    {15, "tennis- singles",            "tennis- singles",              "tennis- singles",        "tennis- singles",           "tennis- singles",         "tennis- singles",          "tennis- singles",   "tennis- singles",   true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "sets",    6, "",      "sets",  R::minutes,      "",                           "",                      true},
    {16, "tennis- doubles",            "tennis- doubles",              "tennis- doubles",        "tennis- doubles",           "tennis- doubles",         "tennis- doubles",          "tennis- doubles",   "tennis- doubles",   true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "sets",    6, "",      "sets",  R::minutes,      "",                           "",                      true},
    {17, "badminton- singles",         "badminton- singles",           "badminton- singles",     "badminton- singles",        "badminton- singles",      "badminton- singles",       "badminton-singles", "badminton-singles", true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "matches", 6, "",      "mtchs", R::minutes,      "",                           "",                      true},
    {18, "badminton- doubles",         "badminton- doubles",           "badminton- doubles",     "badminton- doubles",        "badminton- doubles",      "badminton- doubles",       "badminton-doubles", "badminton-doubles", true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "matches", 6, "",      "mtchs", R::minutes,      "",                           "",                      true},
    {19, "snow skiing- downhill",      "snow skiing downhill",         "snow skiing- downhill",  "snow skiing downhill",      "snow skiing downhill",    "snow skiing downhill",     "skiing- downhill",  "skiing- downhill",  true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {20, "water skiing",               "water skiing",                 "water skiing",           "water skiing",              "water skiing",            "water skiing",             "water skiing",      "water skiing",      true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {21, "cross country skiing",       "cross country skiing",         "cross country skiing",   "cross country skiing",      "cross country skiing",    "cross country skiing",     "x-country skiing",  "x-country skiing",  true,  distance,              P::rate,               B::time_whole_amount, false, "mins",  "miles",   6, "",      "miles", R::minutes,      "",                           "",                      true},
    {22, "skating- ice/roller",        "skating- ice/roller",          "skating- ice/roller",    "skating- ice/roller",       "skating- ice/roller",     "skating- ice/roller",      "skating-ice/rollr", "skating-ice/rollr", true,  distance,              P::rate,               B::time_whole_amount, false, "mins",  "miles",   6, "",      "miles", R::minutes,      "",                           "",                      true},
    {23, "volleyball",                 "volleyball",                   "volleyball",             "volleyball",                "volleyball",              "volleyball",               "volleyball",        "volleyball",        true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {24, "fencing",                    "fencing",                      "fencing",                "fencing",                   "fencing",                 "fencing",                  "fencing",           "fencing",           true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {25, "football/rugby",             "football/rugby",               "football/rugby",         "football/rugby",            "football/rugby",          "football/rugby",           "football/rugby",    "football/rugby",    true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {26, "wrestling",                  "wrestling",                    "wrestling",              "wrestling",                 "wrestling",               "wrestling",                "wrestling",         "wrestling",         true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {27, "calisthenics",               "calisthenics",                 "calisthenics",           "calisthenics",              "calisthenics",            "calisthenics",             "calisthenics",      "calisthenics",      true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {28, "treadmill",                  "treadmill",                    "treadmill",              "treadmill",                 "treadmill",               "treadmill",                "treadmill",         "treadmill",         true,  mph,                   P::treadmill,          B::treadmill,         false, "mins",  "",        0, "mph",   "mph",   R::minutes,      "",                           "",                      true},
    {29, "circuit weight training",    "circuit wgt- trng",            "circuit wgt training",   "circuit wgt training",      "circuit wgt training",    "circuit wgt training",     "circuit wgt trng",  "circuit wgt trng",  true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {30, "circuit wgt train- super",   "circuit wgt- super",           "circuit wgt- super",     "circuit wgt- super",        "circuit wgt- super",      "circuit wgt- super",       "circuit wgt-super", "circuit wgt-super", true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {31, "minitrampoline",             "minitrampoline",               "minitrampoline",         "minitrampoline",            "minitrampoline",          "minitrampoline",           "minitrampoline",    "minitrampoline",    true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {32, "aerobic classes/dancing",    "aerobic class/dance",          "aerobic classes/dance",  "aerobic classes/dancing",   "aerobic classes/dancing", "aerobic classes/dancing",  "aerobic class/dnc", "aerobic class/dnc", true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {33, "Air-Dyne Ergometer arms",    "Air-Dyne Ergometer arms",      "Air-Dyne Ergometr arms", "Air-Dyne Ergometer arms",   "Air-Dyne Ergometer arms", "Air-Dyne Ergometer arms",  "Air-Dyne arms",     "Air-Dyne arms",     true,  load,                  P::air_dyne_arms,      B::time_amount,       false, "mins",  "",        0, "load",  "load",  R::minutes,      "",                           "Air-Dyne Ergomtr arms", true},
    {34, "Air-Dyne Ergomtr arms/legs", "Air-Dyne Ergometer arms/legs", "Air-Dyne Erg arms/legs", "Air-Dyne Ergomt arms/legs", "Air-Dyne Ergo arms/legs", "Air-Dyne Ergom arms/legs", "Air-Dyne arm/legs", "Air-Dyne arm/legs", true,  load,                  P::air_dyne_arms_legs, B::time_amount,       false, "mins",  "",        0, "load",  "load",  R::minutes,      "AIR-DYNE ERGOMET ARMS/LEGS", "Air-Dyne arms/legs",    true},
    {35, "archery",                    "archery",                      "archery",                "archery",                   "archery",                 "archery",                  "archery",           "archery",           true,  arrows_rounds_targets, P::none,               B::whole_both,        true,  "mins",  "arrows",  6, "arrow", "arrow", R::whole_amount, "",                           "",                      true},
    {36, "back packing",               "back packing",                 "back packing",           "back packing",              "back packing",            "back packing",             "back packing",      "back packing",      true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {37, "baseball/softball",          "baseball/softball",            "baseball/softball",      "baseball/softball",         "baseball/softball",       "baseball/softball",        "baseball/softball", "baseball/softball", true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {38, "bowling",                    "bowling",                      "bowling",                "bowling",                   "bowling",                 "bowling",                  "bowling",           "bowling",           true,  games_sets_matches,    P::none,               B::whole_both,        true,  "mins",  "games",   6, "games", "games", R::whole_amount, "",                           "",                      true},
    {39, "canoe/kayak",                "canoe/kayak",                  "canoe/kayak",            "canoe/kayak",               "canoe/kayak",             "canoe/kayak",              "canoe/kayak",       "canoe/kayak",       true,  distance,              P::none,               B::whole_both,        true,  "mins",  "miles",   6, "miles", "miles", R::whole_amount, "",                           "",                      true},
    {40, "climbing",                   "climbing",                     "climbing",               "climbing",                  "climbing",                "climbing",                 "climbing",          "climbing",          true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {41, "horseback riding",           "horseback riding",             "horseback riding",       "horseback riding",          "horseback riding",        "horseback riding",         "horseback riding",  "horseback riding",  true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {42, "gymnastics",                 "gymnastics",                   "gymnastics",             "gymnastics",                "gymnastics",              "gymnastics",               "gymnastics",        "gymnastics",        true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {43, "judo/karate/tae kwon do",    "judo/karate/tae kwon do",      "judo/karate/tae kwon d", "judo/karate/tae kwon do",   "judo/karate/tae kwon do", "judo/karate/tae kwon do",  "judo/karat/tae kw", "judo/karat/tae kw", true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {44, "orienteering",               "orienteering",                 "orienteering",           "orienteering",              "orienteering",            "orienteering",             "orienteering",      "orienteering",      true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {45, "rifle",                      "rifle",                        "rifle",                  "rifle",                     "rifle",                   "rifle",                    "rifle",             "rifle",             true,  arrows_rounds_targets, P::none,               B::whole_both,        true,  "mins",  "rounds",  6, "rnds",  "rnds",  R::whole_amount, "",                           "",                      true},
    {46, "sailing",                    "sailing",                      "sailing",                "sailing",                   "sailing",                 "sailing",                  "sailing",           "sailing",           true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {47, "scuba/skin diving",          "scuba/skin diving",            "scuba/skin diving",      "scuba/skin diving",         "scuba/skin diving",       "scuba/skin diving",        "scuba/skin diving", "scuba/skin diving", true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
    {48, "skeet/trap shooting",        "skeet/trap shooting",          "skeet/trap shooting",    "skeet/trap shooting",       "skeet/trap shooting",     "skeet/trap shooting",      "skeet/trap shoot",  "skeet/trap shoot",  true,  arrows_rounds_targets, P::none,               B::whole_both,        true,  "mins",  "targets", 6, "targt", "targt", R::whole_amount, "",                           "",                      true},
    {49, "table tennis",               "table tennis",                 "table tennis",           "table tennis",              "table tennis",            "table tennis",             "table tennis",      "table tennis",      true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      "",      R::minutes,      "",                           "",                      true},
}};
// clang-format on

constexpr bool codes_in_order() {
  // Walks every row, so a row that is left out in the middle, doubled or swapped shows up as a
  // code that does not match its position. Row 0 must hold code 1 and row 48 code 49.
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    if (kCatalogue[i].code != static_cast<int>(i) + 1) return false;
  }
  return true;
}
// Evaluated while compiling, so a misplaced row stops the build. This is what allows catalogue()
// to index by code without comparing the code it finds.
static_assert(codes_in_order());

// field_sequence() knows the treadmill by this number, while calories() knows it by
// PointsRule::treadmill. The two must keep pointing at the same row, or the elevation would be
// asked for one exercise and used for another.
constexpr int kTreadmill = 28;

}  // namespace

// The span looks straight into the constant table, in table order. That order is no index by
// Field; to find one field use field_spec().
std::span<const FieldSpec> field_table() {
  return kFields;
}

// Searches by the field value, so the rows of kFields may be reordered freely. The reference
// points into the constant table and the caller has nothing to release.
const FieldSpec& field_spec(Field field) {
  for (const auto& f : kFields) {
    if (f.field == field) return f;
  }
  // Field none has no row and ends up here as well. A caller that passes an exercise's
  // amount_field must first check that the exercise has one, as field_sequence() does before it
  // adds the field.
  throw std::invalid_argument("field_spec: no such field");
}

// The one way from a code to its row, used by the other lookups here and by calories(). Codes
// count from 1 and the array from 0, so code 13, golf, is element 12.
const CatalogueEntry& catalogue(int code) {
  // The check has to come before the subtraction and the cast: code 0 would become -1 and then a
  // huge unsigned index, far outside the array. Callers that may hold a damaged code should test
  // it first or be ready for the exception; counts_holes() and distance_in_yards() do the test
  // themselves.
  if (code < kFirstCode || code > kLastCode) throw std::out_of_range("catalogue: no such code");
  return kCatalogue[static_cast<std::size_t>(code - 1)];
}

// For callers that go through all exercises in code order. Elements are counted from 0, so an
// element's code is its position plus one; for a single code catalogue() does that step and checks
// the range.
std::span<const CatalogueEntry> catalogue_table() {
  return kCatalogue;
}

// Gives a string of exactly kNameWidth characters, so that whatever is printed after the name
// starts in the same column for every exercise.
std::string padded_name(const CatalogueEntry& entry) {
  std::string s(entry.name);
  // resize works both ways: a shorter name is filled with blanks and a longer one would be cut at
  // kNameWidth.
  s.resize(kNameWidth, ' ');
  return s;
}

// The fields of an exercise in the order time, amount, elevation, leaving out those it does not
// have. Soccer gives time alone, swimming gives time and distance, golf gives holes alone, and the
// treadmill gives time, mph and elev_factor. An unknown code throws from catalogue().
std::vector<Field> field_sequence(int code) {
  const CatalogueEntry& e = catalogue(code);
  std::vector<Field> fields;
  // Golf is the one row that does not ask a time: its holes field fills the entry's time instead,
  // so asking both would write the same value twice. The name time is the Field enumerator brought
  // in by the using enum above, not the C library function.
  if (e.asks_time) fields.push_back(time);
  // An exercise without an amount, such as soccer, has none in this column. none must not get into
  // the sequence, because field_spec() has no row for it and throws.
  if (e.amount_field != none) fields.push_back(e.amount_field);
  // The elevation is an extra beside the amount, which for the treadmill is its mph. The
  // catalogue's amount column has room for one field, so this one is added by code.
  if (code == kTreadmill) fields.push_back(elev_factor);
  return fields;
}

// Builds the text from the two limits, so prompts follow when the catalogue grows. The caller
// supplies everything that stands between the numbers, blanks included: " TO " gives "1 TO 49".
std::string code_range_text(std::string_view between) {
  return std::to_string(kFirstCode) + std::string(between) + std::to_string(kLastCode);
}

namespace {

// The same range that catalogue() enforces, but as a question instead of an exception.
bool known(int code) {
  return code >= kFirstCode && code <= kLastCode;
}

}  // namespace

// True for golf alone, whose time field and minutes total hold holes. Calories, the rounding of
// the totals and the unit shown in rankings all depend on this answer.
bool counts_holes(int code) {
  // The range test comes first and short-circuits, so a code outside the catalogue gives false
  // where catalogue() would throw. That lets a caller ask about a code read from a record before
  // it has checked it.
  return known(code) && catalogue(code).points_rule == PointsRule::golf;
}

// Several exercises share the distance field, among them walking, rowing and canoeing, and their
// units in the table are miles. Swimming is the one counted in yards, and the field alone does not
// tell which it is.
bool distance_in_yards(int code) {
  // As in counts_holes(), an unknown code gives false instead of an exception.
  return known(code) && catalogue(code).points_rule == PointsRule::swimming;
}

// The upper-case name for rankings. It returns a string of its own because the capitals are not
// stored in the table; ranking_list_name() can return a view since it changes nothing.
std::string ranking_name(const CatalogueEntry& entry) {
  // An override is returned exactly as it stands, without being put into capitals. Code 34 needs
  // it: its name would become "AIR-DYNE ERGOMTR ARMS/LEGS", while the ranking shows "AIR-DYNE
  // ERGOMET ARMS/LEGS".
  if (!entry.ranking_name_as_printed.empty()) return std::string(entry.ranking_name_as_printed);
  std::string upper(entry.name);
  // The cast to unsigned char is required, since std::toupper has undefined behaviour for negative
  // values and a plain char may be negative. Blanks, hyphens and slashes pass through unchanged,
  // so "skating- ice/roller" becomes "SKATING- ICE/ROLLER".
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Its signature fits the name_of parameter of code_list_row(), so it can be passed there directly.
std::string_view ranking_list_name(const CatalogueEntry& entry) {
  // The short name wins where the row has one: code 34 appears as "Air-Dyne arms/legs" instead of
  // its longer list_name. The view points into the constant table and so outlives the call, and
  // the letters keep their case.
  return entry.ranking_list_short_name.empty() ? entry.list_name : entry.ranking_list_short_name;
}

// The unit has to match the total by which the exercise is ranked, not merely the amount it
// records. Handball records games but is ranked by minutes, so its unit here is "minutes" and not
// its summary unit "games".
std::string_view ranked_unit(const CatalogueEntry& entry) {
  // Both kinds of amount ranking, real and whole, show the amount's own unit: miles for code 1,
  // yards for code 3, arrows for code 35. A row ranked by an amount therefore needs a
  // summary_unit.
  if (entry.ranked != RankedTotal::minutes) return entry.summary_unit;
  // Golf is ranked by its minutes total too, but that total was filled from the holes in the time
  // field, so 36 in it means 36 holes.
  return counts_holes(entry.code) ? "holes" : "minutes";
}

// Builds one printed line of the code list. row counts from 0 and must stay below kCodeListRows,
// which is not checked here. Codes run down the columns, so the neighbour to the right is
// kCodeListRows higher. name_of chooses which of an exercise's names is shown, and closing is an
// optional extra entry for the last place of the list.
std::string code_list_row(int row, std::string_view (*name_of)(const CatalogueEntry&),
                          std::optional<ListedCode> closing) {
  // The name columns' widths; the last column takes what it needs.
  constexpr std::array<std::size_t, kCodeListColumns - 1> kNameWidths = {25, 22};
  std::string line;
  for (int column = 0; column < kCodeListColumns; ++column) {
    // With R for kCodeListRows, row 0 holds codes 1, 1 + R, 1 + 2R and so on, and the last row of
    // column 0 holds R, directly before the code at the top of column 1.
    const int code = row + 1 + column * kCodeListRows;
    std::optional<ListedCode> cell;
    // Past the last code there is no row to look up, and catalogue() would throw; the cell stays
    // empty unless the closing entry belongs there.
    if (code <= kLastCode) {
      cell = ListedCode{code, name_of(catalogue(code))};
    } else if (closing && column == kCodeListColumns - 1 && row == kCodeListRows - 1) {
      // The closing entry takes the bottom place of the last column, and only if no exercise code
      // falls there. Its number and name are printed as given and need not be in the catalogue.
      cell = closing;
    }
    // Codes grow from left to right, so after an empty cell no exercise can follow in this row.
    // Stopping here also means that the closing entry is reached only when the columns before it
    // are filled.
    if (!cell) break;
    std::string name(cell->name);
    // Pads the name so that the next column starts at a fixed place: "swimming" in the first
    // column gets 17 blanks to reach 25. std::max keeps resize from cutting a name longer than its
    // column; such a name pushes the rest of the line to the right. The last column is left out
    // because nothing follows it, and kNameWidths has no entry for it.
    if (column < kCodeListColumns - 1) name.resize(std::max(name.size(), kNameWidths[column]), ' ');
    // The number is formatted to width 2, so that one-digit and two-digit codes line up and the
    // names begin in the same place.
    line += values::format_int(cell->code, 2) + " " + name;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // The padding of the last filled cell has been removed by now, so a row that ends early carries
  // no blanks at its end. A row without any cell comes back as an empty string.
  return line;
}

}  // namespace kelv::scoring
