#include "values/date.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kelv::values {
namespace {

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
  constexpr Case kCases[] = {
      {"010191", 122, "05/03/91"}, {"110191", 122, "03/02/92"}, {"123199", 1, "01/01/00"},
      {"022800", 1, "02/29/00"},   {"030100", -1, "02/29/00"},  {"010191", 0, "01/01/91"},
      {"110177", 122, "03/03/78"},
  };
  for (const Case& c : kCases) {
    const auto d = parse_mmddyy(c.mmddyy);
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
  EXPECT_GT(compare(Date{1991, 6, 1}, Date{1991, 5, 30}), 0);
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
    EXPECT_LE(t.refusal.size(), 79u);
  }
}

}  // namespace
}  // namespace kelv::values
