/*
 * Drives the text-screen toolkit through its free functions and reads the outcome from the cell
 * model that screen() returns, or from the recording console for the bell. Each ScreenModel test
 * calls start before anything else, because start replaces the console and installs the toolkit
 * over it. Columns and rows count from 1, column first, on a screen of 80 by 25 cells. Colours and
 * cursor are toolkit state carried from call to call, so a colour must be set before the write
 * that is to show it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ui/glyphs.h"
#include "ui_fixture.h"

namespace kelv::ui::test {
namespace {

using ScreenModel = UiFixture;

TEST_F(ScreenModel, WritesInCurrentColoursAndMovesTheCursor) {
  start({}, true);
  set_background(standard_background());
  low_intensity();
  write_at(30, 1, "KELVORAN PELTRANOVIX");
  high_intensity();
  write("!");
  // The 20 characters fill columns 30 to 49, so the second write puts its mark in column 50 and
  // leaves the cursor at 51.
  EXPECT_EQ(at(30, 1, 21), "KELVORAN PELTRANOVIX!");
  EXPECT_EQ((screen().at(30, 1)), (Cell{'K', colour::light_grey, colour::blue, false}));
  EXPECT_EQ((screen().at(50, 1)), (Cell{'!', colour::white, colour::blue, false}));
  EXPECT_EQ(cursor_column(), 51);
  EXPECT_EQ(cursor_row(), 1);
}

TEST_F(ScreenModel, MonochromeBackgroundIsBlack) {
  start({}, false);
  EXPECT_FALSE(is_colour_display());
  EXPECT_EQ(standard_background(), colour::black);
}

TEST_F(ScreenModel, LongTextWrapsAndStopsAtTheLastCell) {
  start({});
  // a, b and c take columns 78 to 80; d and e go on at column 1 of row 2.
  write_at(78, 1, "abcde");
  EXPECT_EQ(at(78, 1, 3), "abc");
  EXPECT_EQ(at(1, 2, 3), "de ");
  // x and y take the last two cells and z is dropped. Had the screen scrolled, row 1 would now
  // begin with "de".
  write_at(79, 25, "xyz");
  EXPECT_EQ(at(79, 25, 2), "xy");
  EXPECT_EQ(row(1).substr(0, 3), "   ");  // nothing scrolled
}

TEST_F(ScreenModel, ClearScreenAndClearToEndOfLine) {
  start({});
  write_at(1, 3, "0123456789");
  set_background(colour::blue);
  go_to(5, 3);
  clear_to_end_of_line();
  EXPECT_EQ(at(1, 3, 6), "0123  ");
  EXPECT_EQ(screen().at(5, 3).bg, colour::blue);
  EXPECT_EQ(cursor_column(), 5);
  clear_screen();
  // Cleared cells take the background set above, not black.
  for (const Cell& cell : screen().cells) EXPECT_EQ(cell, (Cell{' ', colour::light_grey, 1}));
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 1);
}

TEST_F(ScreenModel, DirectWritesLeaveCursorAndColours) {
  start({});
  set_text_colour(colour::white);
  go_to(79, 24);
  write_direct(35, 2, "BULLETINS", colour::light_grey, colour::blue, true);
  EXPECT_EQ((screen().at(35, 2)), (Cell{'B', colour::light_grey, colour::blue, true}));
  EXPECT_EQ(cursor_column(), 79);
  EXPECT_EQ(text_colour(), colour::white);
}

TEST_F(ScreenModel, FillAndBellAndControlBytes) {
  start({});
  fill(1, 1, 80, 25, 176, colour::white, colour::black);
  for (const Cell& cell : screen().cells) EXPECT_EQ(cell, (Cell{176, colour::white, 0}));
  const Screen before = screen();
  bell();
  EXPECT_EQ(console.bell_count(), 1);
  EXPECT_EQ(screen(), before);
  // Control bytes are glyphs in the model and in its UTF-8 form.
  write_at(1, 1, std::string("\x07\x0f\x1b", 3));
  // Each of these glyphs takes three bytes in UTF-8, hence nine for the three.
  EXPECT_EQ(screen().row_utf8(1).substr(0, 9), "\u2022\u263c\u2190");
  // The 0x07 byte written as text rang nothing, so the count is still 1.
  EXPECT_EQ(console.bell_count(), 1);
}

TEST_F(ScreenModel, GlyphTable) {
  EXPECT_EQ(cp437_glyph(176), U'\u2591');
  EXPECT_EQ(cp437_glyph(15), U'\u263c');
  EXPECT_EQ(cp437_glyph(201), U'\u2554');
  EXPECT_EQ(cp437_glyph(127), U'\u2302');
  EXPECT_EQ(cp437_glyph('A'), U'A');
  for (int code = 32; code < 255; ++code) {
    EXPECT_EQ(cp437_code(cp437_glyph(static_cast<std::uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(cp437_code(U'\u00e9'), 130);
  EXPECT_FALSE(cp437_code(U'\u4e00').has_value());
}

TEST_F(ScreenModel, SlotsRestoreExactly) {
  start({});
  fill(1, 1, 80, 25, 176, colour::white, colour::black);
  write_at(10, 10, "menu");
  hide_cursor();
  const Screen menu = screen();
  save_screen(3);
  EXPECT_TRUE(screen_saved(3));
  set_background(colour::blue);
  clear_screen();
  show_cursor();
  write_at(1, 1, "a function");
  save_screen(1);
  clear_screen();
  restore_screen(1);
  EXPECT_EQ(at(1, 1, 10), "a function");
  // Slot 3 still holds the menu although slot 1 was saved and restored in between.
  restore_screen(3);
  EXPECT_EQ(screen(), menu);
  free_screen(3);
  EXPECT_FALSE(screen_saved(3));
  restore_screen(3);  // empty: nothing changes
  EXPECT_EQ(screen(), menu);
  EXPECT_THROW(save_screen(kScreenSlots), std::out_of_range);
  EXPECT_THROW(save_screen(-1), std::out_of_range);
}

TEST_F(ScreenModel, InstallStartsAfresh) {
  start({});
  save_screen(2);
  set_start_at_first_character(true);
  hide_cursor();
  write_at(1, 1, "x");
  start({});
  EXPECT_FALSE(screen_saved(2));
  EXPECT_FALSE(start_at_first_character());
  EXPECT_TRUE(screen().cursor_visible);
  // Equal to a default Screen, so the "x" is gone too.
  EXPECT_EQ(screen(), Screen{});
}

TEST(ToolkitFatal, NamesTheWindowUnit) {
  // The statement runs in a child process, whose exit code and stderr are matched.
  EXPECT_EXIT(toolkit_fatal("not enough memory to save screen 3"),
              ::testing::ExitedWithCode(ENOMEM), "window unit.*save screen 3");
}

}  // namespace
}  // namespace kelv::ui::test
