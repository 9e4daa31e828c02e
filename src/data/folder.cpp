#include "data/folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "data/file_ops.h"
#include "values/fatal.h"

namespace kelv::data {

PathParts split_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

Folder::Folder(std::string_view dir) : dir_(dir) {
  if (dir.empty()) {
    // The current folder is held by the process already.
    fd_ = AT_FDCWD;
    owned_ = false;
    return;
  }
  const std::string folder(dir);
  do {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) error_ = errno;
}

Folder Folder::borrowed(int fd, std::string_view dir) {
  Folder f;
  f.dir_ = std::string(dir);
  f.fd_ = fd;
  f.owned_ = false;
  return f;
}

Folder::~Folder() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool Folder::usable() const {
  return fd_ >= 0 || fd_ == AT_FDCWD;
}

Folder::Folder(Folder&& other) noexcept
    : dir_(std::move(other.dir_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      owned_(other.owned_) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (owned_ && fd_ >= 0) ::close(fd_);
    dir_ = std::move(other.dir_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    owned_ = other.owned_;
  }
  return *this;
}

std::string Folder::path_of(std::string_view name) const {
  std::string p = dir_;
  if (!p.empty() && p.back() != '/') p += '/';
  p += name;
  return p;
}

namespace {

// A name of the folder itself, never a path through another: openat would follow the folders
// on the way.
bool plain_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos;
}

}  // namespace

int Folder::open_plain(std::string_view name, int flags, int& error, struct stat* out) const {
  if (!usable() || !plain_name(name)) {
    error = !usable() ? error_ : EINVAL;
    return -1;
  }
  const std::string n(name);
  int fd;
  do {
    fd = ::openat(fd_, n.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    // O_NOFOLLOW on a link says ELOOP; a folder opened for writing EISDIR.
    if (error == ELOOP) error = values::kSymlinkRefused;
    return -1;
  }
  // A pipe, a device or a second name of a file is refused like a link: none is the folder's
  // own plain file.
  struct stat st;
  error = ::fstat(fd, &st) != 0                      ? errno
          : S_ISDIR(st.st_mode)                      ? EISDIR
          : !S_ISREG(st.st_mode) || st.st_nlink != 1 ? values::kSymlinkRefused
                                                     : 0;
  if (error != 0) {
    ::close(fd);
    return -1;
  }
  if (out) *out = st;
  return fd;
}

int Folder::create(std::string_view name, int flags, mode_t mode) const {
  if (!usable() || !plain_name(name)) {
    errno = !usable() ? error_ : EINVAL;
    return -1;
  }
  return file_ops::open_create_at(fd_, std::string(name).c_str(),
                                  flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool Folder::look(std::string_view name, struct stat& st) const {
  return usable() && plain_name(name) &&
         ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Folder::holds(std::string_view name, int fd) const {
  struct stat named;
  struct stat held;
  return look(name, named) && ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
         named.st_ino == held.st_ino;
}

int Folder::erase(std::string_view name) const {
  if (!usable() || !plain_name(name)) {
    errno = !usable() ? error_ : EINVAL;
    return -1;
  }
  return file_ops::unlinkat(fd_, std::string(name).c_str());
}

int Folder::rename(std::string_view from, const Folder& to_folder, std::string_view to) const {
  if (!usable() || !to_folder.usable() || !plain_name(from) || !plain_name(to)) {
    errno = !usable() ? error_ : !to_folder.usable() ? to_folder.error_ : EINVAL;
    return -1;
  }
  return file_ops::renameat(fd_, std::string(from).c_str(), to_folder.fd_,
                            std::string(to).c_str());
}

int Folder::sync() const {
  if (!usable()) {
    errno = error_;
    return -1;
  }
  if (fd_ != AT_FDCWD) return file_ops::fsync(fd_);
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int r = file_ops::fsync(fd);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return r;
}

}  // namespace kelv::data
