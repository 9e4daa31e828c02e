// The real program on a real terminal: tmux at 80 x 25, read with capture-pane.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "data/records.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"
#include "version.h"

namespace kelv::shell {
namespace {

using testing::file_text;
using testing::Tmux;
using testing::tmux_missing;

void write_data_files(bool passwords_required = false) {
  data::PasswordRecord pw;
  pw.system_password = values::LStr<9>::from("Boss9");
  pw.require_passwords = values::LStr<1>::from(passwords_required ? "Y" : "N");
  std::string bytes(2 * data::PasswordRecord::kSize, '\0');
  data::encode(pw, reinterpret_cast<std::uint8_t*>(bytes.data() + data::PasswordRecord::kSize));
  std::ofstream("kelvpw.dat", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  std::ofstream("kelvmast.dat", std::ios::binary);
}

// Runs kelv in the folder with `redirect` after it (e.g. "</dev/null") and `environment` before
// it (e.g. "TERM=vt100 ") and walks credits (left with the tmux key `any_key`), main menu and
// item 6 on the pane.
void walk_credits_menu_and_exit(const std::string& redirect, const std::string& any_key = "Space",
                                const std::string& environment = "") {
  testing::TempFolder folder{testing::Current::enter};
  write_data_files();

  Tmux tmux;
  ASSERT_TRUE(tmux.start(folder.path(), environment + KELV_BINARY_DIR "/bin/kelv " + redirect +
                                            "; echo kelv-exit=$?; exec sleep 600"));

  const std::string credits = tmux.wait_for("hit any 'key' to continue");
  EXPECT_NE(credits.find("KELVORAN PELTRANOVIX " KELV_VERSION "  "), std::string::npos) << credits;
  EXPECT_NE(credits.find("#   #  #####  #"), std::string::npos) << credits;
  if (environment.empty()) {
    EXPECT_EQ(tmux.query("#{alternate_on}"), "1\n");
  }

  tmux.run("send-keys -t kelv " + any_key);
  const std::string menu = tmux.wait_for("EXIT TO DOS");
  EXPECT_NE(menu.find("MAIN MENU"), std::string::npos) << menu;
  EXPECT_NE(menu.find("AEROBIC CODE LIST"), std::string::npos) << menu;

  tmux.run("send-keys -t kelv 6");
  const std::string after = tmux.wait_for("kelv-exit=");
  EXPECT_NE(after.find("kelv-exit=0"), std::string::npos) << after;
  EXPECT_EQ(after.find("EXIT TO DOS"), std::string::npos) << "the menu stayed on the terminal";
  EXPECT_EQ(tmux.query("#{alternate_on}"), "0\n")
      << "the terminal is still in the program's screen";
  EXPECT_EQ(tmux.query("#{cursor_flag}"), "1\n") << "the cursor was left hidden";
}

TEST(KelvBinary, CreditsMenuAndExitOnARealTerminal) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  walk_credits_menu_and_exit("");
}

// Function and control keys are keys too when the screen waits for any key.
TEST(KelvBinary, AnyKeyIncludesFunctionAndControlKeys) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  for (const char* key : {"F1", "C-a", "Insert"}) {
    SCOPED_TRACE(key);
    walk_credits_menu_and_exit("", key);
  }
}

// A terminal without a second screen is left blank, not with the menu on it.
TEST(KelvBinary, ExitClearsATerminalWithoutAlternateScreen) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  walk_credits_menu_and_exit("", "Space", "TERM=vt100 ");
}

// Keys and screen go to the controlling terminal, not to the redirected streams.
TEST(KelvBinary, RedirectedInputAndOutputStillUseTheTerminal) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  for (const char* redirect : {"</dev/null", ">kelv-out.txt", "</dev/null | cat"}) {
    SCOPED_TRACE(redirect);
    walk_credits_menu_and_exit(redirect);
  }
}

// A signal from the keyboard or from kill ends the program with the terminal as it was.
TEST(KelvBinary, SignalsRestoreTheTerminal) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    const char* keys;  // sent to the pane, or empty
    int signal;        // sent by kill, or 0
  };
  for (const Case c : {Case{"Ctrl-C", "C-c", 0}, Case{"Ctrl-backslash", "C-\\\\", 0},
                       Case{"SIGTERM", "", SIGTERM}, Case{"SIGHUP", "", SIGHUP}}) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder{testing::Current::enter};
    write_data_files();
    // The script and the pane's command outlive a Ctrl-C for the program (which sets its own
    // handlers); the script prints the modes one word each, so that a mode left off shows as
    // -echo.
    std::ofstream("kelv.sh") << "trap '' INT QUIT\n"
                             << "sh -c 'echo $$ >kelv.pid; exec " KELV_BINARY_DIR "/bin/kelv'\n"
                             << "echo; stty -a | tr ' ;' '\\n\\n' | grep -x -E -- "
                                "'-?(echo|icanon|icrnl)' | tr '\\n' ' '; echo modes-shown\n";
    Tmux tmux;
    ASSERT_TRUE(tmux.start(folder.path(), "trap '' INT QUIT; sh kelv.sh; exec sleep 600"));
    tmux.wait_for("hit any 'key' to continue");
    if (c.signal != 0) {
      const pid_t pid = static_cast<pid_t>(std::atoi(file_text("kelv.pid").c_str()));
      ASSERT_GT(pid, 0);
      kill(pid, c.signal);
    } else {
      tmux.run(std::string("send-keys -t kelv ") + c.keys);
    }
    const std::string after = tmux.wait_for("modes-shown");
    EXPECT_NE(after.find("icrnl icanon echo modes-shown"), std::string::npos) << after;
    EXPECT_EQ(tmux.query("#{alternate_on}"), "0\n");
    EXPECT_EQ(tmux.query("#{cursor_flag}"), "1\n");
  }
}

