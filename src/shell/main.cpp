#include <cstdio>
#include <exception>
#include <string>

#include "data/transaction.h"
#include "shell/program_end.h"
#include "shell/start_up.h"
#include "ui/file_notice.h"
#include "ui/ncurses_console.h"
#include "ui/toolkit.h"
#include "values/terminal_safe.h"
#include "version.h"

namespace {

// The console lives inside the try only, so the terminal is back before anything is printed.
int run(std::string& failure) {
  try {
    kelv::ui::NcursesConsole console;
    kelv::ui::FilePrinter printer("kelvprn.txt", &kelv::data::new_file_mode);
    kelv::ui::install(console, printer);
    kelv::data::set_lock_wait_hook(&kelv::ui::lock_wait_notice);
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

constexpr const char* kUsage =
    "usage: kelv [--help | --version]\n"
    "\n"
    "Starts the exercise log on this terminal (80 x 25 or larger), on the data files of the\n"
    "current folder; kelvtool init creates them. See kelv(1).\n";

}  // namespace

int main(int argc, char** argv) {
  kelv::data::guard_process();
  if (argc > 1) {
    const std::string option = argv[1];
    if (argc == 2 && (option == "--help" || option == "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && option == "--version") {
      std::fputs("kelv " KELV_VERSION "\n", stdout);
      return 0;
    }
    // The first argument that is not a lone --help or --version.
    const bool known = option == "--help" || option == "-h" || option == "--version";
    std::fprintf(stderr, "kelv: unexpected argument '%s'\n\n%s",
                 kelv::values::terminal_safe(argv[known ? 2 : 1]).c_str(), kUsage);
    return 2;
  }
  std::string failure;
  const int code = run(failure);
  if (!failure.empty()) {
    std::fprintf(stderr, "kelv: %s\n", kelv::values::terminal_safe(failure).c_str());
  }
  return code;
}
