// The one way the program touches a file in a folder others may write: the folder is opened
// once, and every file of it is opened, made, renamed and erased by its name alone relative to
// that descriptor, following no link. What a file is (its kind, its links, its owner, its mode)
// is asked of the descriptor the open returned, never of the name, so nothing swapped in
// between a look and an open is ever taken; a file is opened by name once and then used
// through its descriptor.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace kelv::data {

// `path` as a folder ("" for the current one) and a name in it.
struct PathParts {
  std::string dir;
  std::string name;
};
PathParts split_path(std::string_view path);

class Folder {
 public:
  // Opens `dir` (empty: the current folder). When it cannot be, usable() is false and error()
  // says why.
  explicit Folder(std::string_view dir);
  // A descriptor held elsewhere (a lock's); not closed by this object.
  static Folder borrowed(int fd, std::string_view dir);
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // AT_FDCWD for the current folder.
  int fd() const { return fd_; }
  bool usable() const;
  int error() const { return error_; }
  const std::string& dir() const { return dir_; }
  std::string path_of(std::string_view name) const;

  // Opens `name` with `flags` (never blocking, following no link) and checks on the descriptor
  // that it is a plain file of one link: a folder gives EISDIR; a link, a second name, a pipe or
  // a device kSymlinkRefused. -1 with `error` set, or the descriptor, with `st` filled.
  int open_plain(std::string_view name, int flags, int& error, struct stat* st = nullptr) const;
  // Creates `name` (O_EXCL, following no link) through the fault seam; -1 with errno.
  int create(std::string_view name, int flags, mode_t mode) const;
  // What is at `name`, a link not followed: for listing only, never as a check before an open.
  bool look(std::string_view name, struct stat& st) const;
  // Whether `name` is still the file open as `fd` (a swap in its place is seen).
  bool holds(std::string_view name, int fd) const;
  // Through the fault seam; errno set on failure.
  int erase(std::string_view name) const;
  int rename(std::string_view from, const Folder& to_folder, std::string_view to) const;
  // `after_commit`: a flush whose failure no longer undoes the change (file_ops.h).
  int sync(bool after_commit = false) const;

 private:
  friend class PrivateFolder;
  Folder() = default;
  // Takes over `fd`.
  Folder(int fd, std::string_view dir);
  std::string dir_;
  int fd_ = -1;
  int error_ = 0;
  bool owned_ = true;
};

// A folder of this process's own (0700), made in `parent` under `prefix` and six random
// characters, held open and locked while it lives: what is built in it no member can swap or
// follow, and one left by a killed run is known by its lock being free. Removed with what is in
// it when it goes.
class PrivateFolder {
 public:
  PrivateFolder(const Folder& parent, std::string prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const Folder& folder() const { return folder_; }
  bool ok() const { return folder_.usable(); }
  int error() const { return error_; }

 private:
  const Folder& parent_;
  std::string name_;
  Folder folder_;
  int error_ = 0;
};

// Removes what killed runs left in `parent` under `prefix` and six characters: private folders
// this user made that no live run holds, and plain files of this user (an earlier version's).
void remove_left_private_folders(const Folder& parent, std::string_view prefix);

}  // namespace kelv::data
