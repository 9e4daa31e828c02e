#include "data/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>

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
  EXPECT_EQ(format_real(1.005, 1, 2), "1.01");
}

TEST(FormatInt, RightAligned) {
  EXPECT_EQ(format_int(42, 5), "   42");
  EXPECT_EQ(format_int(-7, 3), " -7");
  EXPECT_EQ(format_int(123456, 3), "123456");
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
  EXPECT_EQ(shortest_real(stored(26.1)), "26.10000000000582");
}

// The export writes reals with put_shortest_real; its text must be shortest_real's, character
// for character, so every file exported before reads the same.
TEST(ShortestReal, PutWritesTheSameText) {
  const auto put = [](double v) {
    char text[kShortestRealRoom];
    return std::string(text, put_shortest_real(text, v));
  };
  const double tricky[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           99999.0,
                           -99999.0,
                           100000.0,  // "1e+05" is shorter
                           -100000.0,
                           99999.5,
                           1e5 - 1e-9,
                           123456.0,
                           1e15,
                           1e16,
                           1e22,
                           9007199254740993.0,
                           0.1,
                           stored(26.1),
                           stored(0.1),
                           1.0 / 3,
                           5e-324,
                           2.2250738585072014e-308,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const double v : tricky) EXPECT_EQ(put(v), shortest_real(v)) << shortest_real(v);
  // Every whole number of the fast path and its neighbours on both sides.
  for (long i = -100001; i <= 100001; ++i) {
    const double v = static_cast<double>(i);
    ASSERT_EQ(put(v), shortest_real(v));
    ASSERT_EQ(put(std::nextafter(v, 1e9)), shortest_real(std::nextafter(v, 1e9)));
    ASSERT_EQ(put(std::nextafter(v, -1e9)), shortest_real(std::nextafter(v, -1e9)));
  }
  // Random doubles of every exponent, and random 6-byte reals as the files hold them.
  std::mt19937_64 random(20261220);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    ASSERT_EQ(put(v), shortest_real(v));
    std::uint8_t real[Real6::kBytes];
    for (std::uint8_t& b : real) b = static_cast<std::uint8_t>(random());
    if (i % 2) real[0] = static_cast<std::uint8_t>(129 + random() % 20);  // around 1..10^6
    const double r = Real6::decode(real).value();
    ASSERT_EQ(put(r), shortest_real(r));
  }
}

TEST(ParseTypedNumbers, OnlySignDigitsAndOnePoint) {
  struct Case {
    const char* text;
    std::optional<double> real;
    std::optional<long> whole;
  };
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
