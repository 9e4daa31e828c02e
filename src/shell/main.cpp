#include <cstdio>
#include <exception>
#include <string>

#include "data/transaction.h"
#include "shell/program_end.h"
#include "shell/start_up.h"
#include "ui/ncurses_console.h"
#include "ui/toolkit.h"

namespace {

// A change waits for another copy's: say so on row 24 while it does.
void say_waiting(bool waiting) {
  if (waiting) {
    kelv::ui::write_at(1, 24, "waiting for another copy to finish its change...");
  } else {
    kelv::ui::go_to(1, 24);
    kelv::ui::clear_to_end_of_line();
  }
  kelv::ui::console().present(kelv::ui::screen());
}

// The console lives inside the try only, so the terminal is back before anything is printed.
int run(std::string& failure) {
  try {
    kelv::ui::NcursesConsole console;
    kelv::ui::FilePrinter printer;
    kelv::ui::install(console, printer);
    kelv::data::set_lock_wait_hook(&say_waiting);
    kelv::shell::run_start_up();
  } catch (const kelv::shell::ProgramEnd& end) {
    return end.code;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  return 1;
}

}  // namespace

int main() {
  kelv::data::guard_process();
  std::string failure;
  const int code = run(failure);
  if (!failure.empty()) std::fprintf(stderr, "kelv: %s\n", failure.c_str());
  return code;
}
