#include "ui/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <optional>
#include <utility>

#include "values/fatal.h"

namespace kelv::ui {

bool is_printer_device(dev_t rdev) {
  return ::major(rdev) == 6 || (::major(rdev) == 180 && ::minor(rdev) < 16);
}

FilePrinter::FilePrinter(std::string path, NewFileMode new_mode, int dir_fd, OpenHooks hooks)
    : path_(std::move(path)), new_mode_(new_mode), dir_fd_(dir_fd), hooks_(std::move(hooks)) {}

FilePrinter::~FilePrinter() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr int kFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
}

// What a link of the user's own may lead to.
bool printer_target(const struct stat& st) {
  return (S_ISCHR(st.st_mode) && is_printer_device(st.st_rdev)) ||
         (S_ISFIFO(st.st_mode) && st.st_uid == ::geteuid());
}

// What the name itself may be.
bool printer_itself(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return st.st_nlink <= 1 || st.st_uid == ::geteuid();
  return S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && is_printer_device(st.st_rdev));
}

struct Opening {
  int dir_fd;
  const std::string& path;
  FilePrinter::NewFileMode new_mode;
  std::string& why;

  void refuse(std::string_view reason) const { why = path + " " + std::string(reason); }
  void not_yours() const {
    refuse("leads to a file that is no printer and not yours; it is not written");
  }
  void no_printer() const { refuse("leads to no printer; it is not written"); }
  void changed() const { refuse("changed while it was opened; it is not written"); }

  // A new stream takes the mode of the folder's other new files: the reports hold user data.
  mode_t mode(const std::string& parent) const {
    if (!new_mode) return 0600;
    std::string folder =
        dir_fd == AT_FDCWD ? parent : "/proc/self/fd/" + std::to_string(dir_fd) + "/" + parent;
    return static_cast<mode_t>(new_mode(folder));
  }

  // Opens without blocking, so that a pipe without a reader refuses at once instead of hanging
  // the screen; the name is opened once, and every decision is made on what was opened. -1,
  // with `why` set when the stream must not be used.
  int open() const {
    const std::size_t slash = path.rfind('/');
    const std::string parent =
        slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const Fd folder(::openat(dir_fd, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return -1;

    Fd fd(::openat(folder.get(), name.c_str(), kFlags | O_CREAT | O_NOFOLLOW,
                   mode(slash == std::string::npos ? "" : parent)));
    struct stat st {};
    if (fd.get() >= 0) {
      if (::fstat(fd.get(), &st) != 0) return -1;
      if (!printer_itself(st)) {
        S_ISREG(st.st_mode) ? not_yours() : no_printer();
        return -1;
      }
      return fd.release();
    }
    if (errno != ELOOP) return -1;
    return open_link(folder.get(), name);
  }

  // The name is a link: the link itself is held and checked, its text read from what is held,
  // and what it leads to is checked before it is opened and again on the descriptor.
  int open_link(int folder, const std::string& name) const {
    const Fd link(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (link.get() < 0 ||
        ::fstatat(link.get(), "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
      return -1;
    }
    if (!S_ISLNK(st.st_mode)) {
      changed();  // swapped for something else since the open
      return -1;
    }
    if (st.st_uid != ::geteuid()) {
      not_yours();
      return -1;
    }
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(link.get(), "", text, sizeof text - 1);
    if (n <= 0) return -1;
    text[n] = '\0';
    // One link, straight to the device or the pipe: what it names is opened without following
    // a further link, so that a name swapped in between leads nowhere else.
    struct stat target {};
    if (::fstatat(folder, text, &target, AT_SYMLINK_NOFOLLOW) != 0) {
      no_printer();
      return -1;
    }
    if (!printer_target(target)) {
      S_ISFIFO(target.st_mode) ? not_yours() : no_printer();
      return -1;
    }
    Fd fd(::openat(folder, text, kFlags | O_NOFOLLOW));
    if (fd.get() < 0) return -1;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return -1;
    if (!same_file(target, opened) || !printer_target(opened)) {
      changed();
      return -1;
    }
    return fd.release();
  }
};

// Calls `after` however the opening ends.
class AroundOpen {
 public:
  explicit AroundOpen(const FilePrinter::OpenHooks& hooks) : hooks_(hooks) {
    if (hooks_.before) hooks_.before();
  }
  ~AroundOpen() {
    const int saved = errno;
    if (hooks_.after) hooks_.after();
    errno = saved;
  }
  AroundOpen(const AroundOpen&) = delete;
  AroundOpen& operator=(const AroundOpen&) = delete;

 private:
  const FilePrinter::OpenHooks& hooks_;
};

bool out_of_room(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// 0 when all was written, else the error number.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return values::kShortWrite;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

bool FilePrinter::ready() {
  if (fd_ >= 0) return true;
  why_.clear();
  int fd = -1;
  {
    const AroundOpen around(hooks_);
    fd = Opening{dir_fd_, path_, new_mode_, why_}.open();
  }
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
  if (const int error = write_all(fd_, bytes); error != 0) {
    values::fatal_file_error(path_, "write", error);
  }
}

bool FilePrinter::write_whole(std::string_view bytes) {
  if (fd_ < 0 && !ready()) values::fatal_file_error(path_, "open", errno != 0 ? errno : EIO);
  struct stat before {};
  std::optional<off_t> start;
  if (::fstat(fd_, &before) == 0 && S_ISREG(before.st_mode)) start = before.st_size;
  const int error = write_all(fd_, bytes);
  if (error == 0) return true;
  if (!out_of_room(error) || !start) values::fatal_file_error(path_, "write", error);
  // What this print put there goes, or the next print finds the disk full again.
  if (::ftruncate(fd_, *start) != 0) values::fatal_file_error(path_, "truncate", errno);
  why_ = path_ + ": " + values::error_text(error) + "; the report is not printed";
  return false;
}

bool MemoryPrinter::write_whole(std::string_view bytes) {
  if (room != std::string::npos && output.size() + bytes.size() > room) return false;
  output.append(bytes);
  return true;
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
