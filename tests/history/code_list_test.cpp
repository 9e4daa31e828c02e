/*
 * Runs the code list on a scripted console and judges it by the screens recorded at the key reads.
 * The walk tests turn each screen into a two-character label, drop repeats and compare the path
 * through the pages with the expected one. A separate test reads headings, colours and cursor
 * places off the first and third page.
 */
#include "history/code_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_recorder.h"

namespace kelv::history {
namespace {

using testing::RecordingConsole;
using testing::text_at;

// "1N" is page 1 asking NEXT SCREEN, "2P" page 2 asking PREVIOUS SCREEN.
std::string where(const ui::Screen& s) {
  // The first code of a page stands on row 4 in columns 29 and 30; the pages begin at 1, 20 and
  // 39.
  const std::string first_code = text_at(s, 29, 4, 2);
  const char page = first_code == "01"   ? '1'
                    : first_code == "20" ? '2'
                    : first_code == "39" ? '3'
                                         : '?';
  // The prompt begins in column 4, and its 18 or 22 characters put the answer field in column 22
  // or 26.
  const std::string prompt = s.row_text(24).substr(3);
  const char asks = prompt.starts_with("NEXT SCREEN (Y) ? ")       ? 'N'
                    : prompt.starts_with("PREVIOUS SCREEN (Y) ? ") ? 'P'
                                                                   : '?';
  return {page, asks};
}

struct WalkCase {
  const char* keys;  // Enter takes the preset yes
  const char* pages;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << testing::readable(c.keys);
}

class CodeListWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CodeListWalk, FollowsTheAnswers) {
  RecordingConsole console(ui::script(GetParam().keys));
  ui::MemoryPrinter printer;
  ui::install(console, printer);
  run_code_list();
  EXPECT_EQ(console.keys_left(), 0u);
  std::string pages;
  for (const ui::Screen& s : console.shown) {
    const std::string now = where(s);
    // A typed n is a key read of its own on the same page, so a label equal to the last one is
    // skipped. The size test comes first because substr would throw on the empty string.
    if (pages.size() < 2 || pages.substr(pages.size() - 2) != now)
      pages += (pages.empty() ? "" : " ") + now;
  }
  EXPECT_EQ(pages, GetParam().pages);
  EXPECT_TRUE(testing::blank(ui::screen()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CodeListWalk,
    ::testing::Values(WalkCase{"\r\r\r\r\x1b", "1N 2N 3P 2P 1N"},
                      WalkCase{"\rn\r\x1b", "1N 2N 1N"},           // no on page 2 forwards: page 1
                      WalkCase{"\r\r\rn\rn\r", "1N 2N 3P 2P 3P"},  // no on page 2 backwards: page 3
                      WalkCase{"n\r", "1N"}, WalkCase{"\x1b", "1N"}, WalkCase{"\r\x1b", "1N 2N"},
                      WalkCase{"\r\rN\r", "1N 2N 3P"}, WalkCase{"\r\r\r\x1b", "1N 2N 3P 2P"},
                      // a typed y, or a changed mind, is still yes
                      WalkCase{"ny\ry\r\x1b", "1N 2N 3P"}));

TEST(CodeListPages, ShowHeadingsAndLinesInTheirIntensities) {
  RecordingConsole console(ui::script("\r\r\x1b"));
  ui::MemoryPrinter printer;
  ui::install(console, printer);
  run_code_list();
  const ui::Screen& first = console.shown[0];
  // Two Enters lead to page 3, so the third recorded screen shows it.
  const ui::Screen& third = console.shown[2];
  EXPECT_EQ(text_at(first, 30, 1, 20), "KELVORAN PELTRANOVIX");
  EXPECT_EQ(first.row_text(2).substr(0, 79),
            "                              AEROBIC CODE LIST  STEPS TOTAL      HOLES/ARROWS/");
  EXPECT_EQ(first.row_text(3).substr(0, 79),
            "EXERCISE               DATE CD TIME DIST LOAD MPH /MIN STEPS ELEV GAMES/MATCHES");
  EXPECT_EQ(first.at(1, 2).fg, ui::colour::light_grey);
  EXPECT_EQ(first.at(1, 4).fg, ui::colour::white);
  EXPECT_EQ(text_at(first, 1, 22, 30), code_list_line(19).substr(0, 30));
  EXPECT_EQ(first.cursor_column, 22);
  EXPECT_EQ(first.cursor_row, 24);
  std::string last = code_list_line(49);
  last.resize(80, ' ');
  // Page 3 has code 39 on row 4, so 49 falls on row 4 + 10 = 14, and row 15 must hold nothing of
  // page 2.
  EXPECT_EQ(third.row_text(14), last);
  EXPECT_EQ(third.row_text(15), std::string(80, ' '));
  EXPECT_EQ(third.cursor_column, 26);
}

}  // namespace
}  // namespace kelv::history
