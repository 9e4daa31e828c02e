// One key press, decoded once by the console; nothing above src/ui/ sees terminal key codes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kelv::ui {

struct Key {
  enum class Kind : std::uint8_t {
    none,
    character,  // a printable 8-bit (code page 437) character in `code`
    enter,
    esc,
    up,
    down,
    left,
    right,
    home,
    end,
    backspace,
    del,
    tab,
    page_up,
    page_down,
    other,  // a key without a meaning here (function key, control key); still a key to wait for
  };

  Kind kind = Kind::none;
  std::uint8_t code = 0;

  // A typed character; control codes have named keys instead.
  static constexpr Key ch(char c) { return Key{Kind::character, static_cast<std::uint8_t>(c)}; }
  static constexpr Key ch(std::uint8_t c) { return Key{Kind::character, c}; }

  constexpr bool is_char() const { return kind == Kind::character; }
  constexpr bool is_char(char c) const {
    return kind == Kind::character && code == static_cast<std::uint8_t>(c);
  }

  friend constexpr bool operator==(Key a, Key b) {
    return a.kind == b.kind && (a.kind != Kind::character || a.code == b.code);
  }

  static const Key None;
  static const Key Enter;
  static const Key Esc;
  static const Key Up;
  static const Key Down;
  static const Key Left;
  static const Key Right;
  static const Key Home;
  static const Key End;
  static const Key Backspace;
  static const Key Delete;
  static const Key Tab;
  static const Key PageUp;
  static const Key PageDown;
  static const Key Other;
};

inline constexpr Key Key::None{Key::Kind::none, 0};
inline constexpr Key Key::Enter{Key::Kind::enter, 0};
inline constexpr Key Key::Esc{Key::Kind::esc, 0};
inline constexpr Key Key::Up{Key::Kind::up, 0};
inline constexpr Key Key::Down{Key::Kind::down, 0};
inline constexpr Key Key::Left{Key::Kind::left, 0};
inline constexpr Key Key::Right{Key::Kind::right, 0};
inline constexpr Key Key::Home{Key::Kind::home, 0};
inline constexpr Key Key::End{Key::Kind::end, 0};
inline constexpr Key Key::Backspace{Key::Kind::backspace, 0};
inline constexpr Key Key::Delete{Key::Kind::del, 0};
inline constexpr Key Key::Tab{Key::Kind::tab, 0};
inline constexpr Key Key::PageUp{Key::Kind::page_up, 0};
inline constexpr Key Key::PageDown{Key::Kind::page_down, 0};
inline constexpr Key Key::Other{Key::Kind::other, 0};

// "Enter", "Up", "'a'", ... for test messages.
std::string key_name(Key key);
std::ostream& operator<<(std::ostream& out, Key key);

}  // namespace kelv::ui
