/*
 * Gathers text in `lines_.pending` until a line feed or a flush, then makes it safe and gives it
 * to the sink, so that a line written in pieces is normally judged whole. A sink that fails
 * becomes the stream's own error.
 */
#include "tools/terminal_output.h"

#include <unistd.h>

#include <cerrno>

#include "values/terminal_safe.h"

namespace kelv::tools {

TerminalSafeBuffer::int_type TerminalSafeBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  lines_.pending += traits_type::to_char_type(c);
  if (traits_type::to_char_type(c) == '\n' && !lines_.pass(false)) return traits_type::eof();
  return c;
}

std::streamsize TerminalSafeBuffer::xsputn(const char* s, std::streamsize n) {
  lines_.pending.append(s, static_cast<std::size_t>(n));
  return lines_.pass(false) ? n : 0;
}

int TerminalSafeBuffer::sync() {
  return lines_.pass(true) ? 0 : -1;
}

bool TerminalSafeBuffer::Lines::pass(bool all) {
  const std::size_t line_end = pending.rfind('\n');
  // With "ab\ncd" pending, "ab\n" goes and "cd" waits, unless `all` is set.
  const std::size_t end = all ? pending.size() : line_end == std::string::npos ? 0 : line_end + 1;
  if (end == 0) return true;
  const std::string shown = values::terminal_safe(std::string_view(pending).substr(0, end), true);
  pending.erase(0, end);
  return sink(shown);
}

// A partial write goes on with the rest, and one interrupted by a signal is tried again.
bool write_to(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace kelv::tools
