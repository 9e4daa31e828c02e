/*
 * Runs the bulletins screen once in colour and once in monochrome on a console scripted with a
 * single key, then checks the one screen shown: headings, text rows, prompt, colours and the
 * resting cursor.
 */
#include "maintenance/bulletins.h"

#include <gtest/gtest.h>

#include "maintenance/bulletin_texts.h"
#include "shell/screen_test_support.h"

namespace kelv::maintenance {
namespace {

using testing_support::RecordingConsole;
using testing_support::text_at;

TEST(Bulletins, OneScreenOnTheDisplaysBackground) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "monochrome");
    RecordingConsole console(ui::script("q"), colour);
    ui::MemoryPrinter printer;
    ui::install(console, printer);
    // Stale text on a row the bulletins leave blank: the check of row 22 below fails unless the
    // screen is cleared first.
    ui::write_at(1, 22, "left over");
    run_bulletins();
    EXPECT_EQ(console.keys_left(), 0u);
    ASSERT_EQ(console.shown.size(), 1u);
    const ui::Screen& s = console.shown[0];
    const std::uint8_t bg = colour ? ui::colour::blue : ui::colour::black;

    EXPECT_EQ(text_at(s, 30, 1, 20), "KELVORAN PELTRANOVIX");
    EXPECT_EQ(text_at(s, 35, 2, 9), "BULLETINS");
    EXPECT_EQ(s.at(30, 1).fg, ui::colour::light_grey);
    EXPECT_EQ(s.at(35, 2).fg, ui::colour::light_grey);
    // Line i belongs on row 4 + i, so the sixteen lines fill rows 4 to 19. Only as many columns as
    // the line is long are compared.
    for (int i = 0; i < 16; ++i) {
      const std::string_view line = kBulletinLines[static_cast<std::size_t>(i)];
      EXPECT_EQ(text_at(s, 1, 4 + i, line.size()), line) << "row " << 4 + i;
    }
    EXPECT_EQ(s.at(3, 4).fg, ui::colour::white);
    EXPECT_EQ(text_at(s, 53, 24, 25), "hit any 'key' to continue");
    EXPECT_EQ(s.at(53, 24).fg, ui::colour::white);
    EXPECT_EQ(s.row_text(22), std::string(80, ' '));
    for (int row : {1, 4, 24}) EXPECT_EQ(s.at(1, row).bg, bg) << "row " << row;
    EXPECT_EQ(s.cursor_column, 79);
    EXPECT_EQ(s.cursor_row, 24);
  }
}

}  // namespace
}  // namespace kelv::maintenance