// Starts kelv on a terminal of the given size in the current folder; `environment` goes before
// it, `then` runs once it has ended and its exit status is shown.
void start_kelv(Tmux& tmux, int columns, int rows, const std::string& environment = "",
                const std::string& then = "exec sleep 600") {
  ASSERT_TRUE(tmux.start(std::filesystem::current_path().string(),
                         environment + KELV_BINARY_DIR "/bin/kelv; echo kelv-exit=$?; " + then,
                         columns, rows));
}

// Alt+key arrives as Esc and the key together: not the Esc that leaves a menu or a field, and
// neither is the Esc that starts an unknown key's sequence. A lone Esc still leaves.
TEST(KelvBinary, AltKeysAreNotEsc) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  {
    SCOPED_TRACE("main menu");
    testing::TempFolder folder{testing::Current::enter};
    write_data_files();
    Tmux tmux;
    start_kelv(tmux, 80, 25);
    tmux.wait_for("hit any 'key' to continue");
    tmux.run("send-keys -t kelv Space");
    tmux.wait_for("EXIT TO DOS");
    // 5 after them opens the maintenance menu only when none of them left the menu or chose an
    // item: keys are read in order, so once it shows, the Alt keys have been read.
    tmux.run("send-keys -t kelv M-4 M-6 M-x M-Enter 5");
    const std::string menu = tmux.wait_for("ADD/CHANGE/DELETE USERS");
    EXPECT_NE(menu.find("MAINTENANCE MENU"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("kelv-exit="), std::string::npos) << menu;

    tmux.run("send-keys -t kelv Escape");
    tmux.wait_for("EXIT TO DOS");
    tmux.run("send-keys -t kelv Escape");
    const std::string after = tmux.wait_for("kelv-exit=");
    EXPECT_NE(after.find("kelv-exit=0"), std::string::npos) << after;
  }
  {
    SCOPED_TRACE("login field");
    testing::TempFolder folder{testing::Current::enter};
    write_data_files(true);
    Tmux tmux;
    start_kelv(tmux, 80, 25);
    tmux.wait_for("user ID");  // the login stands on the credits
    // Alt+2, and the control sequence of a key that the terminal description does not name.
    tmux.run("send-keys -t kelv 1 M-2");
    tmux.run("send-keys -t kelv -l \"$(printf '\\033[99~')\"");
    tmux.run("send-keys -t kelv 3");
    const std::string field = tmux.wait_for("13\n");
    const std::size_t label = field.find("user ID");
    ASSERT_NE(label, std::string::npos) << field;
    std::string typed = field.substr(label + 7, field.find('\n', label) - label - 7);
    typed.erase(0, typed.find_first_not_of(' '));
    EXPECT_EQ(typed, "13") << field;
    EXPECT_EQ(field.find("kelv-exit="), std::string::npos) << field;

    tmux.run("send-keys -t kelv Escape");
    const std::string after = tmux.wait_for("kelv-exit=");
    EXPECT_NE(after.find("kelv-exit=0"), std::string::npos) << after;
  }
}

// NO_COLOR asks for attributes only: no colour at all, as on a monochrome display.
TEST(KelvBinary, NoColorLeavesOutTheColours) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  const std::regex colour("\x1b\\[[0-9;]*(3[0-7]|4[0-7]|38;|48;)[0-9;]*m");
  for (const bool no_color : {false, true}) {
    SCOPED_TRACE(no_color ? "NO_COLOR=1" : "colours");
    testing::TempFolder folder{testing::Current::enter};
    write_data_files();
    Tmux tmux;
    start_kelv(tmux, 80, 25, no_color ? "NO_COLOR=1 " : "");
    tmux.wait_for("hit any 'key' to continue");
    const std::string pane = tmux.capture_with_attributes();
    EXPECT_EQ(std::regex_search(pane, colour), !no_color) << pane;
    tmux.run("send-keys -t kelv Space");
    tmux.wait_for("EXIT TO DOS");
    tmux.run("send-keys -t kelv 6");
    const std::string after = tmux.wait_for("kelv-exit=");
    EXPECT_NE(after.find("kelv-exit=0"), std::string::npos) << after;
  }
}

