#include "ui/file_notice.h"

#include <string>

#include "ui/toolkit.h"
#include "values/date.h"

namespace kelv::ui {

void cannot_open_notice(std::string_view file_name) {
  bell();
  go_to(1, 24);
  clear_to_end_of_line();
  write_at(1, 24, "cannot open " + std::string(file_name) + " - hit any 'key' to continue");
  wait_key();
}

bool dates_can_be_stored() {
  const values::Today today = values::today();
  if (today.refusal.empty()) return true;
  constexpr std::string_view kContinue = "hit any 'key' to continue";
  bell();
  clear_row_from(1, 23);
  write_at(1, 23, today.refusal);
  clear_row_from(1, 24);
  write_at(1, 24, kContinue);
  go_to(static_cast<int>(kContinue.size()) + 2, 24);
  wait_key();
  return false;
}

void lock_wait_notice(bool waiting, std::string_view what) {
  static Screen before;
  Screen& now = screen();
  if (waiting) {
    before = now;
    go_to(1, 24);
    clear_to_end_of_line();
    write_at(1, 24, "waiting for " + std::string(what) + "...");
  } else {
    for (int column = 1; column <= kColumns; ++column) now.at(column, 24) = before.at(column, 24);
    go_to(before.cursor_column, before.cursor_row);
  }
  show_screen_now();
}

}  // namespace kelv::ui
