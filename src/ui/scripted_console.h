// A console for tests: keys come from a script, the presented screen and the bells are kept.
// A read past the end of the script throws ScriptRanDry with the screen in its message, so a
// test of a screen that waits for more keys fails instead of hanging.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/console.h"

namespace kelv::ui {

class ScriptRanDry : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One piece of a script: a text typed key by key ('\r' is Enter, '\x1b' Esc, '\t' Tab,
// '\b' Backspace) or a named key.
using ScriptPart = std::variant<std::string_view, Key>;

// script({"12\r", Key::Up, "5\r"})
std::vector<Key> script(std::initializer_list<ScriptPart> parts);
std::vector<Key> script(std::string_view typed);

class ScriptedConsole : public Console {
 public:
  explicit ScriptedConsole(std::vector<Key> keys = {}, bool colour = true);

  void present(const Screen& screen) override;
  Key read_key() override;
  void bell() override { ++bells_; }
  bool is_colour() const override { return colour_; }

  std::size_t keys_left() const { return keys_.size(); }
  int bell_count() const { return bells_; }
  // The screen as last presented (the toolkit presents before each key read).
  const Screen& screen() const { return screen_; }

 private:
  std::deque<Key> keys_;
  bool colour_;
  int bells_ = 0;
  Screen screen_;
};

}  // namespace kelv::ui
