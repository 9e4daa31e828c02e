// Shared by the screen tests: a console that keeps every screen it was shown, a fresh current
// folder per test, and a printer that notes whether the folder was locked while it printed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/printer.h"
#include "ui/scripted_console.h"
#include "ui/toolkit.h"

namespace kelv::testing_support {

// Keeps the screen as it stood at every key read; `on_read` runs at each read too.
class RecordingConsole : public ui::ScriptedConsole {
 public:
  using ui::ScriptedConsole::ScriptedConsole;

  ui::Key read_key() override {
    shown.push_back(screen());
    if (on_read) on_read();
    return ui::ScriptedConsole::read_key();
  }

  std::vector<ui::Screen> shown;
  std::function<void()> on_read;
};

// Makes a fresh temporary folder the current folder for the test's lifetime.
class TempFolder {
 public:
  TempFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// The 80 characters of `row` from `column` on, `length` of them.
inline std::string text_at(const ui::Screen& s, int column, int row, std::size_t length) {
  return s.row_text(row).substr(static_cast<std::size_t>(column - 1), length);
}

// A key script as readable text for test names and messages.
inline std::string readable(std::string_view keys) {
  std::string out;
  for (char c : keys) {
    if (c == '\r') {
      out += "<Enter>";
    } else if (c == '\x1b') {
      out += "<Esc>";
    } else {
      out += c;
    }
  }
  return out;
}

inline bool blank(const ui::Screen& s) {
  for (const ui::Cell& cell : s.cells) {
    if (cell.ch != ' ') return false;
  }
  return true;
}

// Whether some open description of the current folder holds a lock that an exclusive one
// would wait for.
inline bool folder_locked() {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

// A printer that notes, at every write, whether the folder was locked.
class LockProbePrinter : public ui::Printer {
 public:
  bool ready() override { return true; }
  void write(std::string_view bytes) override {
    (folder_locked() ? locked_writes : unlocked_writes) += 1;
    output.append(bytes);
  }
  int locked_writes = 0;
  int unlocked_writes = 0;
  std::string output;
};

}  // namespace kelv::testing_support
