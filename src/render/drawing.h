// What pdf and chart share: fonts found through fontconfig for cairo, and output files that
// appear whole or not at all.
#pragma once

#include <cairo.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

namespace kelv::render {

struct FontFaceDeleter {
  void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};
using FontFace = std::unique_ptr<cairo_font_face_t, FontFaceDeleter>;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// The font fontconfig matches for `family` ("monospace", "sans-serif"). With `monospace` set, a
// match that is not fixed-width is refused, since columns must line up. Empty, with `error`
// set, when there is none.
FontFace find_font(const std::string& family, bool monospace, std::string& error);

// The same match as the file that holds it, for what draws without cairo.
struct FontFile {
  std::string path;
  int index = 0;  // of the face in a collection
};
bool find_font_file(const std::string& family, bool monospace, FontFile& found, std::string& error);

// Where a cairo stream surface writes: a file descriptor; remembers the first failure.
struct StreamTarget {
  int fd = -1;
  int error = 0;
};
cairo_status_t write_to_stream(void* closure, const unsigned char* data, unsigned int length);

// Writes `path` through a temporary file in the same folder that is renamed over it only when
// `write` returned true and every byte is on disk, so a failed run leaves no partial file.
// `write` reports its own failure in `error`; a file failure is described there too. The file is
// made readable by its owner only while it is written, then given the mode a new file gets
// (0666 less the umask) narrowed to the bits of `most`. A link at `path` is replaced, never
// followed.
bool write_file_atomically(
    const std::string& path,
    const std::function<bool(StreamTarget& target, std::string& error)>& write, std::string& error,
    mode_t most = 0777);

}  // namespace kelv::render
