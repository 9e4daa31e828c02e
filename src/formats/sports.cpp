#include "formats/sports.h"

#include <string>

namespace kelv::formats {

namespace {

// A code takes an activity only when what the file measures is what the code asks: minutes,
// with a distance or nothing more. Codes that need a speed, load, steps, holes or a count the
// files do not give (stationary cycling, treadmill, golf, ...) get no row, or a row with 0.
constexpr SportRule kRules[] = {
    // Walking, jogging and running are one code, scored by speed and distance.
    {"running", "", 1, "running is walking/jogging/running"},
    {"run", "", 1, "running is walking/jogging/running"},
    {"jogging", "", 1, "jogging is walking/jogging/running"},
    {"trail_running", "", 1, "trail running is running"},
    {"treadmill_running", "", 1,
     "the watch measures the distance; the treadmill code needs a speed and elevation"},
    {"street_running", "", 1, "running"},
    {"track_running", "", 1, "running"},
    {"indoor_running", "", 1, "running"},
    {"virtual_run", "", 1, "running"},
    {"walking", "", 1, "walking is walking/jogging/running"},
    {"walk", "", 1, "walking is walking/jogging/running"},
    {"casual_walking", "", 1, "walking"},
    {"speed_walking", "", 1, "walking"},
    {"indoor_walking", "", 1, "walking"},
    {"hiking", "", 1, "hiking is walking, scored by speed and distance"},
    {"hike", "", 1, "hiking is walking, scored by speed and distance"},
    {"fitness_equipment", "treadmill", 1,
     "the watch measures the distance; the treadmill code needs a speed and elevation"},
    {"fitness_equipment", "indoor_running", 1, "running"},
    {"fitness_equipment", "indoor_walking", 1, "walking"},
    // Outdoor cycling of any kind; indoors the stationary codes need a speed or load.
    {"cycling", "", 2, "cycling outdoors"},
    {"biking", "", 2, "cycling outdoors"},
    {"ride", "", 2, "cycling outdoors"},
    {"road_biking", "", 2, "cycling outdoors"},
    {"road_cycling", "", 2, "cycling outdoors"},
    {"mountain_biking", "", 2, "cycling outdoors"},
    {"gravel_cycling", "", 2, "cycling outdoors"},
    {"cyclocross", "", 2, "cycling outdoors"},
    {"bmx", "", 2, "cycling outdoors"},
    {"recumbent_cycling", "", 2, "cycling outdoors"},
    {"hand_cycling", "", 2, "cycling outdoors"},
    {"cycling", "indoor_cycling", 0,
     "indoor cycling: the stationary cycling codes need a speed or a load"},
    {"cycling", "spin", 0, "indoor cycling: the stationary cycling codes need a speed or a load"},
    {"cycling", "virtual_activity", 0,
     "indoor cycling: the stationary cycling codes need a speed or a load"},
    {"cycling", "indoor_hand_cycling", 0,
     "indoor cycling: the stationary cycling codes need a speed or a load"},
    {"indoor_cycling", "", 0,
     "indoor cycling: the stationary cycling codes need a speed or a load"},
    {"virtual_ride", "", 0, "indoor cycling: the stationary cycling codes need a speed or a load"},
    {"e_biking", "", 0, "a motor helps; outdoor cycling's points would credit the motor"},
    {"e_bike_ride", "", 0, "a motor helps; outdoor cycling's points would credit the motor"},
    {"e_mountain_bike_ride", "", 0,
     "a motor helps; outdoor cycling's points would credit the motor"},
    // Swimming in a pool or open water, in yards.
    {"swimming", "", 3, "swimming"},
    {"swim", "", 3, "swimming"},
    {"lap_swimming", "", 3, "swimming in a pool"},
    {"pool_swimming", "", 3, "swimming in a pool"},
    {"open_water_swimming", "", 3, "swimming in open water"},
    // Rowing, on water or on a machine, in miles.
    {"rowing", "", 14, "rowing"},
    {"indoor_rowing", "", 14, "rowing on a machine"},
    {"fitness_equipment", "indoor_rowing", 14, "rowing on a machine"},
    // Skiing and skating.
    {"cross_country_skiing", "", 21, "cross country skiing"},
    {"nordic_ski", "", 21, "cross country skiing"},
    {"skate_skiing", "", 21, "cross country skiing"},
    {"backcountry_skiing", "", 21, "cross country skiing"},
    {"alpine_skiing", "", 19, "downhill skiing"},
    {"alpine_ski", "", 19, "downhill skiing"},
    {"downhill_skiing", "", 19, "downhill skiing"},
    {"resort_skiing", "", 19, "downhill skiing"},
    {"snowboarding", "", 19, "snowboarding scores as downhill skiing"},
    {"snowboard", "", 19, "snowboarding scores as downhill skiing"},
    {"ice_skating", "", 22, "skating"},
    {"ice_skate", "", 22, "skating"},
    {"inline_skating", "", 22, "skating"},
    {"inline_skate", "", 22, "skating"},
    {"skating", "", 22, "skating"},
    {"water_skiing", "", 20, "water skiing"},
    // Team and racket sports: their codes take the minutes (tennis its games too, left 0).
    {"soccer", "", 5, "soccer"},
    {"basketball", "", 7, "basketball"},
    {"tennis", "", 15, "tennis; a file does not say singles or doubles, so singles, with 0 games"},
    {"hockey", "", 4, "hockey/lacrosse"},
    {"ice_hockey", "", 4, "hockey/lacrosse"},
    {"field_hockey", "", 4, "hockey/lacrosse"},
    {"lacrosse", "", 4, "hockey/lacrosse"},
    {"volleyball", "", 23, "volleyball"},
    {"american_football", "", 25, "football/rugby"},
    {"rugby", "", 25, "football/rugby"},
    {"baseball", "", 37, "baseball/softball"},
    {"softball", "", 37, "baseball/softball"},
    {"table_tennis", "", 49, "table tennis"},
    {"racket", "table_tennis", 49, "table tennis"},
    {"fencing", "", 24, "fencing"},
    {"wrestling", "", 26, "wrestling"},
    // Others whose codes take the minutes, or the minutes and a distance.
    {"kayaking", "", 39, "canoe/kayak"},
    {"canoeing", "", 39, "canoe/kayak"},
    {"paddling", "", 39, "canoe/kayak"},
    {"rock_climbing", "", 40, "climbing"},
    {"climbing", "", 40, "climbing"},
    {"horseback_riding", "", 41, "horseback riding"},
    {"sailing", "", 46, "sailing"},
    {"diving", "", 47, "scuba/skin diving"},
    {"snorkeling", "", 47, "scuba/skin diving"},
    {"dance", "", 32, "aerobic classes/dancing"},
    // Sports the log has no code for, said so instead of a bare "no code".
    {"golf", "", 0, "golf is logged by its holes, which the file does not give"},
    {"training", "", 0, "no code for training (strength, yoga, cardio)"},
    {"strength_training", "", 0, "no code for strength training"},
    {"yoga", "", 0, "no code for yoga"},
    {"multisport", "", 0, "a multisport summary; its parts are activities of their own"},
    {"transition", "", 0, "a transition between the parts of a multisport activity"},
};

}  // namespace

std::span<const SportRule> sport_rules() {
  return kRules;
}

std::string sport_key(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key += c;
    }
  }
  return key;
}

const SportRule* find_sport_rule(std::string_view sport, std::string_view sub_sport) {
  const std::string s = sport_key(sport);
  const std::string sub = sport_key(sub_sport);
  const SportRule* alone = nullptr;
  for (const SportRule& r : kRules) {
    if (sport_key(r.sport) != s) continue;
    if (r.sub_sport.empty()) {
      if (!alone) alone = &r;
    } else if (!sub.empty() && sport_key(r.sub_sport) == sub) {
      return &r;
    }
  }
  return alone;
}

}  // namespace kelv::formats
