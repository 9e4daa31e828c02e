// kelvtool init on a terminal of its own (a pseudo-terminal): what the prompt says, a password
// that is too long, and Ctrl-C at the prompt, after which the terminal echoes again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "data/record_file.h"
#include "support/temp_folder.h"

namespace kelv::tools {
namespace {

using kelv::testing::TempFolder;

// kelvtool init DIR with the slave side of a new pseudo-terminal as its controlling terminal
// and standard streams. The test keeps the slave open, to read its settings afterwards.
class Terminal {
 public:
  explicit Terminal(const std::string& dir) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) ::dup2(slave_, fd);
      ::close(master_);
      ::execl(KELV_BINARY_DIR "/bin/kelvtool", "kelvtool", "init", dir.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  bool started() const { return pid_ > 0; }

  // Everything shown until `text` appears, or all of it when the program never shows it.
  std::string wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (shown_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      shown_.append(buffer, static_cast<std::size_t>(n));
    }
    return shown_;
  }
  // What is left to read once the program has ended.
  std::string rest() {
    pollfd p{master_, POLLIN, 0};
    char buffer[512];
    ssize_t n;
    while (::poll(&p, 1, 0) > 0 && (n = ::read(master_, buffer, sizeof buffer)) > 0) {
      shown_.append(buffer, static_cast<std::size_t>(n));
    }
    return shown_;
  }
  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The exit status, or -1 when the program has not ended within the limit (it is killed).
  int wait_status() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 20);
    }
    exited_ = true;
    return status;
  }
  bool echoes() const {
    termios t{};
    return ::tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string shown_;
};

TEST(KelvtoolInitTerminal, ThePromptSaysWhatThePasswordIs) {
  TempFolder dir;
  const std::string folder = dir.file("d");
  Terminal t(folder);
  ASSERT_TRUE(t.started());
  const std::string prompt = t.wait_for("System password: ");
  EXPECT_NE(prompt.find("person in charge of this folder"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("user ID 0"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("At most 9 characters"), std::string::npos) << prompt;
  t.type("Oak-9\r");
  t.wait_for("Again: ");
  t.type("Oak-9\r");
  const std::string all = t.wait_for("created");
  const int status = t.wait_status();
  ASSERT_TRUE(WIFEXITED(status)) << all;
  EXPECT_EQ(WEXITSTATUS(status), 0) << all;
  EXPECT_EQ(all.find("Oak-9"), std::string::npos) << "the password was echoed: " << all;
  EXPECT_TRUE(t.echoes());
  EXPECT_TRUE(data::file_exists(folder + "/kelvpw.dat"));
}

TEST(KelvtoolInitTerminal, ALongerPasswordIsRefusedAndCtrlCGivesTheEchoBack) {
  struct Case {
    const char* name;
    const char* keys;  // typed at the first prompt
    bool killed;       // by the interrupt, not an exit
  };
  for (const Case c :
       {Case{"ten characters", "abcdefghij\r", false}, Case{"Ctrl-C", "\x03", true}}) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string folder = dir.file("d");
    Terminal t(folder);
    ASSERT_TRUE(t.started());
    t.wait_for("System password: ");
    t.type(c.keys);
    const int status = t.wait_status();
    const std::string all = t.rest();
    if (c.killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << all;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << all;
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_NE(all.find("the system password is refused: it takes up to 9 printable ASCII"),
                std::string::npos)
          << all;
    }
    EXPECT_TRUE(t.echoes()) << "echo stayed off";
    EXPECT_FALSE(data::file_exists(folder + "/kelvpw.dat"));
    EXPECT_FALSE(data::file_exists(folder)) << "the folder is made only with the files";
  }
}

}  // namespace
}  // namespace kelv::tools
