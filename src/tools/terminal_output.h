// What kelvtool writes for a person to read: its messages, and its results on a terminal. A file
// name, a user name or a sport text with escape bytes in it must not work on the terminal.
#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace kelv::tools {

// Hands what it is given on to `sink` line by line, each made values::terminal_safe with its
// line feeds and tabs kept. A line goes on at its line feed, or whole at a flush. The sink
// says whether it took the text.
class TerminalSafeBuffer : public std::streambuf {
 public:
  using Sink = std::function<bool(std::string_view)>;
  explicit TerminalSafeBuffer(Sink sink) : lines_{std::move(sink), {}} {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // The work is done outside the stream buffer: a member call on it is checked for its type
  // under the sanitizers, and that check fails when the process has no file descriptor left.
  struct Lines {
    Sink sink;
    std::string pending;
    // Hands on the lines that are whole, or everything with `all`. False when the sink failed.
    bool pass(bool all);
  };
  Lines lines_;
};

// A sink that writes to a file descriptor (standard error), false when a write failed.
bool write_to(int fd, std::string_view text);

}  // namespace kelv::tools
