/*
 * Pins how numbers become right-aligned text and how typed text becomes numbers. Tables pair
 * inputs with exact results, and std::nullopt marks text that the parsers refuse. The doubles made
 * by stored() can differ slightly from the literal passed in, as the long digits of 26.1 below
 * show.
 */
#include "data/number_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>

#include "data/real6.h"

namespace kelv::data {
namespace {

TEST(FormatReal, RoundsHalfAwayFromZeroOnDecimalDigits) {
  struct Case {
    double v;
    int width;
    int decimals;
    const char* expected;
  };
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
  // The double nearest 1.005 lies just below it, but at 12 significant digits it reads
  // 1.00500000000, a tie that rounds away from zero to 1.01.
  EXPECT_EQ(format_real(1.005, 1, 2), "1.01");
}

TEST(FormatInt, RightAligned) {
  EXPECT_EQ(format_int(42, 5), "   42");
  // The minus sign counts towards the width, so one space is left to fill.
  EXPECT_EQ(format_int(-7, 3), " -7");
  EXPECT_EQ(format_int(123456, 3), "123456");
}

TEST(ShortestReal, ReadsBackToTheSameDouble) {
  const double values[] = {0.0,     1.0,    -2.5,      stored(26.1),
                           1.0 / 3, 1e-300, 12345.678, std::numeric_limits<double>::max()};
  for (double v : values) {
    const std::string text = shortest_real(v);
    // Exact comparison is intended: the text needs enough digits for strtod to return the
    // identical double, even at the extremes of the range.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(shortest_real(1.0), "1");
  EXPECT_EQ(shortest_real(0.5), "0.5");
  // A shorter text such as 26.1 would read back as a different double.
  EXPECT_EQ(shortest_real(stored(26.1)), "26.10000000000582");
}

TEST(ParseTypedNumbers, OnlySignDigitsAndOnePoint) {
  struct Case {
    const char* text;
    std::optional<double> real;
    std::optional<long> whole;
  };
  // A decimal point makes parse_whole refuse the text even when its value is whole, as in "2.";
  // parse_decimal takes the point at either end but wants at least one digit.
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
}  // namespace kelv::data
