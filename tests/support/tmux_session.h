// The real program on a real terminal: a tmux server of the test's own, read with capture-pane.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/command_output.h"

namespace kelv::testing {

inline bool tmux_missing() {
  return std::system("command -v tmux >/dev/null 2>&1") != 0;
}

// `text` as one word of sh, whatever it holds.
inline std::string sh_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// One tmux server of our own, killed however the test ends. Each has its own socket: a new
// server on the socket of one just killed can find it still going away, and a test process
// killed before its destructor ran leaves its server behind, so the name holds the start time
// too (a later process with the same pid would otherwise talk to that old server).
class Tmux {
 public:
  Tmux()
      : prefix_("env -u TMUX tmux -f /dev/null -L kelv-test-" + std::to_string(getpid()) + "-" +
                std::to_string(++servers_) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + " ") {
  }
  ~Tmux() { run("kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Runs the sh command `command` in `folder` as the pane's own process, on a terminal of
  // `columns` x `rows` (the size of the first start stays): the pane's earlier process, if
  // any, is killed first. Never typed at a shell: nothing typed can reach a program still
  // reading the terminal, and nothing of an earlier start lives on. The command must not end
  // while the test still reads the pane (end it with "exec sleep 600", say).
  bool start(const std::string& folder, const std::string& command, int columns = 80,
             int rows = 25) {
    if (!session_) {
      session_ = run("new-session -d -s kelv -x " + std::to_string(columns) + " -y " +
                     std::to_string(rows) + " 'exec sleep 600'") == 0;
      if (!session_) return false;
    }
    return run("respawn-pane -k -t kelv -c " + sh_quoted(folder) + " " + sh_quoted(command)) == 0;
  }

  int run(const std::string& arguments) const { return std::system((prefix_ + arguments).c_str()); }
  std::string capture() const { return output_of(prefix_ + "capture-pane -p -t kelv"); }
  std::string query(const std::string& format) const {
    return output_of(prefix_ + "display-message -p -t kelv '" + format + "'");
  }

  // The pane with its colours and attributes as escape sequences.
  std::string capture_with_attributes() const {
    return output_of(prefix_ + "capture-pane -e -p -t kelv");
  }

  // Sends `keys` (tmux key names: "5", "Escape", "C-z") and waits for `then_shown`.
  std::string press(const std::string& keys, const std::string& then_shown) const {
    run("send-keys -t kelv " + keys);
    return wait_for(then_shown);
  }

  // Polls the pane until `text` shows; returns the pane as last seen.
  std::string wait_for(const std::string& text) const {
    std::string pane;
    wait_until([&](const std::string& shown) {
      pane = shown;
      return pane.find(text) != std::string::npos;
    });
    return pane;
  }

  // Polls until `done(pane)` holds; false when it never did. The limit is generous: it only
  // ends a test whose program never gets there, and a loaded machine can be slow.
  template <class Done>
  bool wait_until(Done done) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(capture())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool wait_gone(const std::string& text) const {
    return wait_until(
        [&](const std::string& pane) { return pane.find(text) == std::string::npos; });
  }

 private:
  static inline int servers_ = 0;
  std::string prefix_;
  bool session_ = false;
};

}  // namespace kelv::testing
