/*
 * Turns a key into readable text, named keys by their kind and characters by their code, and
 * prints that same text to a stream.
 */
#include "ui/key.h"

#include <ostream>

namespace kelv::ui {

std::string key_name(Key key) {
  switch (key.kind) {
    case Key::Kind::none:
      return "None";
    case Key::Kind::character: {
      std::string name = "'";
      // Only printable ASCII stands for itself; other codes become a backslash and the decimal
      // number, so 65 gives 'A' and 200 gives '\200'.
      if (key.code >= 32 && key.code < 127) {
        name += static_cast<char>(key.code);
      } else {
        name += "\\" + std::to_string(key.code);
      }
      return name + "'";
    }
    case Key::Kind::enter:
      return "Enter";
    case Key::Kind::esc:
      return "Esc";
    case Key::Kind::up:
      return "Up";
    case Key::Kind::down:
      return "Down";
    case Key::Kind::left:
      return "Left";
    case Key::Kind::right:
      return "Right";
    case Key::Kind::home:
      return "Home";
    case Key::Kind::end:
      return "End";
    case Key::Kind::backspace:
      return "Backspace";
    case Key::Kind::del:
      return "Delete";
    case Key::Kind::tab:
      return "Tab";
    case Key::Kind::page_up:
      return "PageUp";
    case Key::Kind::page_down:
      return "PageDown";
    case Key::Kind::other:
      return "Other";
  }
  // Reached only when kind holds a value outside the enumeration.
  return "?";
}

std::ostream& operator<<(std::ostream& out, Key key) {
  return out << key_name(key);
}

}  // namespace kelv::ui
