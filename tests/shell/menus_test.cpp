/*
 * Drives the main and maintenance menus with scripted keys on a recording console, and checks
 * which actions run and what the screen shows afterwards. The fixture's actions log their name and
 * the screen slots in use, then wreck the screen; a menu that fails to put its picture back
 * therefore differs from an earlier snapshot. The console keeps one snapshot for each key the
 * menus wait for, so an index into them follows from the key script. The menu loop ends by
 * throwing ProgramEnd, which the tests catch. A last test covers the refusal screen by itself.
 */
#include "shell/menus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/transaction.h"
#include "shell/program_end.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "ui/refusal_screen.h"

namespace kelv::shell {
namespace {

using testing::RecordingConsole;
using testing::text_at;

// Runs the main menu with actions that note what ran and scribble over the whole screen, so
// that a missing restore shows.
class MenuTest : public ::testing::Test {
 protected:
  MenuActions noting_actions() {
    MenuActions actions;
    for (std::size_t i = 0; i < actions.main.size(); ++i) {
      // Names count from 1 to match the digit keys: index 0 logs as "main 1". The index is
      // captured by value because the action runs after the loop has ended.
      actions.main[i] = [this, i] { ran("main " + std::to_string(i + 1)); };
    }
    for (std::size_t i = 0; i < actions.maintenance.size(); ++i) {
      actions.maintenance[i] = [this, i] { ran("maintenance " + std::to_string(i + 1)); };
    }
    return actions;
  }

  void ran(std::string what) {
    // Read the slots first, before anything is drawn, so the entry shows what the menus held when
    // they called the action.
    slots_in_use.push_back({ui::screen_saved(1), ui::screen_saved(2), ui::screen_saved(3)});
    ui::clear_screen();
    ui::write_at(1, 1, "scribbled by " + what);
    // The cursor is moved as well, away from where the menu had left it.
    ui::go_to(40, 20);
    calls.push_back(std::move(what));
  }

  int run(std::vector<ui::Key> keys) {
    // Each run gets a fresh console, kept in the fixture so that a test can still read its
    // snapshots after the menu has ended.
    console = std::make_unique<RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
    try {
      run_main_menu(noting_actions());
    } catch (const ProgramEnd& end) {
      // A key left over would mean that the program ended earlier than the script intended.
      EXPECT_EQ(console->keys_left(), 0u);
      return end.code;
    }
  }

