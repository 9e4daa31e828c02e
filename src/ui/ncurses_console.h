// The console on a real terminal. One at a time; the terminal is restored by the destructor, at
// exit, by the file layer's error stop and on SIGINT, SIGQUIT, SIGTERM and SIGHUP. With standard
// input or output redirected it uses the controlling terminal (/dev/tty); the constructor throws
// std::runtime_error when there is no terminal to use.
#pragma once

#include "ui/console.h"

namespace kelv::ui {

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

 private:
  Screen shown_;
};

}  // namespace kelv::ui
