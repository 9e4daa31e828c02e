/*
 * Reaches files by bare name relative to an open folder descriptor. Most Folder methods first
 * check that the folder is usable and the name has no slash, so a failed open in the constructor
 * comes back later as the stored error_. Creating, erasing, renaming and flushing go through
 * file_ops, while PrivateFolder and its cleanup call the system directly. PrivateFolder holds an
 * flock on the folder it makes, and remove_left_private_folders tries that same lock to tell a
 * folder in use from an abandoned one.
 */
#include "data/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <random>
#include <vector>

#include <cerrno>
#include <string>
#include <utility>

#include "data/file_ops.h"
#include "values/fatal.h"

namespace kelv::data {

// The slash stays with the folder: "a/b.dat" gives "a/" and "b.dat", and "/b.dat" gives "/", which
// would otherwise become the empty string that means the current folder.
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

// owned_ keeps its default of true, so the destructor closes this descriptor, unlike one passed to
// borrowed.
Folder::Folder(int fd, std::string_view dir) : dir_(dir), fd_(fd) {}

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
  // AT_FDCWD is itself a negative number, so a test of the sign alone would take the current
  // folder for a failed open.
  return fd_ >= 0 || fd_ == AT_FDCWD;
}

// The source is left with -1, so only one of the two objects closes the descriptor.
Folder::Folder(Folder&& other) noexcept
    : dir_(std::move(other.dir_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      owned_(other.owned_) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  // Without this test, assigning an object to itself would close the descriptor it is to keep.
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
    // O_NONBLOCK keeps the open of a pipe from waiting for its other end, so the kind check below
    // is reached.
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
  // The first test that matches decides, and 0 means a plain file with exactly one link. The kind
  // check also matters for links: with O_PATH among the flags, O_NOFOLLOW opens the link itself
  // instead of failing with ELOOP, and it is refused here as no regular file.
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
  // A string_view need not end in a zero byte, so the name is copied; the temporary lives until
  // the call has returned.
  return file_ops::open_create_at(fd_, std::string(name).c_str(),
                                  flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool Folder::look(std::string_view name, struct stat& st) const {
  return usable() && plain_name(name) &&
         ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Device and inode together identify a file. A link now at the name is not followed, so its own
// inode is compared and differs; a missing name gives false.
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
    // This folder's stored error comes first, then the other folder's; EINVAL is left for a bad
    // name.
    errno = !usable() ? error_ : !to_folder.usable() ? to_folder.error_ : EINVAL;
    return -1;
  }
  return file_ops::renameat(fd_, std::string(from).c_str(), to_folder.fd_,
                            std::string(to).c_str());
}

int Folder::sync(bool after_commit) const {
  if (!usable()) {
    errno = error_;
    return -1;
  }
  const auto flush = after_commit ? &file_ops::fsync_after_commit : &file_ops::fsync;
  // AT_FDCWD is no real descriptor and cannot be flushed, so the current folder is opened just for
  // this.
  if (fd_ != AT_FDCWD) return flush(fd_);
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int r = flush(fd);
  // close may overwrite errno, and the caller needs the one from the flush.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return r;
}

namespace {

constexpr std::size_t kRandomPart = 6;

// The names in the folder open as `fd`.
std::vector<std::string> names_in(int fd) {
  std::vector<std::string> names;
  // A fresh open has its own read position and leaves an flock held through `fd` alone when it is
  // closed. fdopendir takes over the new descriptor, so closedir closes it.
  const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

// Empties the private folder `fd` (its files only: nothing else makes folders in it) and
// removes it from `parent`.
void remove_private(const Folder& parent, const std::string& name, int fd) {
  // The names were all collected before the first removal, so erasing does not disturb the
  // listing. AT_REMOVEDIR succeeds only on an empty folder, so the files must go first.
  for (const std::string& file : names_in(fd)) ::unlinkat(fd, file.c_str(), 0);
  ::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR);
}

}  // namespace

// Only a reference to the parent is kept and the destructor uses it, so the parent must outlive
// this object. folder_ starts unusable and is replaced only once all checks have passed.
PrivateFolder::PrivateFolder(const Folder& parent, std::string prefix)
    : parent_(parent), folder_(Folder::borrowed(-1, {})) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    name_ = prefix;
    // The array's closing zero byte is left out of the choice, which leaves 62 characters.
    for (std::size_t i = 0; i < kRandomPart; ++i) name_ += kLetters[random() % (sizeof kLetters - 1)];
    if (::mkdirat(parent.fd(), name_.c_str(), 0700) == 0) break;
    error_ = errno;
    if (error_ != EEXIST) return;
  }
  if (error_ == EEXIST) return;
  // Opened through the parent's descriptor; what it is is asked of the descriptor.
  const int fd = ::openat(parent.fd(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  // The folder must belong to this user, give group and others no rights, and be locked without
  // waiting.
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0 ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error_ = fd < 0 ? errno : EPERM;
    if (fd >= 0) ::close(fd);
    return;
  }
  error_ = 0;
  folder_ = Folder(fd, parent.path_of(name_));
}

PrivateFolder::~PrivateFolder() {
  // The contents go while folder_ is still open and locked; as a member it is destroyed after this
  // body, which closes the descriptor and releases the lock.
  if (folder_.usable()) remove_private(parent_, name_, folder_.fd());
}

void remove_left_private_folders(const Folder& parent, std::string_view prefix) {
  for (const std::string& name : names_in(parent.fd())) {
    // The length must match exactly: with a prefix of 4 characters only names of 10 are
    // considered.
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kRandomPart) continue;
    // O_DIRECTORY is absent because left plain files are removed too.
    const int fd = ::openat(parent.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
      // Getting the lock shows that no live process holds the folder. If it is held, the next
      // branch fails as well, since a folder is no regular file, and it stays.
      if (S_ISDIR(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        remove_private(parent, name, fd);
      } else if (S_ISREG(st.st_mode) && st.st_nlink == 1 && parent.holds(name, fd)) {
        ::unlinkat(parent.fd(), name.c_str(), 0);
      }
    }
    ::close(fd);
  }
}

}  // namespace kelv::data
