/*
 * Pins down dates whose years are stored in two digits: which texts are accepted, how a date is
 * written back, and how days are added and dates compared. The pivot from full_year runs through
 * the whole set, since parsing, leap days, ordering and the refusal of today's date depend on the
 * century it gives. Most tests walk a table of cases and print the failing input. Those for today
 * build their moments with local_moment, so they hold in whatever time zone the machine uses.
 */
#include "values/date.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

namespace kelv::values {
namespace {

// The checks stand at both ends of the range and on both sides of the pivot, so a shift of one
// year either way fails.
TEST(Date, FullYearPivotsAt78) {
  EXPECT_EQ(full_year(0), 2000);
  EXPECT_EQ(full_year(77), 2077);
  EXPECT_EQ(full_year(78), 1978);
  EXPECT_EQ(full_year(99), 1999);
}

// 29 February of the years 00 and 78 (stored 000229 and 780229): only 00 is a leap year.
TEST(Date, MmddyyTest) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Leap days follow the full year: 96 is 1996 and has one, 97 is 1997 and has none. Five or seven
  // characters, a letter, a leading space and a sign are refused, which a lenient number parser
  // would let through.
  constexpr Case kCases[] = {
      {"022900", true},  {"022978", false},  {"022996", true},  {"022997", false},
      {"010191", true},  {"123199", true},   {"013100", true},  {"043091", true},
      {"043191", false}, {"000191", false},  {"130191", false}, {"010091", false},
      {"01019", false},  {"0101911", false}, {"01a191", false}, {"", false},
      {" 10191", false}, {"-10191", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(is_valid_mmddyy(c.text), c.valid) << c.text;
}

TEST(Date, ParsesAndWritesTheThreeForms) {
  EXPECT_EQ(parse_mmddyy("050391"), (Date{1991, 5, 3}));
  EXPECT_EQ(parse_yymmdd("910503"), (Date{1991, 5, 3}));
  EXPECT_EQ(parse_yymmdd("000229"), (Date{2000, 2, 29}));
  // The same 29 February that passes for 00 fails here, because 78 is 1978.
  EXPECT_FALSE(parse_yymmdd("780229"));
  EXPECT_FALSE(parse_yymmdd("001301"));
  const Date d{2007, 1, 9};
  EXPECT_EQ(to_mmddyy(d), "010907");
  EXPECT_EQ(to_yymmdd(d), "070109");
  EXPECT_EQ(to_display(d), "01/09/07");
}

TEST(Date, AddDays) {
  struct Case {
    const char* mmddyy;
    int days;
    const char* expected;
  };
  // From 1 January 1991, 122 days pass 31 + 28 + 31 + 30 = 120 and end on 3 May; from 1 November
  // 1991 they cross the leap day of 1992 and end on 2 March. The last case runs into 2078, and the
  // display shows just its two digits.
  constexpr Case kCases[] = {
      {"010191", 122, "05/03/91"}, {"110191", 122, "03/02/92"}, {"123199", 1, "01/01/00"},
      {"022800", 1, "02/29/00"},   {"030100", -1, "02/29/00"},  {"010191", 0, "01/01/91"},
      {"110177", 122, "03/03/78"},
  };
  for (const Case& c : kCases) {
    const auto d = parse_mmddyy(c.mmddyy);
    // Stops the test on an unreadable date, since the next line dereferences the optional.
    ASSERT_TRUE(d) << c.mmddyy;
    EXPECT_EQ(to_display(add_days(*d, c.days)), c.expected) << c.mmddyy << " + " << c.days;
  }
}

TEST(Date, CompareByFullYear) {
  const Date y1999{1999, 12, 31};
  const Date y2000{2000, 1, 1};
  EXPECT_LT(compare(y1999, y2000), 0);  // "991231" > "000101" as text, but earlier as a date
  EXPECT_GT(compare(y2000, y1999), 0);
  EXPECT_EQ(compare(y2000, Date{2000, 1, 1}), 0);
  EXPECT_LT(compare(Date{1991, 5, 2}, Date{1991, 5, 3}), 0);
  // The month outranks the day: 1 June is later than 30 May although its day is smaller.
  EXPECT_GT(compare(Date{1991, 6, 1}, Date{1991, 5, 30}), 0);
}

// One reading of YYYY-MM-DD: the form first, then the stored years, then the calendar.
TEST(Date, ReadsIsoDatesOfTheStoredYears) {
  struct Case {
    const char* text;
    std::optional<Date> date;
    IsoFault fault;
  };
  const Case kCases[] = {
      {"1978-01-01", Date{1978, 1, 1}, {}},
      {"2077-12-31", Date{2077, 12, 31}, {}},
      {"2000-02-29", Date{2000, 2, 29}, {}},
      {"1977-12-31", std::nullopt, IsoFault::year},
      {"2078-01-01", std::nullopt, IsoFault::year},
      {"0999-01-01", std::nullopt, IsoFault::year},
      {"1978-02-29", std::nullopt, IsoFault::calendar},
      {"1991-13-01", std::nullopt, IsoFault::calendar},
      {"1991-04-31", std::nullopt, IsoFault::calendar},
      {"1991-4-30", std::nullopt, IsoFault::form},
      {"1991/04/30", std::nullopt, IsoFault::form},
      {"1991-04-3x", std::nullopt, IsoFault::form},
      {"", std::nullopt, IsoFault::form},
  };
  for (const Case& c : kCases) {
    IsoFault fault{};
    const std::optional<Date> d = parse_iso(c.text, fault);
    EXPECT_EQ(d, c.date) << c.text;
    // The fault of an accepted text is not compared, so the empty braces in those rows carry no
    // meaning.
    if (!c.date) {
      EXPECT_EQ(fault, c.fault) << c.text;
    }
  }
  EXPECT_EQ(storable_fault(Date{2000, 2, 29}), std::nullopt);
  EXPECT_EQ(storable_fault(Date{1977, 1, 1}), IsoFault::year);
  EXPECT_EQ(storable_fault(Date{2001, 2, 29}), IsoFault::calendar);
}

TEST(Date, WritesIsoDates) {
  EXPECT_EQ(to_iso(Date{2007, 1, 9}), "2007-01-09");
  EXPECT_EQ(to_iso(Date{987, 11, 30}), "0987-11-30");
  // Years are padded to four digits but never cut to four.
  EXPECT_EQ(to_iso(Date{12026, 1, 2}), "12026-01-02");
  // A stored date keeps its digits; only the century comes from full_year.
  EXPECT_EQ(iso_from_yymmdd("770101"), "2077-01-01");
  EXPECT_EQ(iso_from_yymmdd("780101"), "1978-01-01");
  // Month 13 and day 99 pass through unchanged: digits are rearranged without a calendar check.
  EXPECT_EQ(iso_from_yymmdd("911399"), "1991-13-99");
  EXPECT_TRUE(is_six_digits("000000"));
  for (const char* odd : {"", "91010", "9101011", "91 101", "9101a1"}) {
    EXPECT_FALSE(is_six_digits(odd)) << odd;
  }
}

// A moment of the machine's own time zone, as its clock would give it.
std::time_t local_moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value makes mktime work out daylight saving itself; zero would claim standard time
  // and could move a summer moment by an hour.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Dates can be stored from the first second of 1978 to the last of 2077; before and after, the
// refusal names today, the limit crossed and the year the files would read back.
TEST(Date, TodayIsStorableOnlyWhileTwoDigitYearsHoldIt) {
  struct Case {
    std::time_t now;
    Date date;
    const char* refusal;
  };
  const Case cases[] = {
      {local_moment(1978, 1, 1, 0, 0, 0), {1978, 1, 1}, ""},
      {local_moment(2028, 2, 29, 12, 0, 0), {2028, 2, 29}, ""},
      {local_moment(2038, 1, 19, 3, 14, 8), {2038, 1, 19}, ""},  // past a 32-bit time_t
      {local_moment(2077, 12, 31, 23, 59, 59), {2077, 12, 31}, ""},
      {local_moment(2078, 1, 1, 0, 0, 0),
       {2078, 1, 1},
       "today, 2078-01-01, is past 2077-12-31: two-digit years would read it as 1978"},
      {local_moment(2100, 3, 1, 8, 0, 0),
       {2100, 3, 1},
       "today, 2100-03-01, is past 2077-12-31: two-digit years would read it as 2000"},
      {local_moment(1977, 12, 31, 23, 59, 59),
       {1977, 12, 31},
       "today, 1977-12-31, is before 1978-01-01: two-digit years would read it as 2077"},
  };
  for (const Case& c : cases) {
    const Today t = today_at(c.now);
    EXPECT_EQ(t.now, c.now);
    EXPECT_EQ(t.date, c.date) << t.date.year << "-" << t.date.month << "-" << t.date.day;
    EXPECT_EQ(t.refusal, c.refusal);
    // The 1977 refusal is the longest in the table at 78 characters, one below the limit.
    EXPECT_LE(t.refusal.size(), 79u);
  }
}

}  // namespace
}  // namespace kelv::values
