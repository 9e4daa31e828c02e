// What kelvtool writes for a person to read: its messages, and its results on a terminal. A file
// name, a user name or a sport text with escape bytes in it must not work on the terminal.
#pragma once

#include <streambuf>
#include <string>

namespace kelv::tools {

// Hands what it is given on to `to` line by line, each made values::terminal_safe with its line
// feeds and tabs kept. A line goes on at its line feed, or whole at a flush.
class TerminalSafeBuffer : public std::streambuf {
 public:
  explicit TerminalSafeBuffer(std::streambuf& to) : to_(to) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Hands on the lines that are whole, or everything with `all`. False when `to` failed.
  bool pass(bool all);

  std::streambuf& to_;
  std::string pending_;
};

}  // namespace kelv::tools
