#include "ui/ncurses_console.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <fcntl.h>
#include <ncursesw/curses.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/glyphs.h"
#include "values/fatal.h"

namespace kelv::ui {

namespace {

std::atomic<bool> g_active{false};
SCREEN* g_screen = nullptr;
// The controlling terminal, opened when standard input or output is redirected.
FILE* g_tty_in = nullptr;
FILE* g_tty_out = nullptr;
bool g_unicode = false;
// How long the rest of an escape sequence, or the key after a meta Esc, may take to arrive.
constexpr int kEscapeDelayMs = 25;
int g_colour_count = 0;
std::map<std::pair<int, int>, short> g_pairs;

void restore_terminal() {
  if (g_active.exchange(false)) {
    curs_set(1);
    endwin();
  }
}

void close_tty() {
  if (g_tty_in != nullptr) std::fclose(g_tty_in);
  if (g_tty_out != nullptr) std::fclose(g_tty_out);
  g_tty_in = g_tty_out = nullptr;
}

FILE* open_tty(const char* mode, int flags) {
  const int fd = ::open("/dev/tty", flags | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) ::close(fd);
  return file;
}

// Keys and screen go to the terminal even when standard input or output is a file or a pipe;
// without any terminal the program cannot run at all.
SCREEN* start_terminal() {
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) return newterm(nullptr, stdout, stdin);
  g_tty_in = open_tty("r", O_RDONLY);
  g_tty_out = g_tty_in != nullptr ? open_tty("w", O_WRONLY) : nullptr;
  if (g_tty_out == nullptr) {
    const int error = errno;
    close_tty();
    throw std::runtime_error(
        std::string("no terminal: standard input or output is not a terminal and /dev/tty "
                    "cannot be opened (") +
        std::strerror(error) + ")");
  }
  return newterm(nullptr, g_tty_out, g_tty_in);
}

void restore_at_exit() {
  values::run_restore_hook();
}

void on_signal(int sig) {
  restore_terminal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Text-mode colour numbers run blue, green, cyan, red; the terminal's run red, green, yellow, blue.
constexpr short kTerminalColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                      COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Without 16 colours the bright half is the bold attribute on the dark colour.
attr_t attributes_for(const Cell& cell, short& pair) {
  attr_t attrs = A_NORMAL;
  pair = 0;
  if (cell.blink) attrs |= A_BLINK;
  if (g_colour_count == 0) {
    if (cell.fg >= 8) attrs |= A_BOLD;
    if (cell.bg == colour::light_grey || (cell.bg != 0 && cell.fg == 0)) attrs |= A_REVERSE;
    return attrs;
  }
  int fg = cell.fg;
  if (g_colour_count < 16 && fg >= 8) {
    attrs |= A_BOLD;
    fg -= 8;
  }
  short terminal_fg =
      fg >= 8 ? static_cast<short>(kTerminalColour[fg - 8] + 8) : kTerminalColour[fg];
  short terminal_bg = kTerminalColour[cell.bg & 7];
  auto key = std::make_pair(static_cast<int>(terminal_fg), static_cast<int>(terminal_bg));
  auto found = g_pairs.find(key);
  if (found != g_pairs.end()) {
    pair = found->second;
  } else if (static_cast<int>(g_pairs.size()) + 1 < COLOR_PAIRS) {
    pair = static_cast<short>(g_pairs.size() + 1);
    init_pair(pair, terminal_fg, terminal_bg);
    g_pairs.emplace(key, pair);
  }
  return attrs;
}

// Plain stand-ins when the terminal cannot show Unicode.
char ascii_for(std::uint8_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<char>(ch);
  if (ch == kSun) return '*';
  if (ch >= kLightShade && ch <= kDarkShade) return '#';
  if (ch == kBoxLightVertical || ch == kBoxDoubleVertical) return '|';
  if (ch == kBoxLightHorizontal || ch == kBoxDoubleHorizontal) return '-';
  if (ch >= kBoxLightVertical && ch <= kBoxLightDownRight) return '+';
  return ' ';
}

void draw_cell(int y, int x, const Cell& cell) {
  short pair = 0;
  attr_t attrs = attributes_for(cell, pair);
  if (g_unicode) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_glyph(cell.ch)), L'\0'};
    cchar_t c;
    setcchar(&c, text, attrs, pair, nullptr);
    mvadd_wch(y, x, &c);
  } else {
    mvaddch(y, x,
            static_cast<chtype>(static_cast<unsigned char>(ascii_for(cell.ch))) | attrs |
                COLOR_PAIR(pair));
  }
}

