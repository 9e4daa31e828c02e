/*
 * Drives the three ways of choosing from the screen, a boxed menu, a one-line choice bar and a
 * scrolling pick list, with scripted keys. Each takes a 1-based selection by reference as its
 * starting point, updates it and returns the ending key. They differ at the edges: the menu and
 * the bar wrap around, the pick list stops at its ends. Other tests read characters and background
 * colours to check the layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

namespace kelv::ui::test {
namespace {

// Gives no position, so the box is centred. The tables rely on its six items: digit 6 is the last
// valid choice.
Menu main_menu() {
  return Menu{"KELVORAN PELTRANOVIX",
              "MAIN MENU",
              {"LOG IN EXERCISES", "VIEW AEROBIC HISTORY", "PRINT AEROBIC HISTORY",
               "AEROBIC CODE LIST", "MAINTENANCE MENU", "EXIT TO DOS"}};
}

using Menus = UiFixture;

TEST_F(Menus, ChoosingAndMoving) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    int selected_before;
    Key end;
    int selected_after;
  };
  // Right and space step forward and Left steps back, so 1 goes to 2, 3 and 2. Digits 7 and 9 name
  // no item and leave 2 selected. Esc still stores the moved highlight: Down from 2 leaves 3.
  const Case cases[] = {
      {"digit chooses at once", script("6"), 1, Key::Enter, 6},
      {"Enter takes the highlight", script("\r"), 3, Key::Enter, 3},
      {"Down and Enter", script({Key::Down, Key::Down, Key::Enter}), 1, Key::Enter, 3},
      {"Up from the first wraps to the last", script({Key::Up, Key::Enter}), 1, Key::Enter, 6},
      {"Right, space and Left step", script({Key::Right, " ", Key::Left, Key::Enter}), 1,
       Key::Enter, 2},
      {"End then Home", script({Key::End, Key::Home, Key::Enter}), 4, Key::Enter, 1},
      {"End", script({Key::End, Key::Enter}), 1, Key::Enter, 6},
      {"digit beyond the items is ignored", script("79\r"), 2, Key::Enter, 2},
      {"Esc reports the menu left", script({Key::Down, Key::Esc}), 2, Key::Esc, 3},
      {"selection out of range starts at 1", script("\r"), 9, Key::Enter, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    int selected = c.selected_before;
    EXPECT_EQ(show_menu(main_menu(), selected), c.end);
    EXPECT_EQ(selected, c.selected_after);
    EXPECT_EQ(console.keys_left(), 0u);
  }
}

TEST_F(Menus, BoxAtGivenPositionAndCentred) {
  start(script("\r\r"));
  Menu maintenance{"KELVORAN PELTRANOVIX",
                   "MAINTENANCE MENU",
                   {"ADD/CHANGE/DELETE USERS", "REQUIRE PASSWORDS", "PRINT USER IDS",
                    "YEAR END PROCESSING", "BULLETINS", "RETURN TO MAIN MENU"},
                   29,
                   9};
  int selected = 1;
  show_menu(maintenance, selected);
  EXPECT_EQ(screen().at(29, 9).ch, 201);  // top-left corner of the frame
  EXPECT_NE(row(13).find("1  ADD/CHANGE/DELETE USERS"), std::string::npos) << row(13);
  EXPECT_NE(row(18).find("6  RETURN TO MAIN MENU"), std::string::npos) << row(18);

  // Removes the first box, whose frame and title would otherwise mix with the rows searched next.
  clear_screen();
  show_menu(main_menu(), selected);
  // Eleven rows high, so rows 8..18; the title centred on the screen.
  EXPECT_EQ(screen().at(1, 7).ch, ' ');
  // 0xc9 is 201, the same corner character that was checked by number for the first box.
  EXPECT_NE(row(8).find('\xc9'), std::string::npos);
  EXPECT_NE(row(18).find('\xc8'), std::string::npos);
  const std::size_t title = row(9).find("KELVORAN PELTRANOVIX");
  ASSERT_NE(title, std::string::npos);
  // The title has 20 characters, so its middle lies 10 past its start. The tolerance lets it start
  // at index 29, 30 or 31.
  EXPECT_NEAR(static_cast<double>(title) + 10, 40, 1.5);
}

TEST_F(Menus, HighlightFollowsTheSelection) {
  start(script({Key::Down, Key::Enter}));
  int selected = 1;
  show_menu(main_menu(), selected);
  // Finds the highlighted row by its background colour, scanning from the top, and gives 0 if no
  // cell is lit.
  auto lit_row = [&] {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        if (screen().at(c, r).bg == colour::cyan) return r;
      }
    }
    return 0;
  };
  EXPECT_NE(row(lit_row()).find("VIEW AEROBIC HISTORY"), std::string::npos);
}

TEST_F(Menus, ChoiceBar) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    // The option number from the last use. 0, or a number beyond the bar, starts at option 1. Up
    // reports itself without storing the move made by Right.
    int remembered;
    Key end;
    int choice;
  };
  const Case cases[] = {
      {"Enter takes the remembered option", script("\r"), 2, Key::Enter, 2},
      {"first use starts at option 1", script("\r"), 0, Key::Enter, 1},
      {"remembered beyond the bar starts at 1", script("\r"), 13, Key::Enter, 1},
      {"Right and Down", script({Key::Right, Key::Down}), 1, Key::Enter, 2},
      {"Right wraps", script({Key::Right, Key::Right, Key::Enter}), 1, Key::Enter, 1},
      {"Up reported, choice kept", script({Key::Right, Key::Up}), 1, Key::Up, 1},
      {"Esc reported", script("\x1b"), 2, Key::Esc, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    int choice = c.remembered;
    // Blanks separate the options, and an underscore joins the words of one option and is shown as
    // a blank.
    EXPECT_EQ(choice_bar(1, 5, "DETAIL_REPORT     SUMMARY_REPORT", choice), c.end);
    EXPECT_EQ(choice, c.choice);
  }
}

TEST_F(Menus, ChoiceBarShowsWordsWithBlanksAtTheirColumns) {
  start(script("\r"));
  int choice = 1;
  choice_bar(1, 5, "DETAIL_REPORT     SUMMARY_REPORT", choice);
  const std::string shown = console.presented.front().row_text(5);
  EXPECT_EQ(shown.substr(0, 14), "DETAIL REPORT ");
  // The first option takes 13 cells and 5 blanks follow, so the second starts at index 18, which
  // is column 19.
  EXPECT_EQ(shown.substr(18, 14), "SUMMARY REPORT");
  EXPECT_EQ(console.presented.front().at(1, 5).bg, colour::cyan);
  EXPECT_EQ(console.presented.front().at(19, 5).bg, colour::black);

  const std::vector<ChoiceOption> months =
      choice_options("JAN  FEB  MAR  APR  MAY  JUN  JUL  AUG  SEP  OCT  NOV  DEC  YEAR");
  ASSERT_EQ(months.size(), 13u);
  // Each month takes three letters and two blanks, so the twelfth starts at 11 * 5 = 55 and YEAR
  // at 60.
  EXPECT_EQ(months[11].offset, 55);
  EXPECT_EQ(months[12].text, "YEAR");
  EXPECT_EQ(months[12].offset, 60);
}

std::vector<std::string> sports() {
  std::vector<std::string> names;
  for (int i = 1; i <= 49; ++i) names.push_back("SPORT " + std::to_string(i));
  return names;
}

TEST_F(Menus, PickList) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    // The value passed in: 0 starts on the first item, 20 on the twentieth. Unlike the menu, the
    // list does not store a moved highlight on Esc, so Down and Esc leave 0.
    int start_at;
    Key end;
    int chosen;
  };
  const Case cases[] = {
      {"Enter on the first", script("\r"), 0, Key::Enter, 1},
      {"Down twice", script({Key::Down, Key::Down, Key::Enter}), 0, Key::Enter, 3},
      {"Up at the top stays", script({Key::Up, Key::Enter}), 0, Key::Enter, 1},
      {"End", script({Key::End, Key::Enter}), 0, Key::Enter, 49},
      {"Down at the end stays", script({Key::End, Key::Down, Key::Enter}), 0, Key::Enter, 49},
      {"PageDown moves a page", script({Key::PageDown, Key::Enter}), 0, Key::Enter,
       1 + kPickListRows},
      {"PageUp from the end", script({Key::End, Key::PageUp, Key::Enter}), 0, Key::Enter,
       49 - kPickListRows},
      {"starts on the given item", script("\r"), 20, Key::Enter, 20},
      {"Esc", script({Key::Down, Key::Esc}), 0, Key::Esc, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.keys);
    int chosen = c.start_at;
    EXPECT_EQ(pick_list(sports(), 60, 49, 1, 5, chosen), c.end);
    EXPECT_EQ(chosen, c.chosen);
  }
}

TEST_F(Menus, PickListScrollsWithinItsBox) {
  start(script({Key::End, Key::Enter}));
  int chosen = 0;
  pick_list(sports(), 60, 49, 1, 5, chosen);
  // Box rows 5..16 at 10 visible items; the last ten items shown after End.
  EXPECT_EQ(screen().at(1, 5).ch, 218);
  EXPECT_EQ(screen().at(1, 6 + kPickListRows).ch, 192);
  // With 49 items and ten visible rows, the last page starts at 49 - 10 + 1 = 40. Row 6 shows that
  // item and row 15 the last one. The frame closes on row 16, so row 17 must stay blank.
  EXPECT_EQ(at(3, 6, 9), "SPORT 40 ");
  EXPECT_EQ(at(3, 15, 9), "SPORT 49 ");
  EXPECT_EQ(row(17), std::string(80, ' '));
  EXPECT_EQ(screen().at(3, 15).bg, colour::cyan);
}

}  // namespace
}  // namespace kelv::ui::test
