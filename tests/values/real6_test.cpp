/*
 * Checks the 6-byte real format against known bytes, against a value computed from its bit fields,
 * and at its rounding and range limits. stored gives the double that remains after a value has
 * been rounded to the format, so the rounding tests compare plain doubles.
 */
#include "values/real6.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace kelv::values {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

struct Vector {
  double value;
  Bytes bytes;
};

// Byte 0 is the exponent plus 129, the top bit of byte 5 is the sign, and the leading 1 is not
// stored. 10 is 1.25 times 2^3, so byte 0 is 132 (0x84) and the fraction 0.25 sets 0x20 in byte 5.
constexpr Vector kVectors[] = {
    {1.0, {0x81, 0, 0, 0, 0, 0x00}}, {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
    {0.5, {0x80, 0, 0, 0, 0, 0x00}}, {10.0, {0x84, 0, 0, 0, 0, 0x20}},
    {0.0, {0, 0, 0, 0, 0, 0}},
};

TEST(Real6, KnownVectorsEncodeAndDecode) {
  for (const auto& v : kVectors) {
    Bytes out{};
    Real6::from_double(v.value).encode(out.data());
    EXPECT_EQ(out, v.bytes) << "value " << v.value;
    EXPECT_EQ(Real6::decode(v.bytes.data()).value(), v.value) << "value " << v.value;
  }
}

TEST(Real6, ExponentZeroIsZeroWhateverTheOtherBytes) {
  const Bytes junk{0, 0xff, 0x12, 0x34, 0x56, 0xff};
  EXPECT_EQ(Real6::decode(junk.data()).value(), 0.0);
}

TEST(Real6, EveryExponentDecodesToTheFormatsValueAndBack) {
  const Bytes fractions[] = {{0, 0, 0, 0, 0, 0x00},
                             {0, 0xff, 0xff, 0xff, 0xff, 0xff},
                             {0, 0x01, 0, 0, 0, 0x80},
                             {0, 0x5a, 0xc3, 0x17, 0xe8, 0x3c},
                             {0, 0, 0, 0, 0, 0x7f}};
  for (int e = 1; e <= 255; ++e) {
    for (Bytes b : fractions) {
      b[0] = static_cast<std::uint8_t>(e);
      // The fraction has 39 bits: the low seven of byte 5 on top, then bytes 4 down to 1.
      std::uint64_t f = std::uint64_t{b[5] & 0x7fu} << 32;
      for (int i = 1; i <= 4; ++i) f |= std::uint64_t{b[i]} << (8 * (i - 1));
      const double magnitude = std::ldexp(1 + std::ldexp(static_cast<double>(f), -39), e - 129);
      const Real6 r = Real6::decode(b.data());
      EXPECT_EQ(r.value(), (b[5] & 0x80u) ? -magnitude : magnitude) << "exponent " << e;
      Bytes back{};
      r.encode(back.data());
      EXPECT_EQ(back, b) << "exponent " << e;
    }
  }
}

TEST(Real6, TypedDecimalRoundsToFormat) {
  // A typed 26.1 lands just above 26.1, so it is "greater than 26.1" only as a double.
  const double stored_value = stored(26.1);
  EXPECT_GT(stored_value, 26.1);
  EXPECT_NEAR(stored_value, 26.10000000000582, 1e-13);
  // Rounding a value already in the format must change nothing.
  EXPECT_EQ(stored(stored_value), stored_value);
}

TEST(Real6, RoundsHalfAwayFromZeroAtTheLastFractionBit) {
  const double ulp = std::ldexp(1.0, -39);
  EXPECT_EQ(stored(1 + ulp / 2), 1 + ulp);
  EXPECT_EQ(stored(-(1 + ulp / 2)), -(1 + ulp));
  EXPECT_EQ(stored(1 + ulp / 4), 1.0);
  // Halfway between the largest fraction below 2 and 2 itself.
  EXPECT_EQ(stored(2 - ulp / 2), 2.0);  // carry into the exponent
}

TEST(Real6, TinyIsZeroHugeOrNonFiniteThrows) {
  // The smallest nonzero magnitude is 2^-128, with exponent byte 1.
  EXPECT_EQ(stored(std::ldexp(1.0, -200)), 0.0);
  // 2^127 would need exponent byte 256, one more than fits.
  EXPECT_THROW(Real6::from_double(std::ldexp(1.0, 127)), std::range_error);
  EXPECT_THROW(Real6::from_double(HUGE_VAL), std::range_error);
  EXPECT_THROW(Real6::from_double(std::nan("")), std::range_error);
}

}  // namespace
}  // namespace kelv::values
