/*
 * Checks the code page table at chosen bytes, then the reverse lookup over the whole page, then
 * the conversion of text to UTF-8.
 */
#include "values/cp437.h"

#include <gtest/gtest.h>

namespace kelv::values {
namespace {

TEST(Cp437, KnownCodePoints) {
  struct Case {
    int byte;
    char32_t code_point;
  };
  constexpr Case kCases[] = {
      {0, 0x0000},   {1, 0x263A},   {15, 0x263C},  {31, 0x25BC},  {'A', 'A'},
      {127, 0x2302}, {128, 0x00C7}, {176, 0x2591}, {179, 0x2502}, {196, 0x2500},
      {201, 0x2554}, {218, 0x250C}, {219, 0x2588}, {225, 0x00DF}, {255, 0x00A0},
  };
  for (const Case& c : kCases) EXPECT_EQ(kCp437[c.byte], c.code_point) << "byte " << c.byte;
}

TEST(Cp437, EveryByteMapsBackToItself) {
  for (int b = 0; b < 256; ++b) {
    // Passing for all 256 bytes also proves that no two share a code point, since the lookup can
    // return just one byte for each.
    EXPECT_EQ(unicode_to_cp437(kCp437[b]), b) << "byte " << b;
  }
  EXPECT_FALSE(unicode_to_cp437(0x20AC));  // no euro sign in the page
}

TEST(Cp437, DecodesToUtf8) {
  EXPECT_EQ(cp437_to_utf8("M\x81ller \xb3"), "M\xc3\xbcller \xe2\x94\x82");
  EXPECT_EQ(cp437_to_utf8("plain"), "plain");
}

}  // namespace
}  // namespace kelv::values
