#include "ui/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "data/fatal.h"
#include "data/transaction.h"

namespace kelv::ui {

FilePrinter::FilePrinter(std::string path) : path_(std::move(path)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

bool FilePrinter::ready() {
  if (fd_ >= 0) return true;
  // Non-blocking open: a pipe without a reader refuses at once instead of hanging the screen.
  // A new stream takes the mode of the folder's other new files: the reports hold user data.
  const mode_t mode = data::new_file_mode(std::filesystem::path(path_).parent_path().string());
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                  mode);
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
  if (fd_ < 0 && !ready()) data::fatal_file_error(path_, "open", errno != 0 ? errno : EIO);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      data::fatal_file_error(path_, "write", errno);
    }
    if (n == 0) data::fatal_file_error(path_, "write", data::kShortWrite);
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
