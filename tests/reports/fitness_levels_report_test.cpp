#include "reports/fitness_levels_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ranking_fixture.h"
#include "support/golden.h"

namespace kelv::reports::ranking_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ui::Key;
using ui::script;

using FitnessLevelsReport = ReportScreenTest;

// File bar, the month `rights` steps after JAN, the report date, Y, and Esc once printed.
std::vector<Key> print_keys(int rights, std::vector<Key> file = {Key::Enter}) {
  std::vector<Key> keys = std::move(file);
  keys.push_back(Key::Home);
  for (int i = 0; i < rights; ++i) keys.push_back(Key::Right);
  for (Key k : script({Key::Enter, "031591\r", "\r", Key::Esc})) keys.push_back(k);
  return keys;
}

// The line numbers of the page headers' first lines, with their page numbers and level words.
std::vector<std::string> page_starts(const std::vector<std::string>& lines) {
  std::vector<std::string> starts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("KELVORAN PELTRANOVIX") == std::string::npos) continue;
    std::string word = lines[i + 3].substr(56);
    starts.push_back(std::to_string(i) + " " + lines[i].substr(72) + " " + word);
  }
  return starts;
}

TEST_F(FitnessLevelsReport, LevelsOnPagesOfTheirOwn) {
  run(run_fitness_levels_report, print_keys(2));
  kelv::testing::expect_golden("fitness_levels.txt", printer.output);
  const std::vector<std::string> lines = printer.lines();
  // Level 2 has 52 users: 51 on its first page. Level 4 has nobody and prints nothing; the
  // users at levels 0 and 7 are not listed.
  EXPECT_THAT(page_starts(lines),
              ElementsAre("0 PAGE   1 POOR", "57 PAGE   2 POOR", "64 PAGE   1 FAIR",
                          "71 PAGE   1 EXCELLENT", "78 PAGE   1 SUPERIOR"));
  EXPECT_EQ(lines[56], "\f");  // nothing before the first page, a form feed line before the rest
  EXPECT_EQ(lines.back(), "\f");
  EXPECT_THAT(printer.output, ::testing::Not(HasSubstr("MEMBER 10 ")));
  EXPECT_THAT(printer.output, ::testing::Not(HasSubstr("MEMBER 11 ")));
  EXPECT_THAT(printer.output, ::testing::Not(HasSubstr("pw")));
}

TEST_F(FitnessLevelsReport, AMonthWithoutRatedUsersPrintsOnePageAndTheBox) {
  run(run_fitness_levels_report, print_keys(4));  // May
  kelv::testing::expect_golden("fitness_levels_no_data.txt", printer.output);
  EXPECT_EQ(printer.lines()[3], "NAME                 PASSWORD       POINTS   CALORIES   ");
}

TEST_F(FitnessLevelsReport, ReadInFileAndItsAbsence) {
  run(run_fitness_levels_report, print_keys(2, {Key::Right, Key::Enter}));
  const std::string from_master = printer.output;
  EXPECT_THAT(seen_on_row(6),
              ::testing::Contains(HasSubstr("READ IN FILE  kelvmast.sum file does not exist")));
  std::filesystem::copy_file("kelvmast.dat", "kelvmast.sum");
  printer.output.clear();
  run(run_fitness_levels_report, print_keys(2));  // the file bar remembers READ_IN_FILE
  EXPECT_EQ(printer.output, from_master);
  EXPECT_THAT(seen_on_row(6), ::testing::Not(::testing::Contains(HasSubstr("does not exist"))));
}

TEST_F(FitnessLevelsReport, FieldOrderUpArrowsNAndPrinterError) {
  printer.is_ready = false;
  prepare(script({Key::Up, Key::Enter,     // the first field asks itself again
                  Key::Up, Key::Enter,     // month back to file
                  Key::Enter, Key::Up,     // date back to month
                  Key::Enter, "010191\r",  // the date
                  Key::Up, "\r",           // confirmation back to the date
                  "\r", "n\r",             // printer error, then N starts over
                  Key::Enter, Key::Enter, "020291\r", "\r", Key::Esc}));
  printer_on_line_after_error();
  run_fitness_levels_report();
  EXPECT_EQ(console->keys_left(), 0u);
  std::vector<int> rows;
  for (const ui::Screen& s : console->shown) {
    if (rows.empty() || rows.back() != s.cursor_row) rows.push_back(s.cursor_row);
  }
  EXPECT_THAT(rows, ElementsAre(6, 8, 6, 8, 10, 8, 10, 24, 10, 24, 6, 8, 10, 24, 6));
  EXPECT_THAT(seen_on_row(24), ::testing::Contains("   OK (Y) ? Y   printer error..."));
  // The printer came on line after the error; N printed nothing, the last Y printed.
  EXPECT_EQ(printer.lines()[0].substr(0, 8), "02/02/91");
}

TEST_F(FitnessLevelsReport, EscAndRefusal) {
  for (const auto& keys : {script({Key::Esc}), script({Key::Enter, Key::Esc}),
                           script({Key::Enter, Key::Enter, Key::Esc}),
                           script({Key::Enter, Key::Enter, "010191\r", Key::Esc})}) {
    run(run_fitness_levels_report, keys);
    EXPECT_EQ(printer.output, "");
    EXPECT_TRUE(testing::blank(ui::screen()));
  }
  write_password_file(false);
  run(run_fitness_levels_report, script({Key::Enter}));
  ASSERT_EQ(console->shown.size(), 1u);
  EXPECT_THAT(console->shown[0].row_text(12), HasSubstr("*** User Not Logged On With System"));
  EXPECT_EQ(printer.output, "");
}

}  // namespace
}  // namespace kelv::reports::ranking_test
