// The seam between the toolkit and a terminal: a real one (ncurses_console.h) or a script of
// keys for tests (scripted_console.h).
#pragma once

#include "ui/key.h"
#include "ui/screen.h"

namespace kelv::ui {

class Console {
 public:
  virtual ~Console() = default;

  // Shows the model; called before every key is read.
  virtual void present(const Screen& screen) = 0;
  virtual Key read_key() = 0;
  virtual void bell() = 0;
  // False on a monochrome display.
  virtual bool is_colour() const = 0;
  // Without waiting: whether Esc or Ctrl-C was typed (and taken); any other key stays to be
  // read. A console that cannot tell says false.
  virtual bool escape_typed() { return false; }
};

}  // namespace kelv::ui
