// The screen model: 80 x 25 cells of code page 437 characters with colours, and a cursor.
// Columns and rows count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelv::ui {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Colours of the 16-colour text palette.
namespace colour {
constexpr std::uint8_t black = 0;
constexpr std::uint8_t blue = 1;
constexpr std::uint8_t green = 2;
constexpr std::uint8_t cyan = 3;
constexpr std::uint8_t red = 4;
constexpr std::uint8_t magenta = 5;
constexpr std::uint8_t brown = 6;
constexpr std::uint8_t light_grey = 7;
constexpr std::uint8_t dark_grey = 8;
constexpr std::uint8_t yellow = 14;
constexpr std::uint8_t white = 15;
}  // namespace colour

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = colour::light_grey;  // 0..15
  std::uint8_t bg = colour::black;       // 0..7
  bool blink = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<Cell, kColumns * kRows> cells{};
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_visible = true;

  static bool inside(int column, int row) {
    return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
  }
  Cell& at(int column, int row) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const Cell& at(int column, int row) const { return cells[(row - 1) * kColumns + (column - 1)]; }

  // The 80 characters of a row as code page 437 bytes.
  std::string row_text(int row) const;
  // The same row as UTF-8 glyphs.
  std::string row_utf8(int row) const;
  // All 25 rows as UTF-8, one per line, for failure messages.
  std::string to_utf8() const;

  friend bool operator==(const Screen&, const Screen&) = default;
};

}  // namespace kelv::ui
