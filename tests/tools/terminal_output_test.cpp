// What kelvtool shows a person: names and texts with escape bytes are shown escaped on its
// messages wherever they go and on its results on a terminal; results into a file or a pipe
// keep their bytes.
#include "tools/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/change_harness.h"
#include "support/kelvtool_binary.h"
#include "support/temp_folder.h"

namespace kelv::tools {
namespace {

using kelv::testing::TempFolder;

TEST(TerminalSafeBuffer, PassesWholeLinesEscapedAndTheRestAtAFlush) {
  std::string to;
  TerminalSafeBuffer safe([&to](std::string_view text) {
    to += text;
    return true;
  });
  std::ostream out(&safe);
  out << "kelvtool: "
      << "user \x1b[2J"
      << "Ann\n"
      << "a\tb\n"
      << "prompt\x07";
  EXPECT_EQ(to, "kelvtool: user \\x1b[2JAnn\na\tb\n");
  out.flush();
  EXPECT_EQ(to, "kelvtool: user \\x1b[2JAnn\na\tb\nprompt\\x07");
}

struct Output {
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string text;
  char block[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, block, sizeof block)) > 0) text.append(block, n);
  return text;
}

// The real kelvtool, its standard output a terminal of its own or a pipe, standard error a pipe.
Output run_kelvtool(const std::vector<std::string>& args, bool out_on_terminal) {
  TempFolder io;
  int master = -1;
  std::string terminal;
  if (out_on_terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    terminal = ::ptsname(master);
  }
  const std::string out_file = io.file("out");
  const std::string err_file = io.file("err");
  const pid_t pid = kelv::testing::start_kelvtool(
      args, {.out = out_on_terminal ? terminal : out_file, .err = err_file});
  kelv::testing::wait_exit(pid);
  Output result;
  if (out_on_terminal) {
    result.out = drain(master);  // what the terminal holds; it ends once the writer is gone
    ::close(master);
  } else {
    result.out = kelv::testing::file_text(out_file);
  }
  result.err = kelv::testing::file_text(err_file);
  return result;
}

TEST(TerminalOutput, NamesWithEscapeBytesAreShownEscapedOnlyWhereAPersonReadsThem) {
  TempFolder dir;
  const std::string folder = dir.file("club\x1b]0;owned\x07\x1b[2J");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string shown = dir.file("club\\x1b]0;owned\\x07\\x1b[2J");
  const std::string missing = dir.file("gone\x1b[2J");

  const Output on_terminal = run_kelvtool({"journal", folder}, true);
  EXPECT_NE(on_terminal.out.find("no journal in " + shown + ": "), std::string::npos)
      << on_terminal.out;
  EXPECT_EQ(on_terminal.out.find('\x1b'), std::string::npos);

  const Output into_a_pipe = run_kelvtool({"journal", folder}, false);
  EXPECT_EQ(into_a_pipe.out, "no journal in " + folder + ": no change is unfinished\n");

  const Output message = run_kelvtool({"check", missing}, false);
  EXPECT_EQ(message.err, "kelvtool check: " + dir.file("gone\\x1b[2J") + " is not a folder\n");
}

}  // namespace
}  // namespace kelv::tools
