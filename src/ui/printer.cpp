#include "ui/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "values/fatal.h"

namespace kelv::ui {

FilePrinter::FilePrinter(std::string path, NewFileMode new_mode, int dir_fd, OpenHooks hooks)
    : path_(std::move(path)), new_mode_(new_mode), dir_fd_(dir_fd), hooks_(std::move(hooks)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Opens without blocking, so that a pipe without a reader refuses at once instead of hanging
// the screen. -1 with `why` set when the stream must not be used.
int open_stream(int dir, const std::string& path, FilePrinter::NewFileMode new_mode,
                std::string& why) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  // A new stream takes the mode of the folder's other new files: the reports hold user data.
  const mode_t mode =
      new_mode ? new_mode(std::filesystem::path(path).parent_path().string()) : mode_t{0600};
  int fd = ::openat(dir, path.c_str(), kFlags | O_CREAT | O_NOFOLLOW, mode);
  if (fd < 0 && errno != ELOOP) return -1;
  struct stat link {};
  const bool own_link = fd < 0 && ::fstatat(dir, path.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(link.st_mode) && link.st_uid == ::geteuid();
  if (fd < 0) fd = ::openat(dir, path.c_str(), kFlags | (own_link ? O_CREAT : 0), mode);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return -1;
  }
  const bool device = S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
  const bool linked = !own_link && ::fstatat(dir, path.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(link.st_mode);
  if ((linked && !device) ||
      (S_ISREG(info.st_mode) && info.st_nlink > 1 && info.st_uid != ::geteuid())) {
    why = path + " leads to a file that is no printer and not yours; it is not written";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool FilePrinter::ready() {
  if (fd_ >= 0) return true;
  why_.clear();
  if (hooks_.before) hooks_.before();
  const int fd = open_stream(dir_fd_, path_, new_mode_, why_);
  const int error = errno;
  if (hooks_.after) hooks_.after();
  errno = error;
  if (fd < 0) return false;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
    // A spooler that goes away must end in the error stop, not in a silent SIGPIPE death.
    std::signal(SIGPIPE, SIG_IGN);
  }
  fd_ = fd;
  return true;
}

void FilePrinter::write(std::string_view bytes) {
  if (fd_ < 0 && !ready()) values::fatal_file_error(path_, "open", errno != 0 ? errno : EIO);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      values::fatal_file_error(path_, "write", errno);
    }
    if (n == 0) values::fatal_file_error(path_, "write", values::kShortWrite);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::vector<std::string> MemoryPrinter::lines() const {
  std::vector<std::string> result;
  std::string_view rest = output;
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) {
      result.emplace_back(rest);
      break;
    }
    result.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  return result;
}

}  // namespace kelv::ui