  ui::MemoryPrinter printer;
  std::unique_ptr<RecordingConsole> console;
  std::vector<std::string> calls;
  std::vector<std::vector<bool>> slots_in_use;  // slots 1, 2, 3 while each action ran
};

TEST_F(MenuTest, DigitsRunTheirItems) {
  struct Case {
    const char* keys;
    std::vector<std::string> calls;
  };
  // In "51234566" the 5 opens the maintenance menu, 1 to 5 run its items, the first 6 goes back to
  // the main menu and the second ends the program.
  const Case cases[] = {
      {"16", {"main 1"}},
      {"2346", {"main 2", "main 3", "main 4"}},
      {"51234566",
       {"maintenance 1", "maintenance 2", "maintenance 3", "maintenance 4", "maintenance 5"}},
      {"5456\x1b", {"maintenance 4", "maintenance 5"}},
      {"6", {}},
      {"\x1b", {}},
      {"5\x1b\x1b", {}},
      {"\r\r6", {"main 1", "main 1"}},
      {"7896", {}},  // digits without an item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The cases share one fixture, so the calls of the case before must go first.
    calls.clear();
    EXPECT_EQ(run(ui::script(c.keys)), 0);
    EXPECT_EQ(calls, c.calls);
    EXPECT_TRUE(testing::blank(ui::screen())) << "the program leaves a cleared screen";
  }
}

TEST_F(MenuTest, BackdropIsTheLightShadeInWhiteOnBlack) {
  run(ui::script("6"));
  const ui::Screen& menu = console->shown.front();
  for (auto [column, row] :
       {std::pair{1, 1}, std::pair{80, 1}, std::pair{1, 25}, std::pair{80, 25}}) {
    EXPECT_EQ(menu.at(column, row).ch, 176);
    EXPECT_EQ(menu.at(column, row).fg, ui::colour::white);
    EXPECT_EQ(menu.at(column, row).bg, ui::colour::black);
  }
  EXPECT_NE(menu.to_utf8().find("MAIN MENU"), std::string::npos) << menu.to_utf8();
}

TEST_F(MenuTest, AFunctionReturnsToTheSameScreenAndHighlight) {
  // Shown: highlight on 1, 2, 3; after item 3 ran; after it ran again by Enter.
  run(ui::script({ui::Key::Down, ui::Key::Down, "\r\r6"}));
  ASSERT_EQ(calls, (std::vector<std::string>{"main 3", "main 3"}));
  ASSERT_EQ(console->shown.size(), 5u);
  EXPECT_EQ(console->shown[3], console->shown[2]) << console->shown[3].to_utf8();
  EXPECT_EQ(console->shown[4], console->shown[2]);
  // Shows that moving the highlight changes a snapshot; without this the two equalities above
  // could hold even if the highlight were lost.
  EXPECT_NE(console->shown[2], console->shown[0]);
}

// A function left while it waits for another copy (Esc at the wait) goes back to the menu with
// nothing changed, the menu's screen as it was; the program goes on.
TEST_F(MenuTest, AWaitLeftGoesBackToTheMenu) {
  testing::TempFolder folder;
  // This descriptor plays the other copy. An flock belongs to the open file description, so it
  // conflicts with a separate open of the same directory even within one process.
  const int other_copy = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(other_copy, LOCK_EX), 0);
  // Returning true leaves the wait at once, as Esc would, so no key for it is needed in the
  // script.
  data::set_lock_wait_hook([](bool, std::string_view, std::string_view) { return true; });
  data::set_lock_wait_left_returns(true);
  MenuActions actions = noting_actions();
  bool got_past = false;
  // Item 1 scribbles first and then waits for the lock; the flag after the transaction is reached
  // only if the wait was not left.
  actions.main[0] = [&] {
    ran("main 1");
    data::Transaction change(folder.path());
    got_past = true;
  };
  console = std::make_unique<RecordingConsole>(ui::script("16"));
  ui::install(*console, printer);
  EXPECT_THROW(run_main_menu(actions), ProgramEnd);
  // Both settings outlive this test, so they are put back before the checks, where a failing
  // ASSERT would return early.
  data::set_lock_wait_left_returns(false);
  data::set_lock_wait_hook(nullptr);
  ::close(other_copy);
  EXPECT_FALSE(got_past);
  EXPECT_EQ(calls, std::vector<std::string>{"main 1"});
  ASSERT_GE(console->shown.size(), 2u);
  // The first snapshot waits for the 1, the second for the 6 after the abandoned function: the
  // scribble must be gone.
  EXPECT_EQ(console->shown[1], console->shown[0]) << console->shown[1].to_utf8();
  // Nothing of the folder is held: a change can be made there now.
  data::Transaction now(folder.path());
  now.commit();
}

TEST_F(MenuTest, MaintenanceMenuRestoresTheMainMenuScreen) {
  // Leaving by Esc or item 6, with and without running something first.
  for (const char* inside : {"\x1b", "6", "5\x1b", "36"}) {
    SCOPED_TRACE(inside);
    // Four Downs bring the highlight from item 1 to item 5, and the Enter that follows opens the
    // maintenance menu.
    std::vector<ui::Key> keys(4, ui::Key::Down);
    for (ui::Key k : ui::script(std::string("\r") + inside + "6")) keys.push_back(k);
    run(keys);
    // shown[4]: the main menu on item 5 as it is chosen; back: the main menu afterwards.
    ASSERT_GT(console->shown.size(), 6u);
    // The last snapshot is taken while waiting for the closing 6, when the main menu is back.
    EXPECT_EQ(console->shown.back(), console->shown[4]) << console->shown.back().to_utf8();
    EXPECT_NE(console->shown[5].to_utf8().find("MAINTENANCE MENU"), std::string::npos);
  }
}

TEST_F(MenuTest, MaintenanceMenuKeepsItsHighlightAndScreen) {
  run(ui::script({"5", ui::Key::End, ui::Key::Up, "\r", "\r", "6", "6"}));
  ASSERT_EQ(calls, (std::vector<std::string>{"maintenance 5", "maintenance 5"}));
  // shown: main, maintenance on 1, on 6, on 5, after the first run, after the second, main.
  ASSERT_EQ(console->shown.size(), 7u);
  EXPECT_EQ(console->shown[4], console->shown[3]);
  EXPECT_EQ(console->shown[5], console->shown[3]);
  EXPECT_NE(console->shown[3].to_utf8().find("MAINTENANCE MENU"), std::string::npos);
}

TEST_F(MenuTest, SlotsAreHeldOnlyWhileTheirFunctionRuns) {
  // The script is split in two because a hex escape takes every hex digit after it: "\x1b26" would
  // be read as one character.
  run(
      ui::script("151\x1b"
                 "26"));
  // slots 1, 2, 3 as seen from main 1, maintenance 1, main 2
  EXPECT_EQ(slots_in_use, (std::vector<std::vector<bool>>{
                              {false, false, true}, {true, true, true}, {false, false, true}}));
  // After the program's end no slot may stay in use, including those the actions did not record.
  for (int slot = 0; slot < ui::kScreenSlots; ++slot) EXPECT_FALSE(ui::screen_saved(slot));
}

TEST_F(MenuTest, MenuDefinitions) {
  const ui::Menu main = main_menu_definition();
  EXPECT_EQ(main.title, "KELVORAN PELTRANOVIX");
  EXPECT_EQ(main.subtitle, "MAIN MENU");
  EXPECT_EQ(main.column, 0);
  EXPECT_EQ(main.items.back(), "EXIT TO DOS");
  const ui::Menu maintenance = maintenance_menu_definition();
  EXPECT_EQ(maintenance.subtitle, "MAINTENANCE MENU");
  EXPECT_EQ(maintenance.column, 29);
  EXPECT_EQ(maintenance.row, 9);
  EXPECT_EQ(maintenance.items.size(), 6u);
  for (const ui::Menu* m : {&main, &maintenance}) {
    for (const std::string& item : m->items) EXPECT_LE(item.size(), 40u);
  }
}

TEST(RefusalScreen, ShowsTheMessageAndWaitsForOneKey) {
  RecordingConsole console(ui::script("x"));
  ui::MemoryPrinter printer;
  ui::install(console, printer);
  // Something to wipe: row 5 must come out blank below.
  ui::write_at(1, 5, "what was there");
  ui::refusal_screen();
  ASSERT_EQ(console.shown.size(), 1u);
  const ui::Screen& s = console.shown[0];
  EXPECT_EQ(text_at(s, 12, 12, 47), "*** User Not Logged On With System Password ***");
  EXPECT_EQ(text_at(s, 1, 24, 25), "hit any 'key' to continue");
  EXPECT_EQ(s.row_text(5), std::string(80, ' '));
  // The prompt fills columns 1 to 25, so the cursor waits one blank column after it.
  EXPECT_EQ(s.cursor_column, 27);
  EXPECT_EQ(s.cursor_row, 24);
  EXPECT_EQ(console.bell_count(), 1);
  EXPECT_EQ(console.keys_left(), 0u);
}

}  // namespace
}  // namespace kelv::shell