// 80 x 24 is a common size: the message says how to leave, other keys (Alt ones too) do nothing.
TEST(KelvBinary, EscLeavesTheSizeMessage) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  for (const int columns : {80, 40}) {
    SCOPED_TRACE(columns);
    testing::TempFolder folder{testing::Current::enter};
    write_data_files();
    Tmux tmux;
    start_kelv(tmux, columns, 24, "", "exec sh");  // a shell to type at afterwards
    // The message is wrapped to a narrow terminal: read it as one line.
    const auto shown = [&tmux] {
      std::string text;
      for (const char ch : tmux.capture()) {
        const char c = ch == '\n' ? ' ' : ch;
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
      }
      return text;
    };
    const std::string message = "Please make the terminal at least 80 x 25 (it is " +
                                std::to_string(columns) +
                                " x 24), or press Esc to leave the program.";
    tmux.wait_for("leave");
    std::string pane = shown();
    EXPECT_NE(pane.find(message), std::string::npos) << pane;
    // The keys and then Esc: had one of them been taken for a key of the credits or the menu,
    // the Esc would not end the program; had one been taken for Esc, the real Esc would reach
    // the shell after the program and spoil its next command line.
    tmux.run("send-keys -t kelv Space Enter 6 M-6 Escape");
    pane = tmux.wait_for("kelv-exit=");
    EXPECT_NE(pane.find("kelv-exit=0"), std::string::npos) << pane;
    tmux.run("send-keys -t kelv \"echo clean-\\$((6 * 7))\" Enter");
    pane = tmux.wait_for("clean-42");
    EXPECT_NE(pane.find("\nclean-42"), std::string::npos) << "a key was taken for Esc: " << pane;
    EXPECT_EQ(pane.find("not found"), std::string::npos) << pane;
    EXPECT_EQ(tmux.query("#{alternate_on}"), "0\n");
    EXPECT_EQ(tmux.query("#{cursor_flag}"), "1\n");
  }
}

// A terminal that cannot move the cursor is refused like one the system does not know.
TEST(KelvBinary, TerminalsWithoutCursorAddressingAreRefused) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* term;
    const char* says;
  };
  for (const Case c : {Case{"dumb", "kelv: cannot start the terminal: terminal type \"dumb\""},
                       Case{"no-such-terminal",
                            "kelv: cannot start the terminal: unknown "
                            "terminal type \"no-such-terminal\""}}) {
    SCOPED_TRACE(c.term);
    testing::TempFolder folder{testing::Current::enter};
    write_data_files();
    Tmux tmux;
    // Wide, so that the shell does not wrap the message.
    start_kelv(tmux, 200, 25, std::string("TERM=") + c.term + " ");
    const std::string pane = tmux.wait_for("kelv-exit=");
    EXPECT_NE(pane.find(c.says), std::string::npos) << pane;
    EXPECT_NE(pane.find("(set TERM)"), std::string::npos) << pane;
    EXPECT_NE(pane.find("kelv-exit=1"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("hit any"), std::string::npos) << pane;
  }
}

// The only arguments are --help and --version; they need no terminal and no data files.
TEST(KelvBinary, HelpVersionAndNothingElse) {
  struct Case {
    const char* arguments;
    int status;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error
  };
  for (const Case c : {Case{"--version", 0, "kelv " KELV_VERSION "\n", ""},
                       Case{"--help", 0, "usage: kelv [--help | --version]", ""},
                       Case{"--verbose", 2, "", "kelv: unexpected argument '--verbose'"},
                       Case{"--help extra", 2, "", "kelv: unexpected argument 'extra'"}}) {
    SCOPED_TRACE(c.arguments);
    testing::TempFolder folder{testing::Current::enter};
    const int status = std::system(
        (KELV_BINARY_DIR "/bin/kelv " + std::string(c.arguments) + " </dev/null >out.txt 2>err.txt")
            .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(file_text("out.txt").find(c.out), std::string::npos) << file_text("out.txt");
    EXPECT_NE(file_text("err.txt").find(c.err), std::string::npos) << file_text("err.txt");
    if (c.status != 0) {
      EXPECT_EQ(file_text("out.txt"), "");
    }
  }
}

// Without any terminal the program says so and fails instead of drawing into a file.
TEST(KelvBinary, NoTerminalAtAllIsAClearError) {
  testing::TempFolder folder{testing::Current::enter};
  write_data_files();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();  // no controlling terminal from here on
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execl(KELV_BINARY_DIR "/bin/kelv", "kelv", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  pid_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done == 0 && std::chrono::steady_clock::now() < deadline) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "kelv waited without a terminal";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(file_text("err.txt").find("kelv: no terminal"), std::string::npos)
      << file_text("err.txt");
  EXPECT_EQ(file_text("out.txt"), "");
}

}  // namespace
}  // namespace kelv::shell
