// Which exercise code an activity from a watch, bike computer or phone becomes, by the sport
// its file names (FIT's sport and sub_sport, TCX's Sport, GPX's <type>, Strava's type).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelv::formats {

struct SportRule {
  std::string_view sport;      // as written in files; compared as sport_key() gives it
  std::string_view sub_sport;  // FIT's sub_sport; empty: any
  int code;                    // 0: the sport has no code
  std::string_view why;
};

std::span<const SportRule> sport_rules();

// The rule for (sport, sub_sport): one naming both first, then one for the sport alone;
// nullptr when the table has neither.
const SportRule* find_sport_rule(std::string_view sport, std::string_view sub_sport = {});

// Letters and digits only, in lower case: "Trail Running", "trail_running" and "trailRunning"
// are one sport.
std::string sport_key(std::string_view name);

// Strava's name for a number it writes as a GPX <type> ("9": "Run"), or nothing for one whose
// meaning the files do not show.
std::optional<std::string_view> strava_type_name(std::string_view number);
// Whether a sport is such a number.
bool is_type_number(std::string_view sport);

}  // namespace kelv::formats
