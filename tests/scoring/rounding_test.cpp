/*
 * Pins down how fractions and 16-bit overflow are handled, at the values where similar methods of
 * rounding or adding would differ.
 */
#include "scoring/rounding.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelv::scoring {
namespace {

// Up means towards positive infinity: -2.5 gives -2, where std::round gives -3.
TEST(Rounding, NearestWithAHalfGoingUp) {
  struct Case {
    double v;
    double expected;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0},      {0.5, 1},   {1.5, 2},   {2.5, 3},     {2.4999, 2},  {30.5, 31},
      {-0.5, 0},   {-1.5, -1}, {-2.5, -2}, {-2.6, -3},   {600.49, 600},
      {0.49999999999999994, 0},  // floor(v + 0.5) gets this one wrong
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(round_whole(c.v), c.expected) << "value " << c.v;
}

// The cut is towards zero, so -4.7 gives -4 and not the -5 of floor.
TEST(Rounding, HolesLoseTheirFraction) {
  EXPECT_EQ(truncate_whole(18.9), 18);
  EXPECT_EQ(truncate_whole(0.5), 0);
  EXPECT_EQ(truncate_whole(-4.7), -4);
}

// 32760 + 7 lands exactly on the limit; 32760 + 10 would be 32770 and stays at 32767.
TEST(Rounding, SixteenBitTotalsSaturate) {
  struct Case {
    std::int16_t total;
    double delta;
    std::int16_t expected;
  };
  // clang-format off
  const Case cases[] = {
      {100, -50, 50},          {32760, 7, 32767},      {32760, 10, 32767},
      {32767, 1, 32767},       {-32760, -10, -32768},  {-32768, -1, -32768},
      {0, 1e9, 32767},         {0, -1e9, -32768},      {32767, -1, 32766},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(saturating_add(c.total, c.delta), c.expected)
        << "total " << c.total << " delta " << c.delta;
  }
}

}  // namespace
}  // namespace kelv::scoring
