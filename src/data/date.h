// Calendar dates as typed (MMDDYY), stored (YYMMDD) and shown (MM/DD/YY). A two-digit year
// below 78 is 20YY, any other 19YY.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::data {

struct Date {
  int year;  // full year, e.g. 1991, 2000
  int month;
  int day;
  friend bool operator==(const Date&, const Date&) = default;
};

int full_year(int yy);

// Six digits, month 01..12, day 01..the month's length; 29 February only when YY % 4 == 0.
std::optional<Date> parse_mmddyy(std::string_view text);
std::optional<Date> parse_yymmdd(std::string_view text);
bool is_valid_mmddyy(std::string_view text);

std::string to_mmddyy(const Date& d);
std::string to_yymmdd(const Date& d);
std::string to_display(const Date& d);  // "MM/DD/YY"

Date add_days(const Date& d, int days);
// Days since 1970-01-01 of a proleptic Gregorian date.
long days_from_civil(int y, int m, int d);
int compare(const Date& a, const Date& b);  // <0, 0, >0

}  // namespace kelv::data
