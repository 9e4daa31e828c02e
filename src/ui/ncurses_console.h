// The console on a real terminal. One at a time; the terminal is restored by the destructor, at
// exit, by the file layer's error stop and on SIGINT, SIGQUIT, SIGTERM and SIGHUP. With standard
// input or output redirected it uses the controlling terminal (/dev/tty); the constructor throws
// std::runtime_error when there is no terminal to use or it cannot move the cursor.
#pragma once

#include "ui/console.h"

namespace kelv::ui {

// Thrown by read_key when Esc is pressed at the message that the terminal is too small: the
// program ends as it does from its main menu.
struct LeftAtSizeMessage {};

class NcursesConsole : public Console {
 public:
  NcursesConsole();
  ~NcursesConsole() override;
  NcursesConsole(const NcursesConsole&) = delete;
  NcursesConsole& operator=(const NcursesConsole&) = delete;

  void present(const Screen& screen) override;
  Key read_key() override;
  void bell() override;
  bool is_colour() const override;
  bool escape_typed() override;

 private:
  Screen shown_;
};

}  // namespace kelv::ui
