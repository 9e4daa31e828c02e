#include "maintenance/bulletins.h"

#include "maintenance/bulletin_texts.h"
#include "ui/toolkit.h"

namespace kelv::maintenance {

void run_bulletins() {
  const std::uint8_t bg = ui::standard_background();
  ui::set_background(bg);
  ui::clear_screen();
  ui::write_direct(30, 1, "KELVORAN PELTRANOVIX", ui::colour::light_grey, bg);
  ui::write_direct(35, 2, "BULLETINS", ui::colour::light_grey, bg);
  int row = 4;
  for (std::string_view line : kBulletinLines) {
    ui::write_direct(1, row++, line, ui::colour::white, bg);
  }
  ui::write_direct(53, 24, "hit any 'key' to continue", ui::colour::white, bg);
  ui::go_to(79, 24);
  ui::wait_key();
}

}  // namespace kelv::maintenance
