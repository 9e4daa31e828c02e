#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "data/transaction.h"
#include "shell/program_end.h"
#include "shell/shared_installation.h"
#include "shell/start_up.h"
#include "ui/file_notice.h"
#include "ui/ncurses_console.h"
#include "ui/toolkit.h"
#include "values/terminal_safe.h"
#include "version.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's leak check looks into the process from outside, which a set-group-ID
// process run by someone without privileges forbids (and its environment is not read then):
// there it is off.
extern "C" const char* __asan_default_options() {
  return ::getauxval(AT_SECURE) != 0 ? "detect_leaks=0" : "";
}
#endif

namespace {

// The shared installation's data folder, and the folder the member started in (where the
// printer stream goes), opened with the member's rights.
struct SharedPlaces {
  std::string data;
  int start_folder = AT_FDCWD;
};

SharedPlaces shared_places() {
  SharedPlaces places;
  std::string error;
  places.data = kelv::shell::read_data_folder(kelv::shell::kSharedConfig, error);
  if (places.data.empty()) throw std::runtime_error(error);
  places.start_folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (places.start_folder < 0)
    throw std::runtime_error(std::string("cannot open the current folder: ") +
                             std::strerror(errno));
  return places;
}

// The console lives inside the try only, so the terminal is back before anything is printed.
// Shared (set-group-ID): started with the group set aside, the terminal too; the group is
// taken back for the data folder, and set aside again around every opening of the printer
// stream, a file of the member's own folder.
int run(std::string& failure, bool shared) {
  try {
    const SharedPlaces places = shared ? shared_places() : SharedPlaces{};
    kelv::ui::NcursesConsole console;
    kelv::ui::FilePrinter printer(
        "kelvprn.txt", shared ? nullptr : &kelv::data::new_file_mode, places.start_folder,
        shared ? kelv::ui::FilePrinter::OpenHooks{&kelv::shell::set_group_aside,
                                                  &kelv::shell::take_group_back}
               : kelv::ui::FilePrinter::OpenHooks{});
    if (shared) {
      kelv::shell::guard_signals();
      kelv::shell::take_group_back();
      if (::chdir(places.data.c_str()) != 0)
        throw std::runtime_error("cannot enter the data folder " + places.data + ": " +
                                 std::strerror(errno));
    }
    kelv::ui::install(console, printer);
    kelv::data::set_lock_wait_hook(&kelv::ui::lock_wait_notice);
    kelv::data::set_lock_wait_left_returns(true);
    // A change a person waits for is made once its journal is flushed; its files are written
    // after the next screen is drawn.
    kelv::data::set_finish_later(true);
    kelv::ui::set_key_wait_hook(&kelv::data::finish_committed_change);
    kelv::shell::run_start_up();
  } catch (const kelv::shell::ProgramEnd& end) {
    return end.code;
  } catch (const kelv::ui::LeftAtSizeMessage&) {
    return 0;
  } catch (const kelv::data::LockWaitLeft&) {
    // Left before the menu (at the login): nothing was changed.
    failure = "left waiting for another copy; nothing was changed";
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
  const bool shared = kelv::shell::runs_set_group_id();
  if (shared) {
    kelv::shell::clear_environment();
    ::umask(007);
    kelv::shell::set_group_aside();
  }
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
  const int code = run(failure, shared);
  kelv::data::finish_committed_change();
  if (!failure.empty()) {
    std::fprintf(stderr, "kelv: %s\n", kelv::values::terminal_safe(failure).c_str());
  }
  return code;
}