bool big_enough() {
  return COLS >= kColumns && LINES >= kRows;
}

// Word-wrapped to the terminal's width, which may be far narrower than the message.
void draw_too_small() {
  erase();
  const std::string message = "Please make the terminal at least 80 x 25 (it is " +
                              std::to_string(COLS) + " x " + std::to_string(LINES) +
                              "), or press Esc to leave the program.";
  const std::size_t width = COLS > 0 ? static_cast<std::size_t>(COLS) : 1;
  int row = 0;
  std::size_t start = 0;
  while (start < message.size() && row < LINES) {
    std::size_t end = message.size();
    if (end - start > width) {
      end = message.rfind(' ', start + width);
      if (end == std::string::npos || end <= start) end = start + width;
    }
    mvaddnstr(row++, 0, message.c_str() + start, static_cast<int>(end - start));
    start = end;
    while (start < message.size() && message[start] == ' ') ++start;
  }
  refresh();
}

bool has_cursor_addressing() {
  const char* cup = tigetstr(const_cast<char*>("cup"));
  return cup != nullptr && cup != reinterpret_cast<const char*>(-1);
}

// The rest of a control sequence that the terminal description does not know (CSI: parameter
// bytes up to a final byte; SS3: one byte), so that it is not typed into a field.
void skip_sequence(wint_t introducer) {
  for (;;) {
    wint_t next = 0;
    const int kind = get_wch(&next);
    if (kind == ERR || kind == KEY_CODE_YES) return;
    if (introducer == L'O' || next < 0x20 || next > 0x3f) return;
  }
}

// A terminal sends Alt+key as Esc and the key at once; an Esc with another key right behind it
// is that meta key (or a sequence of an unknown key), not the user leaving. Returns true for a
// lone Esc.
bool lone_escape() {
  wint_t next = 0;
  timeout(kEscapeDelayMs);
  const int kind = get_wch(&next);
  bool lone = kind == ERR;
  if (kind == KEY_CODE_YES && next == KEY_RESIZE) {
    // Not part of the key: the resize is still to be handled.
    ungetch(KEY_RESIZE);
    lone = true;
  } else if (kind == OK && (next == L'[' || next == L'O')) {
    skip_sequence(next);
  }
  timeout(-1);
  return lone;
}

Key decode(wint_t ch, bool is_function_key) {
  if (is_function_key) {
    switch (ch) {
      case KEY_UP:
        return Key::Up;
      case KEY_DOWN:
        return Key::Down;
      case KEY_LEFT:
        return Key::Left;
      case KEY_RIGHT:
        return Key::Right;
      case KEY_HOME:
      case KEY_FIND:
      case KEY_A1:
        return Key::Home;
      case KEY_END:
      case KEY_SELECT:
      case KEY_C1:
        return Key::End;
      case KEY_PPAGE:
      case KEY_A3:
        return Key::PageUp;
      case KEY_NPAGE:
      case KEY_C3:
        return Key::PageDown;
      case KEY_BACKSPACE:
        return Key::Backspace;
      case KEY_DC:
        return Key::Delete;
      case KEY_ENTER:
        return Key::Enter;
      case KEY_BTAB:
        return Key::Tab;
      case KEY_MOUSE:
        return Key::None;
      default:
        return Key::Other;
    }
  }
  switch (ch) {
    case L'\r':
    case L'\n':
      return Key::Enter;
    case 27:
      return Key::Esc;
    case L'\t':
      return Key::Tab;
    case 8:
    case 127:
      return Key::Backspace;
    default:
      break;
  }
  if (ch < 32) return Key::Other;
  if (auto code = cp437_code(static_cast<char32_t>(ch))) return Key::ch(*code);
  return Key::Other;
}

}  // namespace

