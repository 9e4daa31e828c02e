#include "tools/terminal_output.h"

#include "values/terminal_safe.h"

namespace kelv::tools {

TerminalSafeBuffer::int_type TerminalSafeBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (traits_type::to_char_type(c) == '\n' && !pass(false)) return traits_type::eof();
  return c;
}

std::streamsize TerminalSafeBuffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  return pass(false) ? n : 0;
}

int TerminalSafeBuffer::sync() {
  return pass(true) && to_.pubsync() == 0 ? 0 : -1;
}

bool TerminalSafeBuffer::pass(bool all) {
  const std::size_t end = all ? pending_.size() : pending_.rfind('\n') + 1;
  if (end == 0 || (all && pending_.empty())) return true;
  const std::string shown = values::terminal_safe(std::string_view(pending_).substr(0, end), true);
  pending_.erase(0, end);
  return to_.sputn(shown.data(), static_cast<std::streamsize>(shown.size())) ==
         static_cast<std::streamsize>(shown.size());
}

}  // namespace kelv::tools
