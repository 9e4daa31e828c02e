#include "data/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "data/file_ops.h"
#include "data/record_file.h"

namespace kelv::data {

namespace {

namespace fs = std::filesystem;

bool is_history_name(const std::string& name) {
  return name.size() == 11 && name.compare(0, 4, "hist") == 0 && name.compare(7, 4, ".dat") == 0 &&
         std::all_of(name.begin() + 4, name.begin() + 7,
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string describe(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A data file to copy: the folder's own plain file, never a link, a second name of another
// file, a pipe or a device (it could hold anything, readable by whoever ran year end).
bool plain_data_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1;
}

std::string refused(const std::string& name) {
  return name + ": it is a symbolic link, a hard link, a pipe or a device; nothing was copied";
}

// Copies `name` of the folder `from` into the new file `name` of `to`, and with `flush` flushes
// it. The copy keeps the permissions of the file (without execute bits): the password file's
// copy is as private as the file. Empty on success, else what failed.
std::string copy_file(int from, int to, const std::string& name, bool flush) {
  const int in = ::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno == ELOOP ? refused(name) : describe(name, errno);
  struct stat st;
  if (::fstat(in, &st) != 0) {
    const int error = errno;
    ::close(in);
    return describe(name, error);
  }
  if (!plain_data_file(st)) {
    ::close(in);
    return refused(name);
  }
  const mode_t mode = st.st_mode & 0666;
  const int out =
      ::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return describe("backup copy of " + name, error);
  }
  ::fchmod(out, mode);  // the umask may have narrowed it
  [[maybe_unused]] const int ignored = ::fchown(out, static_cast<uid_t>(-1), st.st_gid);
  std::string failure;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = describe(name, errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && failure.empty();) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) failure = describe("backup copy of " + name, w < 0 ? errno : ENOSPC);
      done += std::max<ssize_t>(w, 0);
    }
    if (!failure.empty()) break;
  }
  if (flush && failure.empty() && ::fsync(out) != 0)
    failure = describe("backup copy of " + name, errno);
  if (::close(out) != 0 && failure.empty()) failure = describe("backup copy of " + name, errno);
  ::close(in);
  return failure;
}

// A folder made inside `parent` without following a link, with the data folder's group and
// permission bits (a group's 2770 stays 2770, so the next member's year end can write there).
// -1 with errno when it cannot be made; EEXIST when the name is taken.
int make_folder(int parent, const std::string& name, const struct stat& like) {
  if (::mkdirat(parent, name.c_str(), 0700) != 0) return -1;
  const int fd = ::openat(parent, name.c_str(), kDirFlags);
  if (fd < 0) return -1;
  [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  ::fchmod(fd, like.st_mode & 07777);
  return fd;
}

// Removes the unfinished snapshot `name` of `parent` and the files copied into it.
void remove_partial(int parent, int folder, const std::string& name,
                    const std::vector<std::string>& copied) {
  for (const std::string& file : copied) ::unlinkat(folder, file.c_str(), 0);
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

std::string stamp(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

std::vector<std::string> data_file_names(std::string_view dir) {
  std::vector<std::string> names;
  for (std::string_view fixed : {kPasswordFile, kMasterFile, kSummaryFile}) {
    if (file_exists(path_in(dir, fixed))) names.emplace_back(fixed);
  }
  std::error_code error;
  const fs::path folder = dir.empty() ? fs::path(".") : fs::path(dir);
  std::vector<std::string> histories;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (is_history_name(name)) histories.push_back(name);
  }
  std::sort(histories.begin(), histories.end());
  names.insert(names.end(), histories.begin(), histories.end());
  return names;
}

Backup back_up_data_files(std::string_view dir, std::time_t when) {
  Backup result;
  const std::string folder = dir.empty() ? std::string(".") : std::string(dir);
  const int data = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat like;
  if (data < 0 || ::fstat(data, &like) != 0) {
    result.error = describe(folder, errno);
    if (data >= 0) ::close(data);
    return result;
  }
  // Every source is looked at before anything is copied: one link and nothing is.
  const std::vector<std::string> names = data_file_names(dir);
  for (const std::string& name : names) {
    // Asked of what an open finds (one that reads nothing and follows no link), not of the name.
    const int fd = ::openat(data, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    const bool plain = fd < 0 || (::fstat(fd, &st) == 0 && plain_data_file(st));
    if (fd >= 0) ::close(fd);
    if (!plain) {
      result.error = refused(name);
      ::close(data);
      return result;
    }
  }
  int parent = make_folder(data, "backup", like);
  const bool new_parent = parent >= 0;
  if (parent < 0 && errno == EEXIST) parent = ::openat(data, "backup", kDirFlags);
  if (parent < 0) {
    result.error = errno == ELOOP || errno == ENOTDIR
                       ? "backup: it is a link or no folder; nothing was copied"
                       : describe(path_in(dir, "backup"), errno);
    ::close(data);
    return result;
  }
  // Written as STAMP.partial and renamed to STAMP once whole: a kill on the way leaves no
  // snapshot that looks complete.
  const std::string base = stamp(when);
  std::string name;
  std::string partial;
  int target = -1;
  for (int n = 1;; ++n) {
    name = n == 1 ? base : base + "-" + std::to_string(n);
    partial = name + ".partial";
    struct stat st;
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      target = make_folder(parent, partial, like);
      if (target >= 0) break;
    } else {
      errno = EEXIST;
    }
    if (errno != EEXIST || n == 99) {
      result.error = describe(path_in(dir, "backup/" + partial), errno);
      ::close(parent);
      ::close(data);
      return result;
    }
  }
  // A thousand files reach the disk in one flush of the file system where that flush reports
  // the write-back errors since the copies were opened (Linux 5.8 on); before, each file is
  // flushed.
  const bool one_flush = file_ops::syncfs_reports_write_errors();
  std::vector<std::string> copied;
  for (const std::string& file : names) {
    result.error = copy_file(data, target, file, !one_flush);
    if (!result.error.empty()) break;
    copied.push_back(file);
  }
  if (result.error.empty() && one_flush && ::syncfs(target) != 0) {
    result.error = describe(partial, errno);
  }
  if (result.error.empty() && ::fsync(target) != 0) result.error = describe(partial, errno);
  if (result.error.empty() &&
      ::renameat2(parent, partial.c_str(), parent, name.c_str(), RENAME_NOREPLACE) != 0) {
    result.error = describe(path_in(dir, "backup/" + name), errno);
  }
  if (!result.error.empty()) {
    remove_partial(parent, target, partial, copied);
  } else {
    ::fsync(parent);
    if (new_parent) ::fsync(data);
    result.folder = "backup/" + name;
    result.ok = true;
  }
  ::close(target);
  ::close(parent);
  ::close(data);
  return result;
}

}  // namespace kelv::data
