#include <cstdio>
#include <exception>
#include <string>

#include "shell/program_end.h"
#include "shell/start_up.h"
#include "ui/ncurses_console.h"
#include "ui/toolkit.h"

namespace {

// The console lives inside the try only, so the terminal is back before anything is printed.
int run(std::string& failure) {
  try {
    kelv::ui::NcursesConsole console;
    kelv::ui::FilePrinter printer;
    kelv::ui::install(console, printer);
    kelv::shell::run_start_up();
  } catch (const kelv::shell::ProgramEnd& end) {
    return end.code;
  } catch (const kelv::ui::LeftAtSizeMessage&) {
    return 0;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  return 1;
}

}  // namespace

int main() {
  std::string failure;
  const int code = run(failure);
  if (!failure.empty()) std::fprintf(stderr, "kelv: %s\n", failure.c_str());
  return code;
}
