// The real program on a real terminal: tmux at 80 x 25, read with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "data/records.h"
#include "shell/screen_test_support.h"

namespace kelv::shell {
namespace {

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// One tmux server of our own, killed however the test ends.
class Tmux {
 public:
  Tmux()
      : prefix_("env -u TMUX tmux -f /dev/null -L kelv-test-" + std::to_string(getpid()) + " ") {}
  ~Tmux() { run("kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  int run(const std::string& arguments) const { return std::system((prefix_ + arguments).c_str()); }
  std::string capture() const { return output_of(prefix_ + "capture-pane -p -t kelv"); }
  std::string query(const std::string& format) const {
    return output_of(prefix_ + "display-message -p -t kelv '" + format + "'");
  }

  // Polls the pane until `text` shows; returns the pane as last seen.
  std::string wait_for(const std::string& text) const {
    std::string pane;
    for (int i = 0; i < 100; ++i) {
      pane = capture();
      if (pane.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pane;
  }

 private:
  std::string prefix_;
};

void write_data_files() {
  data::PasswordRecord pw;
  pw.system_password = data::LStr<9>::from("Boss9");
  pw.require_passwords = data::LStr<1>::from("N");
  std::string bytes(2 * data::PasswordRecord::kSize, '\0');
  data::encode(pw, reinterpret_cast<std::uint8_t*>(bytes.data() + data::PasswordRecord::kSize));
  std::ofstream("kelvpw.dat", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  std::ofstream("kelvmast.dat", std::ios::binary);
}

TEST(KelvBinary, CreditsMenuAndExitOnARealTerminal) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  testing_support::TempFolder folder;
  write_data_files();

  Tmux tmux;
  ASSERT_EQ(tmux.run("new-session -d -s kelv -x 80 -y 25 \"env PS1='ready\\$ ' sh\""), 0);
  tmux.wait_for("ready$");
  const std::string start =
      "cd '" + folder.path().string() + "' && " KELV_BINARY_DIR "/bin/kelv; echo kelv-exit=$?";
  ASSERT_EQ(tmux.run("send-keys -t kelv \"" + start + "\" Enter"), 0);

  const std::string credits = tmux.wait_for("hit any 'key' to continue");
  EXPECT_NE(credits.find("KELVORAN PELTRANOVIX"), std::string::npos) << credits;
  EXPECT_NE(credits.find("#   #  #####  #"), std::string::npos) << credits;
  EXPECT_EQ(tmux.query("#{alternate_on}"), "1\n");

  tmux.run("send-keys -t kelv Space");
  const std::string menu = tmux.wait_for("EXIT TO DOS");
  EXPECT_NE(menu.find("MAIN MENU"), std::string::npos) << menu;
  EXPECT_NE(menu.find("AEROBIC CODE LIST"), std::string::npos) << menu;

  tmux.run("send-keys -t kelv 6");
  const std::string after = tmux.wait_for("kelv-exit=");
  EXPECT_NE(after.find("kelv-exit=0"), std::string::npos) << after;
  EXPECT_EQ(tmux.query("#{alternate_on}"), "0\n")
      << "the terminal is still in the program's screen";
  EXPECT_EQ(tmux.query("#{cursor_flag}"), "1\n") << "the cursor was left hidden";
}

}  // namespace
}  // namespace kelv::shell
