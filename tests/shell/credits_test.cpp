/*
 * Checks that the credit texts fit the screen width and that the block letters use nothing but
 * hashes and spaces.
 */
#include "shell/credits.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kelv::shell {
namespace {

// Printable ASCII takes one byte a column, so size() is the width shown.
TEST(Credits, EveryLineFitsItsRow) {
  for (const auto* lines : {&kCreditLines, &kBlockFirstWord, &kBlockSecondWord}) {
    for (std::string_view line : *lines) {
      EXPECT_LE(line.size(), 80u) << line;
      for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
    }
  }
}

TEST(Credits, BlockLettersAreMadeOfHashes) {
  for (const auto* word : {&kBlockFirstWord, &kBlockSecondWord}) {
    for (std::string_view line : *word) {
      EXPECT_EQ(line.find_first_not_of("# "), std::string_view::npos) << line;
    }
  }
}

}  // namespace
}  // namespace kelv::shell
