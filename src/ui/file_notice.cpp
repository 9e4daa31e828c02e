/*
 * Draws notices over the bottom rows of the shared screen. The first two block until a key is
 * pressed; the lock notice returns at once and keeps the covered screen in statics between calls.
 */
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
  // The text fills columns 1 to 25, so the cursor lands on 27, one blank after it.
  go_to(static_cast<int>(kContinue.size()) + 2, 24);
  wait_key();
  return false;
}

bool lock_wait_notice(bool waiting, std::string_view what, std::string_view holder) {
  static Screen before;
  static bool shown = false;
  Screen& now = screen();
  // Returns before the save below, which would otherwise replace the covered row with the notice
  // itself.
  if (waiting && shown) return console().escape_typed();
  shown = waiting;
  if (waiting) {
    before = now;
    go_to(1, 24);
    clear_to_end_of_line();
    std::string line = "waiting for " + std::string(what) + "...";
    if (!holder.empty()) line += " (" + std::string(holder) + ")";
    if (line.size() + 11 <= static_cast<std::size_t>(kColumns)) line += " Esc leaves";
    write_at(1, 24, line.substr(0, static_cast<std::size_t>(kColumns)));
  } else {
    for (int column = 1; column <= kColumns; ++column) now.at(column, 24) = before.at(column, 24);
    go_to(before.cursor_column, before.cursor_row);
  }
  // No key is read here, so the screen must be shown explicitly.
  show_screen_now();
  return false;
}

}  // namespace kelv::ui
