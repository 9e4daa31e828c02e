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

// Copies `from` to the new file `to` and syncs it. The copy keeps the permissions of the file:
// the password file's copy is as private as the file. Empty on success, else what failed.
std::string copy_synced(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return describe(from, errno);
  struct stat st;
  if (::fstat(in, &st) != 0) {
    const int error = errno;
    ::close(in);
    return describe(from, error);
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return describe(to, error);
  }
  std::string failure;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = describe(from, errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && failure.empty();) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) failure = describe(to, w < 0 ? errno : ENOSPC);
      done += std::max<ssize_t>(w, 0);
    }
    if (!failure.empty()) break;
  }
  if (failure.empty() && ::fsync(out) != 0) failure = describe(to, errno);
  if (::close(out) != 0 && failure.empty()) failure = describe(to, errno);
  ::close(in);
  return failure;
}

void sync_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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
  const std::string parent = path_in(dir, "backup");
  if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) {
    result.error = describe(parent, errno);
    return result;
  }
  const std::string base = "backup/" + stamp(when);
  std::string target;
  for (int n = 1;; ++n) {
    result.folder = n == 1 ? base : base + "-" + std::to_string(n);
    target = path_in(dir, result.folder);
    if (::mkdir(target.c_str(), 0755) == 0) break;
    if (errno != EEXIST || n == 99) {
      result.error = describe(target, errno);
      return result;
    }
  }
  for (const std::string& name : data_file_names(dir)) {
    result.error = copy_synced(path_in(dir, name), target + "/" + name);
    if (!result.error.empty()) {
      std::error_code ignored;
      fs::remove_all(target, ignored);
      return result;
    }
  }
  sync_folder(target);
  sync_folder(parent);
  result.ok = true;
  return result;
}

}  // namespace kelv::data
