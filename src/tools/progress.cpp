#include "tools/progress.h"

#include <cstdio>
#include <ostream>

namespace kelv::tools {

namespace {

// A terminal wraps a longer line, and the carriage return would then rewrite only its end.
constexpr std::size_t kMostColumns = 79;

// The length of the well-formed UTF-8 sequence of a printable character at `at`, or 0.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b >= 0x20 && b < 0x7F) return b == '\\' ? 0 : 1;
  const std::size_t length = b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3
                             : b >= 0xF0 && b < 0xF5                           ? 4
                                                                               : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t c = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  if (c < 0xA0) return 0;  // the C1 controls
  return length;
}

std::size_t columns(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// At most `most` columns of a line made by terminal_safe, cut at a character.
std::string cut(const std::string& line, std::size_t most) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80 && n++ == most) {
      return line.substr(0, at);
    }
  }
  return line;
}

// `what` cut from the front so that `others` columns more still fit on the line: the end of a
// name says most.
std::string shortened(const std::string& what, std::size_t others) {
  const std::size_t room = others + 3 < kMostColumns ? kMostColumns - others : 3;
  const std::size_t n = columns(what);
  if (n <= room) return what;
  std::size_t skip = n - (room - 3);
  std::size_t at = 0;
  while (at < what.size() && skip > 0) {
    ++at;
    while (at < what.size() && (static_cast<unsigned char>(what[at]) & 0xC0) == 0x80) ++at;
    --skip;
  }
  return "..." + what.substr(at);
}

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t length = printable_sequence(text, at)) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[at]));
      out += hex;
      ++at;
    }
  }
  return out;
}

Progress::Progress(ToolIo& io, std::string command) : io_(io), command_(std::move(command)) {}

Progress::~Progress() {
  done();
}

void Progress::bytes(std::uint64_t done, std::uint64_t total, std::string_view what,
                     std::string_view note) {
  const std::uint64_t percent = total > 0 ? std::min<std::uint64_t>(100, done * 100 / total) : 0;
  std::string figures =
      " " + std::to_string(percent) + "% (" + megabytes(done) + " of " + megabytes(total) + " MB)";
  if (!note.empty()) figures += ", " + terminal_safe(note);
  show(command_ + ": " + shortened(terminal_safe(what), command_.size() + 2 + columns(figures)) +
       figures);
}

void Progress::items(std::uint64_t done, std::uint64_t total, std::string_view what) {
  show(command_ + ": " + std::to_string(done) + " of " + std::to_string(total) + ", " +
       terminal_safe(what));
}

void Progress::show(const std::string& text) {
  if (!io_.err_is_terminal || io_.quiet) return;
  const std::string line = cut(text, kMostColumns);
  if (line == last_) return;
  last_ = line;
  const std::size_t width = columns(line);
  // Blanks cover what is left of a longer line before.
  io_.err << '\r' << line << std::string(width_ > width ? width_ - width : 0, ' ') << std::flush;
  width_ = std::max(width_, width);
  shown_ = true;
}

void Progress::done() {
  if (!shown_) return;
  io_.err << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  shown_ = false;
  width_ = 0;
  last_.clear();
}

}  // namespace kelv::tools
