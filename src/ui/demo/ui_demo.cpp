// A hand check of the terminal console: backdrop, menu, fields, pick list. Not installed.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/glyphs.h"
#include "ui/ncurses_console.h"
#include "ui/toolkit.h"

using namespace kelv::ui;

// Shows the menu again after each panel until Esc or EXIT, the third entry, ends the program.
int main() {
  NcursesConsole terminal;
  FilePrinter paper;
  // The toolkit draws through the installed console, so this comes before the first drawing call.
  install(terminal, paper);
  fill(1, 1, 80, 25, kLightShade, colour::white, colour::black);
  Menu menu{"KELVORAN PELTRANOVIX", "DEMO MENU", {"FIELDS", "PICK LIST", "EXIT"}};
  int selected = 1;
  for (;;) {
    // The menu runs first, so the test for 3 sees the choice just made.
    if (show_menu(menu, selected) == Key::Esc || selected == 3) return 0;
    // Slot 3 keeps the menu and backdrop while a panel covers them; the restore below brings them
    // back however the panel was left.
    save_screen(3);
    set_background(standard_background());
    low_intensity();
    clear_screen();
    write_at(30, 1, "KELVORAN PELTRANOVIX");
    if (selected == 1) {
      write_at(1, 5, "user ID");
      write_at(1, 6, "password");
      write_at(1, 7, "time");
      write_at(1, 8, "OK (Y) ?");
      std::string glyphs = "glyphs: ";
      for (const std::uint8_t g :
           {kSun, std::uint8_t(' '), kLightShade, kMediumShade, kDarkShade, std::uint8_t(' '),
            kBoxDoubleDownRight, kBoxDoubleHorizontal, kBoxDoubleDownLeft}) {
        // These are raw code page 437 bytes, one for each cell, not UTF-8.
        glyphs += static_cast<char>(g);
      }
      write_direct(1, 10, glyphs + " \x01\x02\x03 \x7f", colour::yellow, colour::blue, false);
      write_direct(1, 11, "blinking", colour::white, colour::blue, true);
      high_intensity();
      int id = 0;
      std::string password;
      double time = 0;
      bool ok = true;
      // Esc in one field skips all the later ones, the yes/no question included.
      if (integer_field(10, 5, 3, id, 0, 12) != Key::Esc &&
          masked_field(10, 6, 9, password) != Key::Esc &&
          real_field(10, 7, 8, time, 0, kNoUpperLimit) != Key::Esc) {
        yes_no_field(10, 8, ok);
      }
    } else {
      std::vector<std::string> items;
      for (int i = 1; i <= 49; ++i) items.push_back("SPORT NUMBER " + std::to_string(i));
      int chosen = 0;
      hide_cursor();
      pick_list(items, 60, 49, 1, 5, chosen);
      show_cursor();
    }
    restore_screen(3);
    free_screen(3);
  }
}
