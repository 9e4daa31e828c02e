#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "data/transaction.h"
#include "tools/kelvtool.h"
#include "tools/terminal_output.h"
#include "values/fatal.h"

namespace {

std::ostream* g_messages = &std::cerr;

bool say_waiting(bool waiting, std::string_view what, std::string_view holder) {
  static bool said = false;
  if (waiting && !said) {
    *g_messages << "kelvtool: waiting for " << what << "...";
    if (!holder.empty()) *g_messages << " (held by " << holder << ")";
    *g_messages << '\n';
  }
  said = waiting;
  return false;
}

// Standard output through a buffer of our own, so that a write that fails (a full disk, a
// closed pipe) keeps its reason for the message at the end.
class StandardOutput : public std::streambuf {
 public:
  StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const char* from = pbase();
    while (error_ == 0 && from < pptr()) {
      const ssize_t n = ::write(STDOUT_FILENO, from, static_cast<std::size_t>(pptr() - from));
      if (n > 0) {
        from += n;
      } else if (n < 0 && errno != EINTR) {
        error_ = errno;
      }
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  char buffer_[64 * 1024];
  int error_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  kelv::data::guard_process();
  // A file that fails under a command is a data error like any other.
  kelv::values::set_error_stop_exit("kelvtool", kelv::tools::kExitData);
  kelv::data::set_lock_wait_hook(&say_waiting);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Messages are made safe for a terminal wherever they go (a log is read on one later);
  // results only on a terminal, so that an export into a file or a pipe keeps its bytes.
  kelv::tools::TerminalSafeBuffer safe_error(
      [](std::string_view text) { return kelv::tools::write_to(STDERR_FILENO, text); });
  std::ostream err(&safe_error);
  err.setf(std::ios::unitbuf);  // a message stands before whatever fails next
  g_messages = &err;
  StandardOutput buffer;
  // On a terminal each line goes out at once: a person reads it, and messages keep their place.
  kelv::tools::TerminalSafeBuffer safe_output([&buffer](std::string_view text) {
    return buffer.sputn(text.data(), static_cast<std::streamsize>(text.size())) ==
               static_cast<std::streamsize>(text.size()) &&
           buffer.pubsync() == 0;
  });
  std::ostream out(::isatty(STDOUT_FILENO) == 1 ? static_cast<std::streambuf*>(&safe_output)
                                                 : &buffer);
  kelv::tools::ToolIo io{std::cin, out, err, ::isatty(STDIN_FILENO) == 1};
  // A progress line rewrites itself with a carriage return, which the messages' stream would
  // show escaped; it makes its own text safe.
  if (::isatty(STDERR_FILENO) == 1) io.progress = &std::cerr;
  io.progress_after = std::chrono::milliseconds(500);
  io.out_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  const int code = kelv::tools::run_kelvtool(args, io);
  out.flush();
  if (buffer.error() != 0) {
    err << "kelvtool: cannot write standard output: " << std::strerror(buffer.error()) << '\n';
    return kelv::tools::kExitData;
  }
  return code;
}
