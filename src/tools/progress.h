// One line on standard error that says how far a long command has come, rewritten in place
// while it works: only when standard error is a terminal (io.progress) and -q was not given.
// Every text in it is made values::terminal_safe; the carriage return is its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/kelvtool.h"

namespace kelv::tools {

class Progress {
 public:
  // `command`: "kelvtool pdf", the line's start.
  Progress(ToolIo& io, std::string command);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` of `total` bytes of `what` (a file name: shown safe), with a note after it
  // ("120 pages"). The line is redrawn when the whole percent or the note changes.
  void bytes(std::uint64_t done, std::uint64_t total, std::string_view what,
             std::string_view note = {});
  // `done` of `total` items (users, files), on `what`.
  void items(std::uint64_t done, std::uint64_t total, std::string_view what);
  // Takes the line away, so that the command's last message stands alone.
  void done();

 private:
  void show(const std::string& line);

  ToolIo& io_;
  std::string command_;
  bool shown_ = false;
  std::size_t width_ = 0;  // columns of the line on the terminal
  std::string last_;
};

}  // namespace kelv::tools
