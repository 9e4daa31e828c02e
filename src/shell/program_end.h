// Every ordinary end of the program (menu exit, Esc, the login giving up) unwinds to main() as
// this exception, so the terminal is restored on the way out and tests can run the screens
// in-process.
#pragma once

namespace kelv::shell {

struct ProgramEnd {
  int code = 0;
};

[[noreturn]] inline void end_program(int code = 0) {
  throw ProgramEnd{code};
}

}  // namespace kelv::shell
