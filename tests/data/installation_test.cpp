/*
 * Checks that the fixed display texts fit a row of 80 printable ASCII characters and that the
 * block letters are drawn with hashes and spaces alone.
 */
#include "data/installation.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kelv::data {
namespace {

template <class Lines>
void expect_fit(const Lines& lines, const char* what) {
  for (std::string_view line : lines) {
    EXPECT_LE(line.size(), 80u) << what << ": " << line;
    // With one byte per character, size() is also the width in columns; tabs, control codes and
    // non-ASCII bytes fail here.
    for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << what << ": " << line;
  }
}

TEST(Settings, EveryTextFitsItsRow) {
  expect_fit(kCreditLines, "credits");
  expect_fit(kBlockFirstWord, "first word");
  expect_fit(kBlockSecondWord, "second word");
  expect_fit(kBulletinLines, "bulletins");
}

TEST(Settings, BlockLettersAreMadeOfHashes) {
  for (const auto* word : {&kBlockFirstWord, &kBlockSecondWord}) {
    for (std::string_view line : *word) {
      EXPECT_EQ(line.find_first_not_of("# "), std::string_view::npos) << line;
    }
  }
}

}  // namespace
}  // namespace kelv::data
