#include "ui/file_notice.h"

#include <string>

#include "ui/toolkit.h"

namespace kelv::ui {

void cannot_open_notice(std::string_view file_name) {
  bell();
  go_to(1, 24);
  clear_to_end_of_line();
  write_at(1, 24, "cannot open " + std::string(file_name) + " - hit any 'key' to continue");
  wait_key();
}

}  // namespace kelv::ui
