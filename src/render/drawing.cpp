/*
 * Finds fonts for cairo through fontconfig and writes output files through a temporary file and a
 * rename. The writer passed to write_file_atomically sends its bytes to write_to_stream, directly
 * or as a cairo callback, and the shared StreamTarget carries the first write error back. That
 * error outranks the writer's own message, since it names the real cause.
 */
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

FontFace find_font(const std::string& family, bool monospace, std::string& error) {
  // A static initialiser runs once, so the cleanup is registered on the first call only.
  static const bool released_at_exit = std::atexit(&release_font_caches) == 0;
  (void)released_at_exit;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (pattern == nullptr) {
    error = "fontconfig cannot parse the font name '" + family + "'";
    return nullptr;
  }
  // FcFontMatch expects both substitutions first: the configuration's aliases, then defaults for
  // what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  // Stays proportional when the match states no spacing, so such a font is refused for monospace.
  int spacing = FC_PROPORTIONAL;
  if (match != nullptr) FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
  if (match == nullptr || (monospace && spacing != FC_MONO)) {
    if (match != nullptr) FcPatternDestroy(match);
    error = std::string("fontconfig finds no ") + (monospace ? "monospace " : "") + "font for '" +
            family + "' (on Debian: apt-get install fonts-dejavu-core)";
    return nullptr;
  }
  FontFace face(cairo_ft_font_face_create_for_pattern(match));
  FcPatternDestroy(match);
  // cairo returns an error object rather than null, so only the status shows a failure.
  if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo cannot use the font: ") +
            cairo_status_to_string(cairo_font_face_status(face.get()));
    return nullptr;
  }
  return face;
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
    const std::function<bool(StreamTarget& target, std::string& error)>& write,
    std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = failure(path, EISDIR);
    return false;
  }
  const std::filesystem::path target_path(path);
  // The temporary file shares the target's folder, because a rename is atomic only within one file
  // system.
  const std::filesystem::path folder =
      target_path.has_parent_path() ? target_path.parent_path() : std::filesystem::path(".");
  std::string temp = (folder / ("." + target_path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = failure(path, errno);
    return false;
  }
  temp = name.data();
  StreamTarget target{fd, 0};
  bool ok = write(target, error);
  if (target.error != 0) {
    error = failure(path, target.error);
    ok = false;
  }
  // mkostemp creates the file with mode 0600, hence the new mode. The sync comes before the
  // rename, so the name never points to data not yet stored.
  if (ok && (::fchmod(fd, default_file_mode()) != 0 || ::fsync(fd) != 0)) {
    error = failure(path, errno);
    ok = false;
  }
  // Closed on every path, but a close error counts only if nothing failed earlier.
  if (::close(fd) != 0 && ok) {
    error = failure(path, errno);
    ok = false;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    error = failure(path, errno);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace kelv::render
