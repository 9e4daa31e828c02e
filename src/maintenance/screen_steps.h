// Small pieces the maintenance screens share.
#pragma once

#include <string>
#include <string_view>

#include "ui/toolkit.h"

namespace kelv::maintenance {

// A text followed by blanks up to `width`, so that a shorter value wipes out a longer one.
inline std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

// What a masked field shows of a secret: the mask character once per character.
inline std::string masked(std::string_view secret) {
  return std::string(secret.size(), '\x0f');
}

// A label in low intensity; values and fields go on in high intensity.
inline void write_label(int column, int row, std::string_view text) {
  ui::low_intensity();
  ui::write_at(column, row, text);
  ui::high_intensity();
}

inline void clear_row_from(int column, int row) {
  ui::go_to(column, row);
  ui::clear_to_end_of_line();
}

// Fields start editing at their first character while the screen runs; the setting the menus
// had comes back when it returns, however it returns.
class FirstCharacterEditing {
 public:
  FirstCharacterEditing() : before_(ui::start_at_first_character()) {
    ui::set_start_at_first_character(true);
  }
  ~FirstCharacterEditing() { ui::set_start_at_first_character(before_); }
  FirstCharacterEditing(const FirstCharacterEditing&) = delete;
  FirstCharacterEditing& operator=(const FirstCharacterEditing&) = delete;

 private:
  bool before_;
};

}  // namespace kelv::maintenance
