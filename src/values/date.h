// Calendar dates as typed (MMDDYY), stored (YYMMDD) and shown (MM/DD/YY). A two-digit year
// below 78 is 20YY, any other 19YY.
#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kelv::values {

// Month names, unpadded; screens and reports pad them to their own columns.
struct MonthName {
  std::string_view name;
  std::string_view upper;
  std::string_view short_upper;
};

// clang-format off
constexpr std::array<MonthName, 12> kMonthNames{{
    // name        upper        short
    {"January",   "JANUARY",   "JAN"},
    {"February",  "FEBRUARY",  "FEB"},
    {"March",     "MARCH",     "MAR"},
    {"April",     "APRIL",     "APR"},
    {"May",       "MAY",       "MAY"},
    {"June",      "JUNE",      "JUN"},
    {"July",      "JULY",      "JUL"},
    {"August",    "AUGUST",    "AUG"},
    {"September", "SEPTEMBER", "SEP"},
    {"October",   "OCTOBER",   "OCT"},
    {"November",  "NOVEMBER",  "NOV"},
    {"December",  "DECEMBER",  "DEC"},
}};
// clang-format on

// month 1..12
constexpr const MonthName& month_name(int month) {
  return kMonthNames[static_cast<std::size_t>(month - 1)];
}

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

// YYYY-MM-DD, the form of the exports and imports (a year past 9999 with all its digits).
std::string to_iso(const Date& d);
// The ten characters of a year 0..9999 written at `p` (of another year its last four digits);
// returns their end.
char* put_iso(char* p, const Date& d);
// Six digits YYMMDD (is_six_digits) as YYYY-MM-DD, with full_year's century; the month and
// the day as they stand, calendar date or not.
bool is_six_digits(std::string_view text);
std::string iso_from_yymmdd(std::string_view yymmdd);
char* put_iso_from_yymmdd(char* p, std::string_view yymmdd);

// Why a text is not read as a date: not of the form YYYY-MM-DD, a year that no stored date
// holds (the years of kFirstDate..kLastDate), or no day of the calendar.
enum class IsoFault { form, year, calendar };
// A YYYY-MM-DD text as a date of the years a stored date holds; else nothing, with `fault`.
std::optional<Date> parse_iso(std::string_view text, IsoFault& fault);
// The same checks of a date already in numbers, but for the form.
std::optional<IsoFault> storable_fault(const Date& d);

Date add_days(const Date& d, int days);
// Days since 1970-01-01 of a proleptic Gregorian date.
long days_from_civil(int y, int m, int d);
int compare(const Date& a, const Date& b);  // <0, 0, >0

// The days that two-digit years hold.
inline constexpr Date kFirstDate{1978, 1, 1};
inline constexpr Date kLastDate{2077, 12, 31};

// Today by the machine's clock, in its time zone. Outside kFirstDate..kLastDate a date typed
// today would be stored as a day a century away: `refusal` then says so in one line (under 80
// characters) and nothing dated may be stored; it is empty otherwise.
struct Today {
  std::time_t now;
  Date date;
  std::string refusal;
};
Today today();
Today today_at(std::time_t now);

}  // namespace kelv::values
