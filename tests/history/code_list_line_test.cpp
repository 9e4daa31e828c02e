/*
 * Checks the text that code_list_line returns for an exercise code, without any screen: whole
 * lines for eight codes whose marks differ, then the length and the number field for the codes 1
 * to 49.
 */
#include <gtest/gtest.h>

#include "history/code_list.h"

namespace kelv::history {
namespace {

TEST(CodeListLine, MarksStandInTheirColumns) {
  struct Row {
    int code;
    const char* line;
  };
  // columns:        1        10        20   26  30  33   38   43   48   53   58   63        73
  const Row rows[] = {
      {1, "walking/jogging/running  *  01  *    *"},
      {11, "stair climbing           *  11  *                        *"},
      {13, "golf                     *  13                                          *"},
      {14, "rowing                   *  14  *"},
      {28, "treadmill                *  28  *              *              *"},
      {34, "Air-Dyne Ergo arms/legs  *  34  *         *"},
      {48, "skeet/trap shooting      *  48  *                                       *"},
      {12, "rope skipping            *  12  *                   *"},
  };
  for (const Row& row : rows) EXPECT_EQ(code_list_line(row.code), row.line) << "code " << row.code;
}

TEST(CodeListLine, EveryLineFitsTheScreen) {
  for (int code = 1; code <= 49; ++code) {
    const std::string line = code_list_line(code);
    EXPECT_LE(line.size(), 80u) << "code " << code;
    // Index 25 is screen column 26: the star, two blanks and the code in two digits, so 7 must
    // give "*  07" and 49 must give "*  49".
    EXPECT_EQ(line.substr(25, 5),
              "*  " + std::string(1, char('0' + code / 10)) + std::string(1, char('0' + code % 10)))
        << "code " << code;
  }
}

}  // namespace
}  // namespace kelv::history
