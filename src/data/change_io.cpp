#include "data/change_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "data/file_names.h"
#include "data/file_ops.h"
#include "data/transaction.h"
#include "values/terminal_safe.h"

namespace kelv::data::detail {

std::string folder_path(std::string_view dir) {
  return dir.empty() ? std::string(".") : std::string(dir);
}

bool write_all(int fd, const std::uint8_t* bytes, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = file_ops::pwrite(fd, bytes + done, size - done, offset + off_t(done));
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, std::uint8_t* bytes, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes + got, size - got, offset + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

int sync_folder(std::string_view dir) {
  return Folder(dir).sync();
}

// After the commit point: the change is made whatever this returns, but a failure is said.
int sync_folder_after_commit(std::string_view dir) {
  return Folder(dir).sync(true);
}

// After the commit point nothing may count as a failure of the change.
void sync_folder_quietly(std::string_view dir) {
  Folder(dir).sync(true);
}

// What kelvmast.dat of the folder is, asked of a descriptor (one that reads nothing, so a member
// who may not read it still learns its mode); false when it is no plain file of its own.
bool master_stat(const Folder& folder, struct stat& st) {
  int error = 0;
  const int fd = folder.open_plain(kMasterFile, O_PATH, error, &st);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A created file gets its final mode at once; the umask may only have narrowed it, and the
// group of the master file keeps a shared folder shared.
void give_mode(int fd, const Folder& folder, mode_t mode) {
  ::fchmod(fd, mode & 0666);
  struct stat st;
  if (master_stat(folder, st)) {
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
}

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == name.npos &&
         name.find('\0') == name.npos;
}

bool digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_summary_temp_name(std::string_view name) {
  return name.starts_with(kSummaryTempPrefix) && digits(name.substr(kSummaryTempPrefix.size()));
}

// A name as a line may show it: printable ASCII as is, any other byte as \xHH.
std::string shown_name(std::string_view name) {
  return "\"" + values::ascii_shown(name, "\"") + "\"";
}

}  // namespace kelv::data::detail
