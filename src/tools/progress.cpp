#include "tools/progress.h"

#include <cstdio>
#include <ostream>

#include "values/terminal_safe.h"

namespace kelv::tools {

namespace {

// A terminal wraps a longer line, and the carriage return would then rewrite only its end.
constexpr std::size_t kMostColumns = 79;
// More redraws than a person can read only slow the work down.
constexpr std::chrono::milliseconds kRedrawEvery{100};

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

Progress::Progress(ToolIo& io, std::string command, bool streams_out)
    : io_(io),
      command_(std::move(command)),
      silent_(io.progress == nullptr || io.quiet || (streams_out && io.out_is_terminal)) {}

Progress::~Progress() {
  done();
}

void Progress::bytes(std::uint64_t done, std::uint64_t total, std::string_view what,
                     std::string_view note) {
  const std::uint64_t percent = total > 0 ? std::min<std::uint64_t>(100, done * 100 / total) : 0;
  std::string figures =
      " " + std::to_string(percent) + "% (" + megabytes(done) + " of " + megabytes(total) + " MB)";
  if (!note.empty()) figures += ", " + values::terminal_safe(note);
  show(command_ + ": " +
       shortened(values::terminal_safe(what), command_.size() + 2 + columns(figures)) + figures);
}

void Progress::items(std::uint64_t done, std::uint64_t total, std::string_view what) {
  show(command_ + ": " + std::to_string(done) + " of " + std::to_string(total) + ", " +
       values::terminal_safe(what));
}

void Progress::count(std::uint64_t done, std::string_view unit, std::string_view what) {
  const std::string head = command_ + ": " + std::string(unit) + " " + std::to_string(done) + ", ";
  show(head + shortened(values::terminal_safe(what), columns(head)));
}

void Progress::show(const std::string& text) {
  if (silent_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!shown_ && now - start_ < io_.progress_after) return;
  if (shown_ && now - drawn_ < kRedrawEvery) return;
  const std::string line = cut(text, kMostColumns);
  if (line == last_) return;
  last_ = line;
  drawn_ = now;
  const std::size_t width = columns(line);
  // Blanks cover what is left of a longer line before.
  *io_.progress << '\r' << line << std::string(width_ > width ? width_ - width : 0, ' ')
                << std::flush;
  width_ = std::max(width_, width);
  shown_ = true;
}

void Progress::done() {
  if (!shown_) return;
  *io_.progress << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  shown_ = false;
  width_ = 0;
  last_.clear();
}

}  // namespace kelv::tools
