/*
 * Plays a prepared list of keys to the program in place of a keyboard and keeps the last screen
 * presented. The script functions build that list, and read_key takes it from the front. When it
 * is used up, read_key throws with a picture of the screen, so a run that wants more input ends
 * instead of waiting.
 */
#include "ui/scripted_console.h"

namespace kelv::ui {

namespace {
// Carriage return and line feed each give an Enter, so a CR LF pair in the text presses it twice.
void append_typed(std::vector<Key>& keys, std::string_view typed) {
  for (char c : typed) {
    switch (c) {
      case '\r':
      case '\n':
        keys.push_back(Key::Enter);
        break;
      case '\x1b':
        keys.push_back(Key::Esc);
        break;
      case '\t':
        keys.push_back(Key::Tab);
        break;
      case '\b':
        keys.push_back(Key::Backspace);
        break;
      default:
        keys.push_back(Key::ch(c));
        break;
    }
  }
}
// Rows with their numbers, so a reader finds the row a screen function wrote to.
std::string numbered(const Screen& screen) {
  std::string text;
  for (int r = 1; r <= kRows; ++r) {
    // Rows 1 to 9 get a leading blank so that the bars line up.
    text += (r < 10 ? " " : "") + std::to_string(r) + "|" + screen.row_utf8(r) + "\n";
  }
  return text;
}
}  // namespace

std::vector<Key> script(std::initializer_list<ScriptPart> parts) {
  std::vector<Key> keys;
  for (const ScriptPart& part : parts) {
    if (const Key* key = std::get_if<Key>(&part)) {
      keys.push_back(*key);
    } else {
      append_typed(keys, std::get<std::string_view>(part));
    }
  }
  return keys;
}

std::vector<Key> script(std::string_view typed) {
  std::vector<Key> keys;
  append_typed(keys, typed);
  return keys;
}

ScriptedConsole::ScriptedConsole(std::vector<Key> keys, bool colour)
    : keys_(keys.begin(), keys.end()), colour_(colour) {}

void ScriptedConsole::present(const Screen& screen) {
  screen_ = screen;
}

Key ScriptedConsole::read_key() {
  if (keys_.empty()) {
    // Cursor and picture come from the last present(), so changes not yet presented are missing
    // here.
    throw ScriptRanDry("the script has no more keys; the screen waits at column " +
                       std::to_string(screen_.cursor_column) + ", row " +
                       std::to_string(screen_.cursor_row) + ":\n" + numbered(screen_));
  }
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace kelv::ui
