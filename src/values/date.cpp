/*
 * Converts dates between six-digit text, ISO text and numbers, checking them against the calendar
 * when parsing and not when formatting. The six-digit parsers take the text apart, widen the year
 * through full_year and return nothing for a day that does not exist. Arithmetic goes through a
 * day count: days_from_civil and civil_from_days undo each other, and add_days works between them.
 * Today's date is held against kFirstDate and kLastDate, because outside them a two-digit year
 * reads back in another century.
 */
#include "values/date.h"

#include <cstdio>
#include <string>

namespace kelv::values {

namespace {

bool is_leap(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// `month` must be 1..12, since it indexes the table unchecked; callers test it first.
int month_length(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Reads two characters without a bounds check, so the parsers test for six characters before
// calling it.
std::optional<int> two_digits(std::string_view text, std::size_t at) {
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
  return (a - '0') * 10 + (b - '0');
}

std::optional<Date> make_date(std::optional<int> yy, std::optional<int> mm, std::optional<int> dd) {
  if (!yy || !mm || !dd) return std::nullopt;
  if (*mm < 1 || *mm > 12) return std::nullopt;
  // The century is settled before the day because February depends on it: "000229" in YYMMDD is
  // 2000-02-29, a leap day by the rule of 400.
  const int year = full_year(*yy);
  if (*dd < 1 || *dd > month_length(year, *mm)) return std::nullopt;
  return Date{year, *mm, *dd};
}

// The way back from days_from_civil.
Date civil_from_days(long z) {
  // Counts from 1 March of year 0, so that the leap day ends the year and shifts no later month.
  // Day 0 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which is 1 January 1970.
  z += 719468;
  // Division truncates toward zero, so a negative count is lowered first to get the floor; that
  // keeps doe in 0..146096.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  return Date{y, m, d};
}

std::string two(int v) {
  char text[4];
  // Adding 100 brings a negative remainder back into 0..99, so two digits and the terminator
  // always fit.
  std::snprintf(text, sizeof text, "%02d", ((v % 100) + 100) % 100);
  return text;
}

}  // namespace

long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // March counts as month 0 and February as 11. For 1 April the month is 1 and (153 + 2) / 5 gives
  // 31, the days of March before it.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The split agrees with kFirstDate and kLastDate: 78 gives 1978 and 77 gives 2077. `yy` is
// expected in 0..99.
int full_year(int yy) {
  return yy < 78 ? 2000 + yy : 1900 + yy;
}

std::optional<Date> parse_mmddyy(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  return make_date(two_digits(text, 4), two_digits(text, 0), two_digits(text, 2));
}

std::optional<Date> parse_yymmdd(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  return make_date(two_digits(text, 0), two_digits(text, 2), two_digits(text, 4));
}

bool is_valid_mmddyy(std::string_view text) {
  return parse_mmddyy(text).has_value();
}

std::string to_mmddyy(const Date& d) {
  return two(d.month) + two(d.day) + two(d.year);
}
std::string to_yymmdd(const Date& d) {
  return two(d.year) + two(d.month) + two(d.day);
}
std::string to_display(const Date& d) {
  return two(d.month) + "/" + two(d.day) + "/" + two(d.year);
}

char* put_iso(char* p, const Date& d) {
  // Keeps only the last digit of its argument, so the quotients need no masking: 1991 / 100 is 19
  // and writes '9'.
  const auto digit = [](int v) { return static_cast<char>('0' + v % 10); };
  const int y = ((d.year % 10000) + 10000) % 10000;
  *p++ = digit(y / 1000);
  *p++ = digit(y / 100);
  *p++ = digit(y / 10);
  *p++ = digit(y);
  *p++ = '-';
  *p++ = digit(d.month / 10);
  *p++ = digit(d.month);
  *p++ = '-';
  *p++ = digit(d.day / 10);
  *p++ = digit(d.day);
  return p;
}

std::string to_iso(const Date& d) {
  // Room for three ints of any size with their signs, so a long year is not cut.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

bool is_six_digits(std::string_view text) {
  if (text.size() != 6) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Converts without checking, so the caller must know that the text passes is_six_digits; "910231"
// gives 1991-02-31.
char* put_iso_from_yymmdd(char* p, std::string_view yymmdd) {
  const int century = full_year((yymmdd[0] - '0') * 10 + (yymmdd[1] - '0')) / 100;
  *p++ = static_cast<char>('0' + century / 10);
  *p++ = static_cast<char>('0' + century % 10);
  *p++ = yymmdd[0];
  *p++ = yymmdd[1];
  *p++ = '-';
  *p++ = yymmdd[2];
  *p++ = yymmdd[3];
  *p++ = '-';
  *p++ = yymmdd[4];
  *p++ = yymmdd[5];
  return p;
}

std::string iso_from_yymmdd(std::string_view yymmdd) {
  char text[10];
  return std::string(text, put_iso_from_yymmdd(text, yymmdd));
}

std::optional<IsoFault> storable_fault(const Date& d) {
  if (d.year < kFirstDate.year || d.year > kLastDate.year) return IsoFault::year;
  // The month is tested before month_length can index its table with it. The year went first, so
  // 2079-02-30 is reported as a year fault.
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > month_length(d.year, d.month)) {
    return IsoFault::calendar;
  }
  return std::nullopt;
}

std::optional<Date> parse_iso(std::string_view t, IsoFault& fault) {
  const auto digits = [&](std::size_t at, std::size_t n) {
    return t.substr(at, n).find_first_not_of("0123456789") == t.npos;
  };
  // The length test comes first because it makes t[4] and t[7] valid; the digit tests then let
  // `number` convert unchecked. `fault` is written only on failure.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !digits(0, 4) || !digits(5, 2) ||
      !digits(8, 2)) {
    fault = IsoFault::form;
    return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const Date d{number(0, 4), number(5, 2), number(8, 2)};
  if (const std::optional<IsoFault> f = storable_fault(d)) {
    fault = *f;
    return std::nullopt;
  }
  return d;
}

Date add_days(const Date& d, int days) {
  // The day count carries over months, years and leap days, and negative `days` go back:
  // 1999-12-31 plus 1 is 2000-01-01. The result may leave the storable years.
  return civil_from_days(days_from_civil(d.year, d.month, d.day) + days);
}

int compare(const Date& a, const Date& b) {
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  return 0;
}

Today today() {
  return today_at(std::time(nullptr));
}

Today today_at(std::time_t now) {
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) {
    // The date is all zeros here, so `refusal` has to be looked at before the date is used.
    return {now, {}, "the clock does not read as a date"};
  }
  Today t{now, {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, {}};
  const bool early = compare(t.date, kFirstDate) < 0;
  if (early || compare(t.date, kLastDate) > 0) {
    // The date stays filled in beside the refusal. For 2078-01-01 the digits 78 go through
    // full_year and the line names 1978.
    t.refusal = "today, " + to_iso(t.date) + ", is " + (early ? "before " : "past ") +
                to_iso(early ? kFirstDate : kLastDate) + ": two-digit years would read it as " +
                std::to_string(full_year(((t.date.year % 100) + 100) % 100));
  }
  return t;
}

}  // namespace kelv::values
