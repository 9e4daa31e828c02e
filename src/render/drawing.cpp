#include "render/drawing.h"

#include <cairo-ft.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace kelv::render {

namespace {

// fontconfig keeps its configuration for the life of the process, where a leak checker cannot
// see it; give it back at exit, after cairo's font caches that refer to it.
void release_font_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace

namespace {

// The fontconfig match for `family`, or null with `error` set; the caller destroys it.
FcPattern* matched_font(const std::string& family, bool monospace, std::string& error) {
  static const bool released_at_exit = std::atexit(&release_font_caches) == 0;
  (void)released_at_exit;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (pattern == nullptr) {
    error = "fontconfig cannot parse the font name '" + family + "'";
    return nullptr;
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  int spacing = FC_PROPORTIONAL;
  if (match != nullptr) FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
  if (match == nullptr || (monospace && spacing != FC_MONO)) {
    if (match != nullptr) FcPatternDestroy(match);
    error = std::string("fontconfig finds no ") + (monospace ? "monospace " : "") + "font for '" +
            family + "' (on Debian: apt-get install fonts-dejavu-core)";
    return nullptr;
  }
  return match;
}

}  // namespace

FontFace find_font(const std::string& family, bool monospace, std::string& error) {
  FcPattern* match = matched_font(family, monospace, error);
  if (match == nullptr) return nullptr;
  FontFace face(cairo_ft_font_face_create_for_pattern(match));
  FcPatternDestroy(match);
  if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo cannot use the font: ") +
            cairo_status_to_string(cairo_font_face_status(face.get()));
    return nullptr;
  }
  return face;
}

bool find_font_file(const std::string& family, bool monospace, FontFile& found,
                    std::string& error) {
  FcPattern* match = matched_font(family, monospace, error);
  if (match == nullptr) return false;
  FcChar8* file = nullptr;
  int index = 0;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  if (ok) found = {reinterpret_cast<const char*>(file), index};
  FcPatternDestroy(match);
  if (!ok) error = "fontconfig names no file for the font '" + family + "'";
  return ok;
}

cairo_status_t write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
  auto* target = static_cast<StreamTarget*>(closure);
  // After one failure nothing more is written, which keeps the first errno.
  if (target->error != 0) return CAIRO_STATUS_WRITE_ERROR;
  while (length > 0) {
    const ssize_t n = ::write(target->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      target->error = n < 0 ? errno : EIO;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

namespace {

std::string failure(const std::string& path, int error_number) {
  return "cannot write " + path + ": " + std::strerror(error_number);
}

// The mode a newly created file gets: what open(2) with 0666 and the umask would give.
mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 this gives 0644.
  return 0666 & ~mask;
}

}  // namespace

bool write_file_atomically(
    const std::string& path,
    const std::function<bool(StreamTarget& target, std::string& error)>& write, std::string& error,
    mode_t most) {
  const std::filesystem::path target_path(path);
  const std::string leaf = target_path.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") {
    error = failure(path, EISDIR);
    return false;
  }
  // Every step is taken relative to the folder's descriptor, so a folder swapped for a link
  // half way cannot send the file elsewhere.
  const std::filesystem::path folder =
      target_path.has_parent_path() ? target_path.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = failure(path, errno);
    return false;
  }
  struct stat existing {};
  if (::fstatat(dir, leaf.c_str(), &existing, 0) == 0 && S_ISDIR(existing.st_mode)) {
    ::close(dir);
    error = failure(path, EISDIR);
    return false;
  }
  // Made 0600, never through a link; widened only once it is whole. It has no name while it is
  // written, so a run killed half way leaves nothing behind; where the file system makes no
  // unnamed files, it is written under a hidden name beside OUT (O_EXCL).
  std::string temp;
  std::random_device random;
  const auto temp_name = [&] {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random());
    return "." + leaf + "." + suffix;
  };
  int fd = ::openat(dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  const bool unnamed = fd >= 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temp_name();
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = failure(path, errno);
    ::close(dir);
    return false;
  }
  struct stat held {};
  ::fstat(fd, &held);
  StreamTarget target{fd, 0};
  bool ok = write(target, error);
  if (target.error != 0) {
    error = failure(path, target.error);
    ok = false;
  }
  if (ok && (::fchmod(fd, default_file_mode() & most) != 0 || ::fsync(fd) != 0)) {
    error = failure(path, errno);
    ok = false;
  }
  // Named only now, under a hidden name, then moved onto OUT as a file written under one is.
  if (ok && unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int linked = -1;
    for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
      temp = temp_name();
      linked = ::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno != EEXIST) break;
    }
    if (linked != 0) {
      error = failure(path, errno);
      temp.clear();
      ok = false;
    }
  }
  // The name is put in place only while it still holds the file written: another member of the
  // folder may have replaced it.
  struct stat named {};
  if (ok && (::fstatat(dir, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
             held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
    error = "cannot write " + path + ": its temporary file was replaced";
    ok = false;
  }
  if (ok && ::renameat(dir, temp.c_str(), dir, leaf.c_str()) != 0) {
    error = failure(path, errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = failure(path, errno);
    ok = false;
  }
  if (!ok && !temp.empty()) {
    // Only our own file is removed.
    if (::fstatat(dir, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(dir, temp.c_str(), 0);
    }
  }
  ::close(dir);
  return ok;
}

}  // namespace kelv::render
