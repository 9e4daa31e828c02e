/*
 * Moves the effective group between the real group and the granted one, and wraps five signals so
 * that the handlers installed before run with the real group. The two group IDs are recorded once,
 * at the first switch in either direction, so that first switch has to come while the effective
 * group is still the granted one. The signal wrapper uses the same switches and the flag they
 * keep, so it leaves the group as it found it. Rebuilding the environment and reading the data
 * folder's path share no state with the rest.
 */
#include "shell/shared_installation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace kelv::shell {

namespace {

gid_t g_real_group = 0;
gid_t g_granted_group = 0;
volatile std::sig_atomic_t g_group_set = 0;  // the groups above are known
volatile std::sig_atomic_t g_aside = 0;

// Names are compared whole, so LANGUAGE is dropped although LANG is kept; only LC_ counts as a
// prefix.
bool kept_variable(std::string_view name) {
  for (std::string_view kept : {"TERM", "LANG", "TZ", "NO_COLOR", "COLUMNS", "LINES"}) {
    if (name == kept) return true;
  }
  return name.starts_with("LC_");
}

bool roots_alone(const struct stat& st) {
  return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The flag is written last: a signal arriving between the lines finds it 0 and reads both groups
// itself.
void remember_groups() {
  if (g_group_set) return;
  g_real_group = ::getgid();
  g_granted_group = ::getegid();
  g_group_set = 1;
}

constexpr int kGuarded[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
struct sigaction g_inner[NSIG];

void install_outer(int sig);

// Runs the terminal's own handler with the group aside; a stop returns here after fg.
void on_guarded_signal(int sig) {
  const int saved_errno = errno;
  // Noted before set_group_aside sets the flag; read afterwards it would be 1 each time, and the
  // group would never come back.
  const bool was_aside = g_aside != 0;
  set_group_aside();
  const struct sigaction& inner = g_inner[sig];
  if (inner.sa_handler == SIG_DFL) {
    // Blocked while its handler runs: unblocked, the default action (an end, a stop) is taken
    // here and now.
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // For SIGTSTP this returns once the process is continued; the default action of the other four
    // ends it here.
    std::raise(sig);
  } else if (inner.sa_handler != SIG_IGN) {
    inner.sa_handler(sig);
  }
  // The terminal library puts its own handler back after a stop: ours goes over it again.
  install_outer(sig);
  if (!was_aside) take_group_back();
  errno = saved_errno;
}

void install_outer(int sig) {
  struct sigaction now {};
  ::sigaction(sig, nullptr, &now);
  // Our own handler is never stored as the inner one, or on_guarded_signal would call itself
  // without end.
  if (now.sa_handler != &on_guarded_signal) g_inner[sig] = now;
  struct sigaction outer {};
  outer.sa_handler = &on_guarded_signal;
  sigemptyset(&outer.sa_mask);
  ::sigaction(sig, &outer, nullptr);
}

}  // namespace

bool runs_set_group_id() {
  if (::getegid() != ::getgid()) return true;
  // The group's own members run it with their group unchanged: the file's bit still says.
  struct stat st {};
  return ::stat("/proc/self/exe", &st) == 0 && (st.st_mode & S_ISGID) != 0 &&
         st.st_gid == ::getegid();
}

void clear_environment() {
  // Copied as whole strings, since clearenv drops the entries the views point into.
  std::vector<std::string> kept;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos && kept_variable(text.substr(0, equals)))
      kept.emplace_back(text);
  }
  ::clearenv();
  for (const std::string& entry : kept) {
    const std::size_t equals = entry.find('=');
    ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
  }
}

void set_group_aside() {
  remember_groups();
  ::setresgid(static_cast<gid_t>(-1), g_real_group, static_cast<gid_t>(-1));
  g_aside = 1;
}

void take_group_back() {
  remember_groups();
  ::setresgid(static_cast<gid_t>(-1), g_granted_group, static_cast<gid_t>(-1));
  g_aside = 0;
}

std::string read_data_folder(const std::string& config, std::string& error) {
  const std::string folder = config.substr(0, config.rfind('/') + 1);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !roots_alone(st)) {
    error = folder + " is not a folder of root's alone";
    return {};
  }
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
  // waiting on a FIFO.
  const int fd = ::open(config.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error =
        "cannot read " + config + ": " + std::strerror(errno) + " (make install-shared writes it)";
    return {};
  }
  std::string text;
  // Checked on the open descriptor, so the file judged is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !roots_alone(st)) {
    error = config + " is not a file of root's alone; it is not read";
  } else {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // `error` has to be empty on entry: text left from an earlier call would count as a failure
  // here.
  if (!error.empty()) return {};
  std::string data;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // The last data= line wins, and an empty one clears those before it.
    if (line.starts_with("data=")) data = std::string(line.substr(5));
  }
  if (data.empty() || data[0] != '/') {
    error = config + " names no data folder (a line data=/FOLDER)";
    return {};
  }
  return data;
}

void guard_signals() {
  for (const int sig : kGuarded) install_outer(sig);
}

}  // namespace kelv::shell
