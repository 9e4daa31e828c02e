// The monthly fitness level 1 (very poor) .. 6 (superior), by the month's points and sex.
#pragma once

#include <string_view>

namespace kelv::scoring {

// February counts 28 days in every year.
int days_in_month(int month);

// The points a month needs for level 2..6: the weekly standard scaled to the month's length.
double level_threshold(int level, int month, bool woman);

// "f" or "F" rates by the women's standards, anything else (blank included) by the men's.
bool is_woman(std::string_view sex);

// "very poor", "poor", "fair", "good", "excellent", "superior" for 1..6; "not rated" otherwise.
std::string_view level_name(int level);

// month 1..12; points already include the new entry.
int fitness_level(int month, double points, std::string_view sex);

}  // namespace kelv::scoring
