// The exports write reals with put_shortest_real; its text must be shortest_real's, character
// for character, so that every file exported before reads the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "values/number_format.h"
#include "values/real6.h"

namespace kelv::values {
namespace {

std::string put(double v) {
  char text[kShortestRealRoom];
  return std::string(text, put_shortest_real(text, v));
}

TEST(ShortestReal, PutWritesTheSameText) {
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

}  // namespace
}  // namespace kelv::values
