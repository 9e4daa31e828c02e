/*
 * Holds each bulletin line to what an 80-column row can show: at most 80 characters, all printable
 * ASCII.
 */
#include "maintenance/bulletin_texts.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kelv::maintenance {
namespace {

TEST(BulletinTexts, EveryLineFitsItsRow) {
  for (std::string_view line : kBulletinLines) {
    EXPECT_LE(line.size(), 80u) << line;
    for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
  }
}

}  // namespace
}  // namespace kelv::maintenance
