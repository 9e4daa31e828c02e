// The screen tests' console: every screen it was given and every screen that stood at a key
// read are kept, and a test may act at each read (another copy's change, a printer coming on
// line). With it, readers of what stood on the screen, and a printer that notes whether the
// folder was locked while it printed.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/printer.h"
#include "ui/scripted_console.h"
#include "ui/toolkit.h"

namespace kelv::testing {

class RecordingConsole : public ui::ScriptedConsole {
 public:
  using ui::ScriptedConsole::ScriptedConsole;

  void present(const ui::Screen& s) override {
    presented.push_back(s);
    ui::ScriptedConsole::present(s);
  }
  ui::Key read_key() override {
    shown.push_back(screen());
    if (on_read) on_read();
    return ui::ScriptedConsole::read_key();
  }

  // Every screen presented, those that stood only for a while between two reads included.
  std::vector<ui::Screen> presented;
  // The screen as it stood at every key read.
  std::vector<ui::Screen> shown;
  std::function<void()> on_read;
};

// The 80 characters of `row` from `column` on, `length` of them.
inline std::string text_at(const ui::Screen& s, int column, int row, std::size_t length) {
  return s.row_text(row).substr(static_cast<std::size_t>(column - 1), length);
}

// Every text that stood on row r over `screens` (trailing blanks cut), each once until it
// changes; blank rows too unless `with_blank` is false.
inline std::vector<std::string> seen_on_row(const std::vector<ui::Screen>& screens, int r,
                                            bool with_blank = true) {
  std::vector<std::string> seen;
  for (const ui::Screen& s : screens) {
    std::string text = s.row_text(r);
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty() && !with_blank) continue;
    if (seen.empty() || seen.back() != text) seen.push_back(text);
  }
  return seen;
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

}  // namespace kelv::testing
