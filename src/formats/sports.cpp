/*
 * Maps the sport names found in activity files to exercise codes through a constant table, each
 * row with the reason for its code. Names are compared by a reduced key of lower-case letters and
 * digits, so spelling variants meet in one row. A lookup scans the table for the sport and
 * sub-sport together and falls back to the row for the sport alone. Sports given as a number need
 * translating to a name first, as no row has a number for its sport. The functions keep no state
 * and return views or pointers into constant data.
 */
#include "formats/sports.h"

#include <string>

namespace kelv::formats {

namespace {

// A code takes an activity only when what the file measures is what the code asks: minutes,
// with a distance, a speed (the stationary cycling chart) or a count that does not change the
// points, left blank. Codes that need a load, steps, holes or an elevation the files do not
// give get no row; sports without a code get one with 0 and the reason. Every sport and
// sub_sport of the FIT profile is here or takes its sport's row.
constexpr SportRule kRules[] = {
    // Walking, jogging and running are one code, scored by speed and distance.
    {"running", "", 1, "running is walking/jogging/running"},
    {"run", "", 1, "running is walking/jogging/running"},
    {"jogging", "", 1, "running is walking/jogging/running"},
    {"trail_running", "", 1, "running"},
    {"trail_run", "", 1, "running"},
    {"street_running", "", 1, "running"},
    {"track_running", "", 1, "running"},
    {"indoor_running", "", 1, "running"},
    {"virtual_run", "", 1, "running"},
    {"ultra_run", "", 1, "running"},
    {"treadmill_running", "", 1,
     "the watch measures the distance; the treadmill code needs a speed and elevation"},
    {"running", "treadmill", 1,
     "the watch measures the distance; the treadmill code needs a speed and elevation"},
    {"walking", "", 1, "walking is walking/jogging/running"},
    {"walk", "", 1, "walking is walking/jogging/running"},
    {"casual_walking", "", 1, "walking"},
    {"speed_walking", "", 1, "walking"},
    {"indoor_walking", "", 1, "walking"},
    {"hiking", "", 1, "hiking is walking, scored by speed and distance"},
    {"hike", "", 1, "hiking is walking, scored by speed and distance"},
    {"snowshoeing", "", 1, "snowshoeing is walking, scored by speed and distance"},
    {"snowshoe", "", 1, "snowshoeing is walking, scored by speed and distance"},
    {"fitness_equipment", "treadmill", 1,
     "the watch measures the distance; the treadmill code needs a speed and elevation"},
    {"fitness_equipment", "indoor_running", 1, "running"},
    {"fitness_equipment", "indoor_walking", 1, "walking"},
    {"geocaching", "", 44, "finding the way on foot: orienteering"},
    // Cycling outdoors; indoors the screw-down chart takes the average speed the trainer or app
    // gives.
    {"cycling", "", 2, "cycling outdoors"},
    {"biking", "", 2, "cycling outdoors"},
    {"ride", "", 2, "cycling outdoors"},
    {"road_biking", "", 2, "cycling outdoors"},
    {"road_cycling", "", 2, "cycling outdoors"},
    {"mountain_biking", "", 2, "cycling outdoors"},
    {"mountain_bike_ride", "", 2, "cycling outdoors"},
    {"gravel_cycling", "", 2, "cycling outdoors"},
    {"gravel_ride", "", 2, "cycling outdoors"},
    {"cyclocross", "", 2, "cycling outdoors"},
    {"bmx", "", 2, "cycling outdoors"},
    {"recumbent_cycling", "", 2, "cycling outdoors"},
    {"hand_cycling", "", 2, "cycling outdoors"},
    {"handcycle", "", 2, "cycling outdoors"},
    {"velomobile", "", 2, "cycling outdoors"},
    {"cycling", "spin", 9,
     "indoor cycling: stationary cycling (screw-down), the average speed as MPH"},
    {"cycling", "indoor_cycling", 9,
     "indoor cycling: stationary cycling (screw-down), the average speed as MPH"},
    {"cycling", "virtual_activity", 9,
     "indoor cycling: stationary cycling (screw-down), the average speed as MPH"},
    {"cycling", "indoor_hand_cycling", 9,
     "indoor cycling: stationary cycling (screw-down), the average speed as MPH"},
    {"fitness_equipment", "indoor_cycling", 9,
     "indoor cycling: stationary cycling (screw-down), the average speed as MPH"},
    {"indoor_cycling", "", 9,
     "indoor cycling: stationary cycling (screw-down), the average speed as MPH"},
    {"virtual_ride", "", 9,
     "indoor cycling: stationary cycling (screw-down), the average speed as MPH"},
    {"spinning", "", 9,
     "indoor cycling: stationary cycling (screw-down), the average speed as MPH"},
    {"cycling", "e_bike_mountain", 0,
     "a motor helps; outdoor cycling's points would credit the motor"},
    {"cycling", "e_bike_fitness", 0,
     "a motor helps; outdoor cycling's points would credit the motor"},
    {"cycling", "e_bike_enduro", 0,
     "a motor helps; outdoor cycling's points would credit the motor"},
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
    {"virtual_row", "", 14, "rowing on a machine"},
    {"fitness_equipment", "indoor_rowing", 14, "rowing on a machine"},
    // Skiing and skating.
    {"cross_country_skiing", "", 21, "cross country skiing"},
    {"nordic_ski", "", 21, "cross country skiing"},
    {"skate_skiing", "", 21, "cross country skiing"},
    {"backcountry_skiing", "", 21, "cross country skiing"},
    {"roller_ski", "", 21, "cross country skiing"},
    {"alpine_skiing", "", 19, "downhill skiing"},
    {"alpine_ski", "", 19, "downhill skiing"},
    {"downhill_skiing", "", 19, "downhill skiing"},
    {"resort_skiing", "", 19, "downhill skiing"},
    {"backcountry_ski", "", 19, "downhill skiing"},
    {"snowboarding", "", 19, "snowboarding scores as downhill skiing"},
    {"snowboard", "", 19, "snowboarding scores as downhill skiing"},
    {"ice_skating", "", 22, "skating"},
    {"ice_skate", "", 22, "skating"},
    {"inline_skating", "", 22, "skating"},
    {"inline_skate", "", 22, "skating"},
    {"skating", "", 22, "skating"},
    {"water_skiing", "", 20, "water skiing"},
    {"wakeboarding", "", 20, "wakeboarding scores as water skiing"},
    // Team and racket sports take the minutes; the games, sets or matches stay blank, as they do
    // not change the points.
    {"soccer", "", 5, "soccer"},
    {"basketball", "", 7, "basketball"},
    {"tennis", "", 15, "tennis; a file does not say singles or doubles: singles, the sets blank"},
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
    {"squash", "", 6, "handball/squash/racquetball, the games blank"},
    {"racket", "squash", 6, "handball/squash/racquetball, the games blank"},
    {"racquetball", "", 6, "handball/squash/racquetball, the games blank"},
    {"racket", "racquetball", 6, "handball/squash/racquetball, the games blank"},
    {"badminton", "", 17,
     "badminton; a file does not say singles or doubles: singles, the matches blank"},
    {"racket", "badminton", 17,
     "badminton; a file does not say singles or doubles: singles, the matches blank"},
    {"pickleball", "", 16,
     "pickleball is played as doubles on a small court: tennis doubles, the sets blank"},
    {"racket", "pickleball", 16,
     "pickleball is played as doubles on a small court: tennis doubles, the sets blank"},
    {"padel", "", 16,
     "padel is played as doubles on a small court: tennis doubles, the sets blank"},
    {"racket", "padel", 16,
     "padel is played as doubles on a small court: tennis doubles, the sets blank"},
    {"racket", "", 0,
     "a racket sport the file does not name (squash 6, badminton 17, table tennis 49, ...)"},
    {"fencing", "", 24, "fencing"},
    {"wrestling", "", 26, "wrestling"},
    {"mixed_martial_arts", "", 43, "judo/karate/tae kwon do"},
    // Others whose codes take the minutes, or the minutes and a distance.
    {"kayaking", "", 39, "canoe/kayak"},
    {"canoeing", "", 39, "canoe/kayak"},
    {"paddling", "", 39, "canoe/kayak"},
    {"rafting", "", 39, "paddling: canoe/kayak"},
    {"stand_up_paddleboarding", "", 39, "paddling: canoe/kayak"},
    {"stand_up_paddling", "", 39, "paddling: canoe/kayak"},
    {"rock_climbing", "", 40, "climbing"},
    {"climbing", "", 40, "climbing"},
    {"mountaineering", "", 40, "mountaineering: climbing"},
    {"horseback_riding", "", 41, "horseback riding"},
    {"sailing", "", 46, "sailing"},
    {"sail", "", 46, "sailing"},
    {"windsurfing", "", 46, "sailing a board"},
    {"windsurf", "", 46, "sailing a board"},
    {"kitesurfing", "", 46, "sailing a board"},
    {"kitesurf", "", 46, "sailing a board"},
    {"diving", "", 47, "scuba/skin diving"},
    {"snorkeling", "", 47, "scuba/skin diving"},
    {"pool_apnea", "", 47, "scuba/skin diving"},
    {"archery", "", 35, "archery, the arrows blank (they do not change the points)"},
    {"dance", "", 32, "aerobic classes/dancing"},
    // Sports the log has no code for, or whose code asks what the files do not give.
    {"generic", "", 0, "the file names no sport (generic)"},
    {"other", "", 0, "the file names no sport (Other)"},
    {"transition", "", 0, "a transition between the parts of a multisport activity"},
    {"multisport", "", 0, "a multisport summary; its parts are activities of their own"},
    {"golf", "", 0, "golf is logged by its holes, which the file does not give"},
    {"disc_golf", "", 0, "no code for disc golf"},
    {"training", "", 0, "no code for training (strength, yoga, cardio)"},
    {"strength_training", "", 0, "no code for strength training (circuit weight training is 29)"},
    {"weight_training", "", 0, "no code for weight training (circuit weight training is 29)"},
    {"crossfit", "", 0, "no code for CrossFit (circuit weight training is 29)"},
    {"cardio_training", "", 0, "no code for cardio training (calisthenics is 27)"},
    {"flexibility_training", "", 0, "no code for flexibility training"},
    {"yoga", "", 0, "no code for yoga"},
    {"pilates", "", 0, "no code for pilates"},
    {"hiit", "", 0, "no code for interval training (calisthenics is 27)"},
    {"high_intensity_interval_training", "", 0,
     "no code for interval training (calisthenics is 27)"},
    {"workout", "", 0, "no code for a workout the file does not name"},
    {"breathing", "", 0, "no code for breathing exercises"},
    {"meditation", "", 0, "no code for meditation"},
    {"mobility", "", 0, "no code for mobility exercises"},
    {"fitness_equipment", "strength_training", 0,
     "no code for strength training (circuit weight training is 29)"},
    {"fitness_equipment", "cardio_training", 0, "no code for cardio training (calisthenics is 27)"},
    {"fitness_equipment", "flexibility_training", 0, "no code for flexibility training"},
    {"fitness_equipment", "yoga", 0, "no code for yoga"},
    {"fitness_equipment", "pilates", 0, "no code for pilates"},
    {"fitness_equipment", "hiit", 0, "no code for interval training (calisthenics is 27)"},
    {"fitness_equipment", "", 0, "no code for the machine the file does not name"},
    {"fitness_equipment", "stair_climbing", 0,
     "stair climbing is logged by its steps, which the file does not give"},
    {"fitness_equipment", "elliptical", 0, "no code for the elliptical"},
    {"fitness_equipment", "indoor_skiing", 0, "no code for a ski machine"},
    {"elliptical", "", 0, "no code for the elliptical"},
    {"stair_stepper", "", 0, "stair climbing is logged by its steps, which the file does not give"},
    {"floor_climbing", "", 0,
     "stair climbing is logged by its steps, which the file does not give"},
    {"jump_rope", "", 0,
     "rope skipping is logged by its steps a minute, which the file does not give"},
    {"boxing", "", 0, "no code for boxing"},
    {"surfing", "", 0, "no code for surfing"},
    {"wakesurfing", "", 0, "no code for surfing"},
    {"water_tubing", "", 0, "no code for tubing"},
    {"water_sport", "", 0, "a water sport the file does not name"},
    {"skateboard", "", 0, "no code for skateboarding"},
    {"cricket", "", 0, "no code for cricket"},
    {"team_sport", "", 0, "a team sport the file does not name"},
    {"winter_sport", "", 0, "a winter sport the file does not name"},
    {"para_sport", "", 0, "a para sport the file does not name"},
    {"wheelchair_push_walk", "", 0, "no code for a wheelchair"},
    {"wheelchair_push_run", "", 0, "no code for a wheelchair"},
    {"wheelchair", "", 0, "no code for a wheelchair"},
    {"shooting", "", 0, "shooting: rifle 45 or skeet/trap 48, which the file does not say"},
    {"hunting", "", 0, "no code for hunting"},
    {"fishing", "", 0, "no code for fishing"},
    {"tactical", "", 0, "no code for tactical activities"},
    {"jumpmaster", "", 0, "no code for parachute jumps"},
    {"sky_diving", "", 0, "no code for sky diving"},
    {"hang_gliding", "", 0, "no code for hang gliding (the air carries)"},
    {"grinding", "", 0, "no code for grinding on a sailing boat"},
    {"video_gaming", "", 0, "no code for video games"},
    {"flying", "", 0, "a motor does the work"},
    {"motorcycling", "", 0, "a motor does the work"},
    {"boating", "", 0, "a motor does the work"},
    {"driving", "", 0, "a motor does the work"},
    {"snowmobiling", "", 0, "a motor does the work"},
    {"motor_sports", "", 0, "a motor does the work"},
};

// The numbers Strava writes as a GPX file's <type>, as its export's files show them.
constexpr struct {
  // Kept as text because it is compared character for character with what the file holds: "9"
  // matches, while "09" or "9 " does not.
  std::string_view number;
  // Must reduce through sport_key() to the sport of a row in kRules, or the translated name finds
  // no rule. The four here do: "Ride" becomes "ride" with code 2, "Run" becomes "run" with code 1,
  // "Swim" becomes "swim" with code 3, and "VirtualRide" becomes "virtualride", the key of the row
  // "virtual_ride" with code 9.
  std::string_view name;
} kStravaTypes[] = {{"1", "Ride"}, {"9", "Run"}, {"16", "Swim"}, {"17", "VirtualRide"}};

}  // namespace

// A view of the whole table in its written order, valid for the life of the program and not to be
// freed. It includes the rows with code 0, so a caller that lists or uses codes has to treat 0 as
// the absence of a code and show the reason instead. The sports are given as written, underscores
// included; put both sides through sport_key() before comparing them with a name from a file.
std::span<const SportRule> sport_rules() {
  return kRules;
}

// Two names count as the same sport when their keys are equal. "E-Bike Ride" and "e_bike_ride"
// both give "ebikeride", and "VirtualRide" and "virtual_ride" both give "virtualride". Word
// borders are lost, so a new row must not differ from another merely in its separators. An empty
// name, or one without ASCII letters and digits, gives an empty key, which equals the sport of no
// row.
std::string sport_key(std::string_view name) {
  std::string key;
  for (const char c : name) {
    // Plain ASCII ranges keep the result independent of the locale. For 'T' the sum is 84 - 65 +
    // 97 = 116, which is 't'; the arithmetic is done in int, hence the cast back to char.
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // Whatever reaches neither branch is dropped: spaces, hyphens, underscores and the bytes of
      // non-ASCII characters. Digits stay, so names that differ in a number keep different keys.
      key += c;
    }
  }
  return key;
}

