// The screen on a real terminal: every byte of a cell, control codes from a user name or a file
// among them, reaches the terminal as its code page 437 glyph, never as the control code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/change_harness.h"
#include "ui/ncurses_console.h"
#include "ui/screen.h"

namespace kelv::ui::test {
namespace {

// What the console writes to a terminal of its own for a screen holding `rows` from row 1, in
// the character set of `locale`.
std::string drawn_on_a_terminal(const char* locale, std::initializer_list<std::string_view> rows) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
  const std::string terminal = ::ptsname(master);
  const struct winsize size {kRows, kColumns, 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int tty = ::open(terminal.c_str(), O_RDWR);
    const int none = ::open("/dev/null", O_WRONLY);
    if (tty < 0 || ::dup2(tty, 0) < 0 || ::dup2(tty, 1) < 0 || ::dup2(none, 2) < 0) {
      std::_Exit(99);
    }
    ::setenv("TERM", "xterm", 1);
    ::setenv("LC_ALL", locale, 1);
    try {
      NcursesConsole console;
      Screen screen;
      int row = 1;
      for (std::string_view text : rows) {
        int column = 1;
        for (char c : text) screen.at(column++, row).ch = static_cast<std::uint8_t>(c);
        ++row;
      }
      console.present(screen);
    } catch (...) {
      std::_Exit(98);
    }
    std::_Exit(0);
  }
  const int code = kelv::testing::wait_exit(pid);
  std::string drawn;
  char block[4096];
  ssize_t n = 0;
  while ((n = ::read(master, block, sizeof block)) > 0) drawn.append(block, n);
  ::close(master);
  return code == 0 ? drawn : "the console ended with " + std::to_string(code);
}

TEST(TerminalDrawing, ControlBytesInCellsAreDrawnAsTheirGlyphs) {
  const struct {
    const char* locale;
    std::vector<std::string> drawn;  // each found in what was written
  } cases[] = {
      {"C.UTF-8", {"\u2190]0;PWNED\u2022", "\u00a22J\u266b\u2302"}},  // ←, •, ¢, ♫ and ⌂
      {"C", {"]0;PWNED", "2J"}},  // plain stand-ins where the terminal has no Unicode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const std::string drawn = drawn_on_a_terminal(c.locale, {"\x1b]0;PWNED\x07", "\x9b" "2J\x0e\x7f"});
    for (const std::string& text : c.drawn) {
      EXPECT_NE(drawn.find(text), std::string::npos) << ::testing::PrintToString(drawn);
    }
    EXPECT_EQ(drawn.find("\x1b]0;PWNED"), std::string::npos);
    for (const char control : {'\x07', '\x0e', '\x7f', '\x9b'}) {
      EXPECT_EQ(drawn.find(control), std::string::npos) << static_cast<int>(control);
    }
  }
}

}  // namespace
}  // namespace kelv::ui::test