NcursesConsole::NcursesConsole() {
  if (g_active) throw std::logic_error("only one terminal console at a time");
  // Only the character set: numbers are read and printed with a decimal point whatever the
  // locale says.
  std::setlocale(LC_CTYPE, "");
  g_screen = start_terminal();
  if (g_screen == nullptr) {
    close_tty();
    const char* type = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot start the terminal: unknown terminal type \"") +
                             (type != nullptr ? type : "") + "\" (set TERM)");
  }
  set_term(g_screen);
  if (!has_cursor_addressing()) {
    endwin();
    delscreen(g_screen);
    g_screen = nullptr;
    close_tty();
    const char* type = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot start the terminal: terminal type \"") +
                             (type != nullptr ? type : "") +
                             "\" cannot move the cursor (set TERM)");
  }
  g_active = true;
  values::set_restore_hook(&restore_terminal);
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(&restore_at_exit);
    exit_hook = true;
  }
  struct sigaction action {};
  action.sa_handler = &on_signal;
  sigemptyset(&action.sa_mask);
  // Ctrl-\ as well as Ctrl-C: both reach the program as signals in cbreak mode.
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);

  g_unicode = MB_CUR_MAX > 1;
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // A screen goes out whole in one write instead of being cut wherever a key might be waiting.
  typeahead(-1);
  set_escdelay(kEscapeDelayMs);
  // NO_COLOR set to anything asks for attributes only, as on a monochrome display.
  const char* no_color = std::getenv("NO_COLOR");
  if (has_colors() && (no_color == nullptr || *no_color == '\0')) {
    start_color();
    g_colour_count = COLORS >= 16 ? 16 : 8;
    g_pairs.clear();
  }
  shown_ = Screen{};
}

NcursesConsole::~NcursesConsole() {
  // A terminal without a second screen would keep the last screen of the program.
  if (g_active) {
    erase();
    refresh();
  }
  restore_terminal();
  values::set_restore_hook(nullptr);
  delscreen(g_screen);
  g_screen = nullptr;
  close_tty();
}

void NcursesConsole::present(const Screen& screen) {
  shown_ = screen;
  if (!big_enough()) {
    draw_too_small();
    return;
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) draw_cell(r - 1, c - 1, screen.at(c, r));
  }
  curs_set(screen.cursor_visible ? 1 : 0);
  move(screen.cursor_row - 1, screen.cursor_column - 1);
  refresh();
}

Key NcursesConsole::read_key() {
  int failures = 0;
  for (;;) {
    wint_t ch = 0;
    errno = 0;
    int kind = get_wch(&ch);
    if (kind == ERR) {
      // A closed input would spin here for ever; after a few failed reads it is an error stop.
      if (errno != EINTR && ++failures >= 3) {
        values::fatal_file_error("terminal", "read", errno != 0 ? errno : EIO);
      }
      continue;
    }
    failures = 0;
    if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
      clear();
      present(shown_);
      continue;
    }
    Key key = decode(ch, kind == KEY_CODE_YES);
    if (key == Key::Esc && !lone_escape()) key = Key::Other;
    if (!big_enough()) {
      // Keys typed at the size message are not for the screen; Esc is the way out.
      if (key == Key::Esc) throw LeftAtSizeMessage{};
      continue;
    }
    if (key != Key::None) return key;
  }
}

bool NcursesConsole::escape_typed() {
  // Every key typed so far, so that an Esc behind others is seen; the others go back, in order,
  // for the screen that reads next.
  struct Typed {
    int kind;
    wint_t ch;
  };
  std::vector<Typed> typed;
  bool escape = false;
  timeout(0);
  for (;;) {
    wint_t ch = 0;
    const int kind = get_wch(&ch);
    if (kind == ERR) break;
    if (kind == OK && (ch == 0x1b || ch == 0x03)) {
      escape = true;
    } else {
      typed.push_back({kind, ch});
    }
  }
  timeout(-1);
  for (auto k = typed.rbegin(); k != typed.rend(); ++k) {
    if (k->kind == KEY_CODE_YES) {
      ungetch(static_cast<int>(k->ch));
    } else {
      unget_wch(static_cast<wchar_t>(k->ch));
    }
  }
  return escape;
}

void NcursesConsole::bell() {
  beep();
}

bool NcursesConsole::is_colour() const {
  return g_colour_count > 0;
}

}  // namespace kelv::ui