// Both arguments may be spelled as the file has them, since they are reduced to keys here.
// ("running", "treadmill") finds the row that names both, while ("cycling", "road") has no such
// row and takes the one for cycling alone, code 2. A sport that the table lacks gives nullptr,
// which differs from a row with code 0: that sport is known, and its why says what keeps it from
// having a code. The result points into the constant table, so it stays valid and the caller must
// not delete it.
const SportRule* find_sport_rule(std::string_view sport, std::string_view sub_sport) {
  const std::string s = sport_key(sport);
  const std::string sub = sport_key(sub_sport);
  // The fallback is held back until the scan ends, because a more exact row may stand further
  // down. For ("cycling", "e_bike_mountain") the row for cycling alone, code 2, comes first;
  // returning it at once would give a motor-assisted ride the points of outdoor cycling instead of
  // code 0.
  const SportRule* alone = nullptr;
  for (const SportRule& r : kRules) {
    // The row's sport is reduced as well, since the table keeps the spelling of the files:
    // "trail_running" would not equal the key "trailrunning". The scan is linear and builds these
    // keys anew on each call.
    if (sport_key(r.sport) != s) continue;
    if (r.sub_sport.empty()) {
      // The first row for a sport alone wins, so a later duplicate would have no effect.
      if (!alone) alone = &r;
    } else if (!sub.empty() && sport_key(r.sub_sport) == sub) {
      // A row that names both is final, whatever its position and even when its code is 0.
      // ("racket", "squash") ends here with code 6, before the scan reaches the general racket
      // row. A file without a sub-sport cannot get here, because an empty sub fails the test
      // above.
      return &r;
    }
  }
  // Reached when no row names both. An unlisted sub-sport therefore does not make a known sport
  // unknown: ("racket", "generic") gives the racket row with code 0. Every sport that has
  // sub-sport rows also has a row of its own, so nullptr means that the sport itself is missing;
  // keep it so when adding rows.
  return alone;
}

// The name returned is meant for find_sport_rule(): "17" gives "VirtualRide", which leads to code
// 9. The view refers to a string literal and outlives the argument. The number has to come without
// surrounding blanks, as nothing is trimmed here.
std::optional<std::string_view> strava_type_name(std::string_view number) {
  for (const auto& t : kStravaTypes) {
    if (t.number == number) return t.name;
  }
  // Nothing is guessed for a number outside the table. Together with is_type_number() a caller can
  // tell this case from a sport given by name: "4" is a number without a known name, while
  // "hiking" is no number at all.
  return std::nullopt;
}

// Looks at the characters and converts nothing, so a long run of digits cannot overflow. "16" and
// "007" pass; "-1", "1.5", "9a" and " 9" do not.
bool is_type_number(std::string_view sport) {
  // Without this test the loop would find no wrong character in an empty sport and call it a
  // number.
  if (sport.empty()) return false;
  for (const char c : sport) {
    // A range test on char holds for non-ASCII bytes too: where char is signed they are below '0',
    // elsewhere above '9', so they are refused either way.
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace kelv::formats
