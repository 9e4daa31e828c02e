// One line on standard error that says how far a long command has come, rewritten in place
// while it works: only when standard error is a terminal (io.progress) and -q was not given.
// Every text in it is made values::terminal_safe; the carriage return is its own. It starts once
// the command has worked io.progress_after, and is redrawn a few times a second at most.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/kelvtool.h"

namespace kelv::tools {

class Progress {
 public:
  // `command`: "kelvtool pdf", the line's start. A command that streams its results to standard
  // output says so (`streams_out`): when that is a terminal too, the line would break into the
  // rows, and the rows show how far it has come, so there is no line.
  Progress(ToolIo& io, std::string command, bool streams_out = false);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` of `total` bytes of `what` (a file name: shown safe), with a note after it
  // ("120 pages"). The line is redrawn when the whole percent or the note changes.
  void bytes(std::uint64_t done, std::uint64_t total, std::string_view what,
             std::string_view note = {});
  // `done` of `total` items (users, files), on `what`.
  void items(std::uint64_t done, std::uint64_t total, std::string_view what);
  // The `done`th `unit` ("file"), of a total not known ahead, on `what` (shown safe).
  void count(std::uint64_t done, std::string_view unit, std::string_view what);
  // Takes the line away, so that the command's last message or its results stand alone.
  void done();

 private:
  void show(const std::string& line);

  ToolIo& io_;
  std::string command_;
  bool silent_ = false;
  bool shown_ = false;
  std::size_t width_ = 0;  // columns of the line on the terminal
  std::string last_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_;
};

}  // namespace kelv::tools
