/*
 * Paints one fixed screen, the title, the notices and a prompt, and returns at the next key;
 * nothing is read from or written to a data file.
 */
#include "maintenance/bulletins.h"

#include "maintenance/bulletin_texts.h"
#include "ui/toolkit.h"

namespace kelv::maintenance {

namespace {

constexpr ui::Label kTitle[] = {{30, 1, "KELVORAN PELTRANOVIX"}, {35, 2, "BULLETINS"}};
constexpr ui::Label kContinue{53, 24, "hit any 'key' to continue"};

}  // namespace

void run_bulletins() {
  const std::uint8_t bg = ui::standard_background();
  ui::set_background(bg);
  ui::clear_screen();
  for (const ui::Label& label : kTitle)
    ui::write_direct(label.column, label.row, label.text, ui::colour::light_grey, bg);
  // The sixteen lines fill rows 4 to 19, clear of the prompt on row 24.
  int row = 4;
  for (std::string_view line : kBulletinLines) {
    ui::write_direct(1, row++, line, ui::colour::white, bg);
  }
  ui::write_direct(kContinue.column, kContinue.row, kContinue.text, ui::colour::white, bg);
  ui::go_to(79, 24);
  ui::wait_key();
}

}  // namespace kelv::maintenance
