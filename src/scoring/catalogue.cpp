/*
 * Holds two constant tables, one describing the measurement fields and one describing the
 * exercises, and answers lookups on them. An exercise code leads by position to its catalogue row;
 * field_sequence turns that row into the ordered fields to ask for, and field_spec gives the name,
 * limits and target value of each such field. Both tables are constexpr, so they are checked while
 * compiling, need no set-up call and can be read from any thread. References and spans handed out
 * point into them and stay valid for the life of the program.
 */
#include "scoring/catalogue.h"

#include <array>
#include <stdexcept>

namespace kelv::scoring {

namespace {

using enum Field;
// A short alias that keeps the highest column of the table below narrow. It means "no upper limit"
// and is a double, so it must not be confused with Field::none, which the using enum above makes
// available here as plain none. In the table below only LOAD, with 10, and ELEV FACTOR, with 30,
// carry a real upper limit.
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

// Rows are filled by position, so the columns must follow the member order of CatalogueEntry. Most
// columns are string_view, and two of them swapped would still compile and merely print the wrong
// wording. The columns also move together: a row with P::rate takes time_only when it has no
// amount field and time_whole_amount when it has one, while a row with P::none takes whole_time or
// whole_both in the same way and sets whole_minutes. A summary width of 0 goes with an empty
// summary unit. The name column may be at most 26 characters, because padded_name cuts anything
// longer.
constexpr std::array<CatalogueEntry, 49> kCatalogue{{
    //   name                          list_name                       viewer_name               viewer_summary_name          code_list_name             report_summary_name         detail_name          award_name           time   amount field           points                 block                 whole_minutes time_unit summary_unit width detail_unit award_unit
    { 1, "walking/jogging/running",    "walking/jogging/running",      "walk/jog/run",           "walking/jogging/running",   "walking/jogging/running", "walking/jogging/running",  "walk/jog/run",      "walk/jog/run",      true,  distance,              P::walk_run,           B::time_amount,       false, "mins",  "miles",   8, "miles", "miles"},
    { 2, "cycling- outdoors",          "bicycling- outdoors",          "cycling- outdoors",      "cycling- outdoors",         "cycling- outdoors",       "cycling- outdoors",        "cycling- outdoors", "cycling- outdoors", true,  distance,              P::outdoor_cycling,    B::time_amount,       false, "mins",  "miles",   8, "miles", "miles"},
    { 3, "swimming",                   "swimming",                     "swimming",               "swimming",                  "swimming",                "swimming",                 "swimming",          "swimming",          true,  distance,              P::swimming,           B::time_amount,       false, "mins",  "yards",   8, "yards", "yards"},
    { 4, "hockey/lacrosse",            "hockey/lacrosse",              "hockey/lacrosse",        "hockey/lacrosse",           "hockey/lacrosse",         "hockey/lacrosse",          "hockey/lacrosse",   "hockey/lacrosse",   true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    { 5, "soccer",                     "soccer",                       "soccer",                 "soccer",                    "soccer",                  "soccer",                   "soccer",            "soccer",            true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    { 6, "handball/squash/racqtball",  "hndball/squash/racqtbll",      "hndball/squash/rcqtbll", "hndball/squash/racqtball",  "handball/squash/racqtbl", "hndball/squash/racqtball", "hnd/rqtbll/squash", "hnd/rktbll/squash", true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "games",   6, "",      "games"},
    { 7, "basketball",                 "basketball",                   "basketball",             "basketball",                "basketball",              "basketball",               "basketball",        "basketball",        true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    { 8, "stationary running",         "stationary running",           "stationary running",     "stationary running",        "stationary running",      "stationary running",       "stat running",      "stat running",      true,  steps_per_min,         P::stationary_running, B::time_amount,       false, "mins",  "",        0, "steps", "steps"},
    { 9, "stat cycling- screw down",   "stat cycling- screw dwn",      "stat cycling-screw dwn", "stat cycling- screw down",  "stat. cycling- scrw dwn", "stat cycling- screw down", "stat cycl-scrw dn", "stat cycl-scrw dn", true,  mph,                   P::screw_down_chart,   B::time_amount,       false, "mins",  "",        0, "mph",   "mph"},
    {10, "stat cycling- calibrated",   "stat cycling- calibratd",      "stat cycling-calibratd", "stat cycling- calibrated",  "stat. cycling- calibrtd", "stat cycling- calibrated", "stat cycl-calbrtd", "stat cycl-calbrtd", true,  load,                  P::calibrated_chart,   B::time_amount,       false, "mins",  "",        0, "load",  "load"},
    {11, "stair climbing",             "stair climbing",               "stair climbing",         "stair climbing",            "stair climbing",          "stair climbing",           "stair climbing",    "stair climbing",    true,  total_steps,           P::stair_climbing,     B::time_amount,       false, "mins",  "",        0, "steps", "steps"},
    {12, "rope skipping",              "rope skipping",                "rope skipping",          "rope skipping",             "rope skipping",           "rope skipping",            "rope skipping",     "rope skipping",     true,  steps_per_min,         P::rope_skipping,      B::time_amount,       false, "mins",  "",        0, "steps", "steps"},
    {13, "golf",                       "golf",                         "golf",                   "golf",                      "golf",                    "golf",                     "golf",              "golf",              false, holes,                 P::golf,               B::whole_time,        false, "holes", "",        0, "",      ""},
    {14, "rowing",                     "rowing",                       "rowing",                 "rowing",                    "rowing",                  "rowing",                   "rowing",            "rowing",            true,  distance,              P::rate,               B::time_whole_amount, false, "mins",  "miles",   6, "",      "miles"},
    {15, "tennis- singles",            "tennis- singles",              "tennis- singles",        "tennis- singles",           "tennis- singles",         "tennis- singles",          "tennis- singles",   "tennis- singles",   true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "sets",    6, "",      "sets"},
    {16, "tennis- doubles",            "tennis- doubles",              "tennis- doubles",        "tennis- doubles",           "tennis- doubles",         "tennis- doubles",          "tennis- doubles",   "tennis- doubles",   true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "sets",    6, "",      "sets"},
    {17, "badminton- singles",         "badminton- singles",           "badminton- singles",     "badminton- singles",        "badminton- singles",      "badminton- singles",       "badminton-singles", "badminton-singles", true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "matches", 6, "",      "mtchs"},
    {18, "badminton- doubles",         "badminton- doubles",           "badminton- doubles",     "badminton- doubles",        "badminton- doubles",      "badminton- doubles",       "badminton-doubles", "badminton-doubles", true,  games_sets_matches,    P::rate,               B::time_whole_amount, false, "mins",  "matches", 6, "",      "mtchs"},
    {19, "snow skiing- downhill",      "snow skiing downhill",         "snow skiing- downhill",  "snow skiing downhill",      "snow skiing downhill",    "snow skiing downhill",     "skiing- downhill",  "skiing- downhill",  true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {20, "water skiing",               "water skiing",                 "water skiing",           "water skiing",              "water skiing",            "water skiing",             "water skiing",      "water skiing",      true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {21, "cross country skiing",       "cross country skiing",         "cross country skiing",   "cross country skiing",      "cross country skiing",    "cross country skiing",     "x-country skiing",  "x-country skiing",  true,  distance,              P::rate,               B::time_whole_amount, false, "mins",  "miles",   6, "",      "miles"},
    {22, "skating- ice/roller",        "skating- ice/roller",          "skating- ice/roller",    "skating- ice/roller",       "skating- ice/roller",     "skating- ice/roller",      "skating-ice/rollr", "skating-ice/rollr", true,  distance,              P::rate,               B::time_whole_amount, false, "mins",  "miles",   6, "",      "miles"},
    {23, "volleyball",                 "volleyball",                   "volleyball",             "volleyball",                "volleyball",              "volleyball",               "volleyball",        "volleyball",        true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {24, "fencing",                    "fencing",                      "fencing",                "fencing",                   "fencing",                 "fencing",                  "fencing",           "fencing",           true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {25, "football/rugby",             "football/rugby",               "football/rugby",         "football/rugby",            "football/rugby",          "football/rugby",           "football/rugby",    "football/rugby",    true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {26, "wrestling",                  "wrestling",                    "wrestling",              "wrestling",                 "wrestling",               "wrestling",                "wrestling",         "wrestling",         true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {27, "calisthenics",               "calisthenics",                 "calisthenics",           "calisthenics",              "calisthenics",            "calisthenics",             "calisthenics",      "calisthenics",      true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {28, "treadmill",                  "treadmill",                    "treadmill",              "treadmill",                 "treadmill",               "treadmill",                "treadmill",         "treadmill",         true,  mph,                   P::treadmill,          B::treadmill,         false, "mins",  "",        0, "mph",   "mph"},
    {29, "circuit weight training",    "circuit wgt- trng",            "circuit wgt training",   "circuit wgt training",      "circuit wgt training",    "circuit wgt training",     "circuit wgt trng",  "circuit wgt trng",  true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {30, "circuit wgt train- super",   "circuit wgt- super",           "circuit wgt- super",     "circuit wgt- super",        "circuit wgt- super",      "circuit wgt- super",       "circuit wgt-super", "circuit wgt-super", true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {31, "minitrampoline",             "minitrampoline",               "minitrampoline",         "minitrampoline",            "minitrampoline",          "minitrampoline",           "minitrampoline",    "minitrampoline",    true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {32, "aerobic classes/dancing",    "aerobic class/dance",          "aerobic classes/dance",  "aerobic classes/dancing",   "aerobic classes/dancing", "aerobic classes/dancing",  "aerobic class/dnc", "aerobic class/dnc", true,  none,                  P::rate,               B::time_only,         false, "mins",  "",        0, "",      ""},
    {33, "Air-Dyne Ergometer arms",    "Air-Dyne Ergometer arms",      "Air-Dyne Ergometr arms", "Air-Dyne Ergometer arms",   "Air-Dyne Ergometer arms", "Air-Dyne Ergometer arms",  "Air-Dyne arms",     "Air-Dyne arms",     true,  load,                  P::air_dyne,           B::time_amount,       false, "mins",  "",        0, "load",  "load"},
    {34, "Air-Dyne Ergomtr arms/legs", "Air-Dyne Ergometer arms/legs", "Air-Dyne Erg arms/legs", "Air-Dyne Ergomt arms/legs", "Air-Dyne Ergo arms/legs", "Air-Dyne Ergom arms/legs", "Air-Dyne arm/legs", "Air-Dyne arm/legs", true,  load,                  P::air_dyne,           B::time_amount,       false, "mins",  "",        0, "load",  "load"},
    {35, "archery",                    "archery",                      "archery",                "archery",                   "archery",                 "archery",                  "archery",           "archery",           true,  arrows_rounds_targets, P::none,               B::whole_both,        true,  "mins",  "arrows",  6, "arrow", "arrow"},
    {36, "back packing",               "back packing",                 "back packing",           "back packing",              "back packing",            "back packing",             "back packing",      "back packing",      true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {37, "baseball/softball",          "baseball/softball",            "baseball/softball",      "baseball/softball",         "baseball/softball",       "baseball/softball",        "baseball/softball", "baseball/softball", true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {38, "bowling",                    "bowling",                      "bowling",                "bowling",                   "bowling",                 "bowling",                  "bowling",           "bowling",           true,  games_sets_matches,    P::none,               B::whole_both,        true,  "mins",  "games",   6, "games", "games"},
    {39, "canoe/kayak",                "canoe/kayak",                  "canoe/kayak",            "canoe/kayak",               "canoe/kayak",             "canoe/kayak",              "canoe/kayak",       "canoe/kayak",       true,  distance,              P::none,               B::whole_both,        true,  "mins",  "miles",   6, "miles", "miles"},
    {40, "climbing",                   "climbing",                     "climbing",               "climbing",                  "climbing",                "climbing",                 "climbing",          "climbing",          true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {41, "horseback riding",           "horseback riding",             "horseback riding",       "horseback riding",          "horseback riding",        "horseback riding",         "horseback riding",  "horseback riding",  true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {42, "gymnastics",                 "gymnastics",                   "gymnastics",             "gymnastics",                "gymnastics",              "gymnastics",               "gymnastics",        "gymnastics",        true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {43, "judo/karate/tae kwon do",    "judo/karate/tae kwon do",      "judo/karate/tae kwon d", "judo/karate/tae kwon do",   "judo/karate/tae kwon do", "judo/karate/tae kwon do",  "judo/karat/tae kw", "judo/karat/tae kw", true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {44, "orienteering",               "orienteering",                 "orienteering",           "orienteering",              "orienteering",            "orienteering",             "orienteering",      "orienteering",      true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {45, "rifle",                      "rifle",                        "rifle",                  "rifle",                     "rifle",                   "rifle",                    "rifle",             "rifle",             true,  arrows_rounds_targets, P::none,               B::whole_both,        true,  "mins",  "rounds",  6, "rnds",  "rnds"},
    {46, "sailing",                    "sailing",                      "sailing",                "sailing",                   "sailing",                 "sailing",                  "sailing",           "sailing",           true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {47, "scuba/skin diving",          "scuba/skin diving",            "scuba/skin diving",      "scuba/skin diving",         "scuba/skin diving",       "scuba/skin diving",        "scuba/skin diving", "scuba/skin diving", true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
    {48, "skeet/trap shooting",        "skeet/trap shooting",          "skeet/trap shooting",    "skeet/trap shooting",       "skeet/trap shooting",     "skeet/trap shooting",      "skeet/trap shoot",  "skeet/trap shoot",  true,  arrows_rounds_targets, P::none,               B::whole_both,        true,  "mins",  "targets", 6, "targt", "targt"},
    {49, "table tennis",               "table tennis",                 "table tennis",           "table tennis",              "table tennis",            "table tennis",             "table tennis",      "table tennis",      true,  none,                  P::none,               B::whole_time,        true,  "mins",  "",        0, "",      ""},
}};
// clang-format on

constexpr bool codes_in_order() {
  // Runs over the array's own size rather than kLastCode. If the declared size were raised without
  // adding a row, the extra element would be value-initialised with code 0, and the comparison
  // below would catch it.
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    // Index 0 must hold code 1, index 27 code 28 and index 48 code 49. A duplicate, a gap or two
    // rows swapped breaks the match at the first row out of place. The cast makes the comparison
    // one between ints and avoids mixing signed and unsigned values.
    if (kCatalogue[i].code != static_cast<int>(i) + 1) return false;
  }
  // Reached only when each row sits at index code - 1, which is the property catalogue relies on
  // to index without searching.
  return true;
}
// Stops the build when a row is out of place, so catalogue needs no check of the row it returns.
// When a code is added, its row goes at the end, and the array size and kLastCode have to grow
// together: the size decides how many rows exist, while kLastCode decides which codes catalogue
// accepts.
static_assert(codes_in_order());

// The one code that asks for two fields after TIME. A catalogue row has room for a single amount
// field, which for this code is mph, so field_sequence adds the elevation by comparing against
// this constant. It must stay equal to the code of the treadmill row; the compile-time check
// covers the order of the codes, not this link.
constexpr int kTreadmill = 28;

}  // namespace

// Two fields can fill the same value of an entry: both TIME and NO. OF HOLES are marked
// Fills::time, so a golf entry keeps its hole count where other exercises keep minutes. Code that
// walks this table should therefore go by the fills member and not assume one field for each
// value. ELEV FACTOR is the only row that fills the elevation.
std::span<const FieldSpec> field_table() {
  // The span is a view of the static array, not a copy, so it costs nothing to return and the
  // caller has nothing to free.
  return kFields;
}

// Finds the row by comparing the field itself, not by using the enum value as an index.
// Field::none comes first in the enum and has no row, so an index would be off by one, and the
// rows may be reordered without affecting this lookup.
const FieldSpec& field_spec(Field field) {
  for (const auto& f : kFields) {
    // Iterating by const reference matters here: the returned reference must be bound to the
    // element in kFields. With a by-value loop variable it would dangle as soon as the function
    // returned.
    if (f.field == field) return f;
  }
  // Field::none ends up here, as would a new enumerator added without a row in kFields. The fields
  // returned by field_sequence do not, since it leaves none out and the other enumerators all have
  // a row.
  throw std::invalid_argument("field_spec: no such field");
}

// Gives direct access by code, with no search, because the row order is proved at compile time.
// The result refers to the static table, so callers may keep the reference.
const CatalogueEntry& catalogue(int code) {
  // The range check has to come before the subtraction and cast below. Code 0 would otherwise
  // become -1 and then a huge unsigned index, and std::array's operator[] is not required to check
  // its argument.
  if (code < kFirstCode || code > kLastCode) throw std::out_of_range("catalogue: no such code");
  // Codes count from 1 and the array from 0, so code 13 reads index 12, the golf row.
  return kCatalogue[static_cast<std::size_t>(code - 1)];
}

// Rows come in ascending code order without gaps, so a caller that walks the span meets code 1
// first and can take the position plus one as the code.
std::span<const CatalogueEntry> catalogue_table() {
  return kCatalogue;
}

// Works from the name member only; the wordings for the individual screens and reports are left
// unpadded. The result is an owned string, independent of the table.
std::string padded_name(const CatalogueEntry& entry) {
  std::string s(entry.name);
  // Resizing works in both directions. "golf" gains 22 blanks to reach 26, "Air-Dyne Ergomtr
  // arms/legs" is already exactly 26 and stays as it is, and a longer name would silently lose its
  // tail.
  s.resize(kNameWidth, ' ');
  return s;
}

// Builds the list in the order the questions are put. Code 4 gives just TIME, code 1 gives TIME
// and DISTANCE, code 13 gives only NO. OF HOLES, and code 28 gives TIME, MPH and ELEV FACTOR. The
// list is never empty, because the one row that does not ask for TIME has an amount field.
std::vector<Field> field_sequence(int code) {
  // An invalid code throws std::out_of_range here, before any list is built, so callers never
  // receive a partial or empty sequence for one.
  const CatalogueEntry& e = catalogue(code);
  std::vector<Field> fields;
  // The plain name time is Field::time, brought in by the using enum at the top, and not the C
  // library function. Golf is the row that skips this step.
  if (e.asks_time) fields.push_back(time);
  // Leaving none out is what allows each element of the result to be passed to field_spec, which
  // throws for Field::none.
  if (e.amount_field != none) fields.push_back(e.amount_field);
  // Has to stay after the amount field, since the elevation is asked for after the speed.
  if (code == kTreadmill) fields.push_back(elev_factor);
  return fields;
}

}  // namespace kelv::scoring
