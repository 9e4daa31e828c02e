#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "data/fatal.h"
#include "data/transaction.h"
#include "tools/kelvtool.h"

namespace {

void say_waiting(bool waiting, std::string_view what) {
  if (waiting) std::cerr << "kelvtool: waiting for " << what << "...\n";
}

}  // namespace

int main(int argc, char** argv) {
  kelv::data::guard_process();
  // A file that fails under a command is a data error like any other.
  kelv::data::set_error_stop_exit("kelvtool", kelv::tools::kExitData);
  kelv::data::set_lock_wait_hook(&say_waiting);
  const std::vector<std::string> args(argv + 1, argv + argc);
  kelv::tools::ToolIo io{std::cin, std::cout, std::cerr, ::isatty(STDIN_FILENO) == 1};
  const int code = kelv::tools::run_kelvtool(args, io);
  std::cout.flush();
  return std::cout ? code : kelv::tools::kExitData;
}
