/*
 * Checks how numbers become text and typed text becomes numbers. Reals are rounded to twelve
 * significant digits first and then half away from zero on the decimal digits, so a value that
 * binary holds slightly below a tie still rounds up. Fixed tables state that rule by example, and
 * reference_format spells it out slowly so that format_real and put_real can be compared with it
 * over many values. The remaining tests cover whole numbers, the shortest text that reads back to
 * the same double, and the two parsers of typed input.
 */
#include "values/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "values/real6.h"

namespace kelv::values {
namespace {

TEST(FormatReal, RoundsHalfAwayFromZeroOnDecimalDigits) {
  struct Case {
    double v;
    int width;
    int decimals;
    const char* expected;
  };
  // Width is a minimum: shorter text is padded on the left, longer text is kept whole. In the last
  // row twelve digits already turn the value into 1.00000000000e+15, so the half is gone before
  // the tie is looked at.
  const Case cases[] = {
      {2.25, 4, 1, " 2.3"},          // printf gives 2.2
      {stored(2.35), 4, 1, " 2.4"},  // stored just below 2.35 in binary
      {-2.25, 5, 1, " -2.3"},
      {0.5, 3, 0, "  1"},
      {1.5, 1, 0, "2"},
      {2.5, 1, 0, "3"},
      {-0.5, 2, 0, "-1"},
      {-0.04, 4, 1, " 0.0"},  // no "-0.0"
      {9.995, 6, 2, " 10.00"},
      {99.96, 4, 1, "100.0"},  // too wide: takes the room it needs
      {0, 5, 2, " 0.00"},
      {123.456, 7, 2, " 123.46"},
      {0.000123, 8, 5, " 0.00012"},
      {1234567.0, 1, 0, "1234567"},
      {stored(26.1), 6, 1, "  26.1"},
      {1.0 / 3, 1, 12, "0.333333333333"},
      {1e15 + 0.5, 1, 0, "1000000000000000"},  // 12 significant digits first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_real(c.v, c.width, c.decimals), c.expected)
        << c.v << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FormatReal, TwelveSignificantDigitsDecideTheTie) {
  // 0.1 + 0.2 is 0.30000000000000004 in binary; 0.15 stored is 0.1499999999999999944...
  EXPECT_EQ(format_real(0.15, 1, 1), "0.2");
  // The double nearest 1.005 lies just below it, but its twelve digits are 1.00500000000, which is
  // a tie and goes up.
  EXPECT_EQ(format_real(1.005, 1, 2), "1.01");
}

// The rule written out the plain way: printf's 12 significant digits, then half away from
// zero on the decimal string. The fast formatter must agree with it everywhere.
std::string reference_format(double v, int width, int decimals) {
  // Taking the absolute value keeps a minus sign out, so the positions are fixed: one digit, the
  // point, eleven digits, the letter e, and the exponent's sign at index 14.
  char sci[40];
  std::snprintf(sci, sizeof sci, "%.11e", std::fabs(v));
  std::string digits = std::string(1, sci[0]) + std::string(sci + 2, 11);
  int point = std::atoi(sci + 14) + 1;
  // Gives small values a leading zero before the point. For 0.00123 the exponent is -3 and point
  // is -2, so three zeros go in front and one digit is left before the point.
  if (point < 1) {
    digits.insert(0, static_cast<std::size_t>(1 - point), '0');
    point = 1;
  }
  const std::size_t keep = static_cast<std::size_t>(point + decimals);
  // Guarantees that the first dropped digit exists, since the next line reads it.
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  if (up) {
    // Carries through trailing nines. With 9.995 and two decimals, 999 becomes 000, the carry runs
    // off the front and a 1 is inserted, giving 1000, which reads as 10.00.
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  // Split from the right, because a carry may have added a digit in front and made point out of
  // date.
  std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  const std::string fraction = digits.substr(whole.size());
  const std::size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  // Judged on the rounded digits, so -0.04 with one decimal gives 0.0 without a sign.
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string text = (v < 0 && !zero) ? "-" : "";
  text += whole;
  if (decimals > 0) text += "." + fraction;
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// What put_real writes, up to the end it returns, into room filled with a mark.
std::string put_text(double v, int width, int decimals) {
  std::string room(real_room(width, decimals), '#');
  // An end returned too far would bring marks into the string and fail the comparison.
  return std::string(room.data(), put_real(room.data(), v, width, decimals));
}

TEST(FormatReal, AgreesWithThePlainRuleOverManyValues) {
  // A fixed seed repeats the same sequence, so a failing value turns up again on the next run.
  std::mt19937_64 random(20261220);
  std::uniform_int_distribution<int> exponent(-12, 40);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> decimals(0, 6);
  std::uniform_int_distribution<int> ties(0, 99999);
  for (int i = 0; i < 200000; ++i) {
    double v = mantissa(random) * std::pow(10.0, exponent(random));
    if (i % 3 == 0) v = ties(random) / 1000.0 + 0.0005;  // ties on the third decimal
    if (i % 3 == 1) v = stored(ties(random) / 100.0);    // typed decimals as stored
    const int d = decimals(random);
    ASSERT_EQ(format_real(v, 8, d), reference_format(v, 8, d)) << v << " decimals " << d;
    ASSERT_EQ(put_text(v, 8, d), reference_format(v, 8, d)) << v << " decimals " << d;
  }
  // Values at the edges of a carry: 9.9999999999995 already becomes 10 at twelve digits, and
  // 999999.5 gains a seventh digit with no decimals.
  for (double v : {0.0, -0.0, 9.9999999999995, 999999.5, -999999.5, 1e38, 1e-30, 5e-7}) {
    for (int d = 0; d <= 12; ++d) {
      ASSERT_EQ(format_real(v, 1, d), reference_format(v, 1, d)) << v << " decimals " << d;
      ASSERT_EQ(put_text(v, 1, d), reference_format(v, 1, d)) << v << " decimals " << d;
    }
  }
}

TEST(FormatReal, ExactBinaryTiesAgreeWithThePlainRule) {
  // Quarters, eighths, ... are exact ties on some decimal; their neighbours one bit away are not.
  for (int n = -20000; n <= 20000; n += 7) {
    for (double scale : {4.0, 64.0, 1024.0}) {
      // Dividing by a power of two is exact here, so 13 / 4 is precisely 3.25, a tie on the first
      // decimal.
      const double tie = n / scale;
      for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9)}) {
        for (int d = 0; d <= 6; ++d) {
          ASSERT_EQ(format_real(v, 6, d), reference_format(v, 6, d)) << v << " decimals " << d;
        }
      }
    }
  }
}

// The value a member types from a printed figure: the printing's rounding, as a number.
TEST(PrintedReal, IsTheValueOfThePrintedText) {
  EXPECT_EQ(printed_real(2.345, 2), 2.35);  // 2.34499999... printed half away from zero
  EXPECT_EQ(printed_real(-2.345, 2), -2.35);
  EXPECT_EQ(printed_real(1234.5, 0), 1235);
  EXPECT_EQ(printed_real(0.004, 2), 0);
  EXPECT_TRUE(std::isinf(printed_real(INFINITY, 2)));
  EXPECT_TRUE(std::isnan(printed_real(NAN, 2)));
}

TEST(FormatInt, RightAligned) {
  EXPECT_EQ(format_int(42, 5), "   42");
  EXPECT_EQ(format_int(-7, 3), " -7");
  EXPECT_EQ(format_int(123456, 3), "123456");
  std::string room(int_room(3), '#');
  EXPECT_EQ(std::string(room.data(), put_int(room.data(), -7, 3)), " -7");
}

TEST(ShortestReal, ReadsBackToTheSameDouble) {
  const double values[] = {0.0,     1.0,    -2.5,      stored(26.1),
                           1.0 / 3, 1e-300, 12345.678, std::numeric_limits<double>::max()};
  for (double v : values) {
    const std::string text = shortest_real(v);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(shortest_real(1.0), "1");
  EXPECT_EQ(shortest_real(0.5), "0.5");
  // The 6-byte form does not hold 26.1 exactly, and the shortest text shows the difference that
  // one-decimal formatting hides.
  EXPECT_EQ(shortest_real(stored(26.1)), "26.10000000000582");
}

TEST(ParseTypedNumbers, OnlySignDigitsAndOnePoint) {
  struct Case {
    const char* text;
    std::optional<double> real;
    std::optional<long> whole;
  };
  // A point rules out a whole number even when nothing follows it, so "2." is a real only. Leading
  // zeros do not count towards the length: thirteen characters ending in 12 still give 12, while
  // eleven significant digits give the whole-number parser's limit of 1000000000 with the sign
  // kept.
  const Case cases[] = {
      {"12", 12.0, 12},
      {"+2", 2.0, 2},
      {"-0.5", -0.5, std::nullopt},
      {"2.", 2.0, std::nullopt},
      {".5", 0.5, std::nullopt},
      {"007", 7.0, 7},
      {"", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"1.2.3", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"0x1A", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      // too long for any field: a large number of its sign, so the range check refuses it
      {"0000000000012", 12.0, 12},
      {"12345678901", 12345678901.0, 1000000000L},
      {"-12345678901", -12345678901.0, -1000000000L},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_decimal(c.text), c.real) << '"' << c.text << '"';
    EXPECT_EQ(parse_whole(c.text), c.whole) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kelv::values
