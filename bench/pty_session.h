// The real program on a terminal of its own (a pseudo-terminal, 80 x 25), driven by keys as a
// person types them; what it draws is read as it comes, so that the time from a key to the
// screen's last byte can be taken.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kelv::bench {

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `program` in `folder`.
  PtySession(const std::string& program, const std::string& folder) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::setenv("TERM", "xterm", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtySession() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(fd_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types `keys` (reading what the program draws meanwhile, so that neither side blocks), then
  // waits until the screen has been still for `quiet`. Returns the time of the screen's last
  // byte after the last key went out, and in `sent` when that was.
  Clock::time_point type(std::string_view keys, Clock::time_point* sent = nullptr,
                         std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) {
    Clock::time_point last = Clock::now();
    Clock::time_point out = last;
    while (!keys.empty()) {
      pollfd p{fd_, POLLIN | POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) std::abort();
      if (p.revents & POLLIN) drain(last);
      if (p.revents & POLLOUT) {
        const ssize_t n = ::write(fd_, keys.data(), keys.size());
        if (n <= 0) std::abort();
        keys.remove_prefix(static_cast<std::size_t>(n));
        out = last = Clock::now();
      }
    }
    if (sent) *sent = out;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          last + quiet - Clock::now());
      if (left.count() <= 0) return last;
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
      if (r < 0) std::abort();
      if (r > 0 && !drain(last)) return last;  // the program ended
    }
  }

  // All that was drawn since the last call, escape sequences and all.
  std::string take_screen_bytes() { return std::exchange(drawn_, {}); }

 private:
  bool drain(Clock::time_point& last) {
    char buffer[65536];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    last = Clock::now();
    drawn_.append(buffer, static_cast<std::size_t>(n));
    if (drawn_.size() > (1u << 20)) drawn_.erase(0, drawn_.size() - (1u << 16));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string drawn_;
};

}  // namespace kelv::bench
