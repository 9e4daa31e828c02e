/*
 * Draws text screens into one in-memory screen model and runs the dialogues on it: fields, menus,
 * lists and forms. The drawing calls change the model, and the console gets it through present(),
 * which next_key() calls before it reads a key. Text and number fields share edit_line(), which
 * hands back the ending key with the text, and the caller decides whether to keep it. Colours,
 * cursor, saved screens and field options live in a single Context, so a setting made by one
 * screen lasts into the next. install() has to come first, as console() and printer() throw
 * without it. Printed bytes go to the printer, or into the buffer of an active HeldPrint.
 */
#include "ui/toolkit.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "ui/glyphs.h"
#include "values/fatal.h"
#include "values/number_format.h"
#include "values/real6.h"
#include "values/terminal_safe.h"

namespace kelv::ui {

namespace {

// Console and printer are borrowed pointers, null until install(). The slots own their copies of a
// screen, and a null slot means nothing is saved there.
struct Context {
  Console* console = nullptr;
  Printer* printer = nullptr;
  Screen screen;
  std::uint8_t fg = colour::light_grey;
  std::uint8_t bg = colour::black;
  bool blink = false;
  bool start_at_first = false;
  std::array<std::unique_ptr<Screen>, kScreenSlots> slots;
  ProgressClock clock = &std::chrono::steady_clock::now;
  // Stamped by every present(), key waits and bells included, so progress_due() counts from the
  // last showing of whatever kind.
  std::chrono::steady_clock::time_point last_shown{};
  // Points into the HeldPrint object itself, so it must be null again before that object goes.
  std::string* held_print = nullptr;  // a HeldPrint's bytes while one is active
};

// Built at the first call, so there is no dependence on the order in which globals of different
// files are initialised.
Context& ctx() {
  static Context context;
  return context;
}

// The look of menus, choice bars, pick lists and refusal messages.
struct Style {
  std::uint8_t frame_fg, title_fg, item_fg, bg, highlight_fg, highlight_bg;
};
// A monochrome display has no colour to mark the chosen item, so the highlight is reversed there:
// black on light grey.
Style style() {
  if (is_colour_display()) {
    return {colour::white, colour::yellow, colour::white,
            colour::blue,  colour::black,  colour::cyan};
  }
  return {colour::white, colour::white, colour::light_grey,
          colour::black, colour::black, colour::light_grey};
}

// Cells off the screen are dropped, which lets callers draw over the edge without checks of their
// own. Colours are cut to 16 foregrounds and 8 backgrounds: a background of 12 becomes 4.
void put(int column, int row, std::uint8_t ch, std::uint8_t fg, std::uint8_t bg, bool blink) {
  if (!Screen::inside(column, row)) return;
  ctx().screen.at(column, row) =
      Cell{ch, static_cast<std::uint8_t>(fg & 15), static_cast<std::uint8_t>(bg & 7), blink};
}

// Does not wrap: what runs past the edge is dropped by put() character by character. The cursor
// stays where it is.
void put_text(int column, int row, std::string_view text, std::uint8_t fg, std::uint8_t bg,
              bool blink = false) {
  for (char c : text) put(column++, row, static_cast<std::uint8_t>(c), fg, bg, blink);
}

void present() {
  console().present(ctx().screen);
  ctx().last_shown = ctx().clock();
}

// Kept outside Context, which is why install() leaves it alone. Null means no work is waiting.
void (*g_key_wait_hook)() = nullptr;

// The order matters: the screen is shown before the hook runs, so slow work in the hook does not
// delay what the person sees, and the blocking read comes last.
Key next_key() {
  present();
  if (g_key_wait_hook) g_key_wait_hook();
  return console().read_key();
}

// Esc is one of the ending keys, so a caller must test for it before it takes the value.
bool ends_field(Key key) {
  return key == Key::Enter || key == Key::Down || key == Key::Up || key == Key::Esc;
}

// ---- line editing --------------------------------------------------------------------------

struct Edited {
  Key key;
  std::string text;
};

// Edits a copy of the text and returns it with the ending key, for Esc as well. With
// start_at_first set, the shown text is an offer: in a field holding "120", typing 7 and then 5
// gives "75". Without it the cursor starts behind the text, and typing adds to it.
Edited edit_line(int column, int row, int width, std::string text, bool masked) {
  const auto limit = static_cast<std::size_t>(std::max(width, 1));
  if (text.size() > limit) text.resize(limit);
  bool replace = ctx().start_at_first;
  std::size_t pos = replace ? 0 : text.size();
  for (;;) {
    std::string shown = masked ? std::string(text.size(), '\x0f') : text;
    // Padding to the full width wipes the cell that a deleted character leaves behind.
    put_text(column, row, fitted(shown, limit), ctx().fg, ctx().bg, ctx().blink);
    // In a full field pos is one past the last cell: with width 3 and pos 3 the cursor stays on
    // the third cell.
    go_to(column + static_cast<int>(std::min(pos, limit - 1)), row);
    Key key = next_key();
    if (ends_field(key)) return {key, text};
    if (key.is_char()) {
      if (replace) {
        text.clear();
        pos = 0;
      }
      // A full field drops further characters, also when the cursor stands in the middle of the
      // text.
      if (text.size() < limit) text.insert(pos++, 1, static_cast<char>(key.code));
    } else if (replace && (key == Key::Backspace || key == Key::Delete)) {
      text.clear();  // the offered value goes as a whole, as typing over it would take it
      pos = 0;
    } else if (key == Key::Backspace) {
      if (pos > 0) text.erase(--pos, 1);
    } else if (key == Key::Delete) {
      if (pos < text.size()) text.erase(pos, 1);
    } else if (key == Key::Left) {
      if (pos > 0) --pos;
    } else if (key == Key::Right) {
      if (pos < text.size()) ++pos;
    } else if (key == Key::Home) {
      pos = 0;
    } else if (key == Key::End) {
      pos = text.size();
    } else {
      continue;  // keys without a meaning here keep the replace-on-type offer
    }
    // Cursor keys end the offer too: after Right, a typed character is inserted into the text
    // instead of replacing it.
    replace = false;
  }
}

// Shown on row 25, then the row is put back as it was.
void refuse(const std::string& message) {
  // The row and the cursor are copied before anything is drawn, because the message overwrites
  // both in the shared model.
  Screen& s = ctx().screen;
  std::array<Cell, kColumns> saved;
  for (int c = 1; c <= kColumns; ++c) saved[c - 1] = s.at(c, kRows);
  const int column = s.cursor_column;
  const int row = s.cursor_row;
  // bell() presents as well, so the console gets the screen once without the message; next_key()
  // below shows it with the message.
  bell();
  std::uint8_t fg = is_colour_display() ? colour::white : colour::black;
  std::uint8_t bg = is_colour_display() ? colour::red : colour::light_grey;
  put_text(1, kRows, fitted(message, kColumns), fg, bg);
  // The cursor waits right behind the message: column 41 for the 40 characters of the invalid
  // number text, and the last column for one that fills the row.
  go_to(std::min(static_cast<int>(message.size()) + 1, kColumns), kRows);
  // The key only acknowledges the message; it is dropped and does not reach the field.
  next_key();
  for (int c = 1; c <= kColumns; ++c) s.at(c, kRows) = saved[c - 1];
  go_to(column, row);
}

// A text of nothing but blanks comes back empty, which number_field() takes as "keep the value".
std::string trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The value as a field default: no more than 11 significant digits, to fit the width.
std::string real_default(double v, int width) {
  if (v == 0) return {};
  char buffer[64];
  // Gives up one digit at a time until the text fits: 3.14159265 in width 6 goes down to 5 digits
  // and shows as 3.1416. If even one digit is too long, as 1e+10 is in width 3, that text is
  // returned and number_field() cuts it.
  for (int digits = 11; digits > 0; --digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    if (static_cast<int>(std::string_view(buffer).size()) <= width) break;
  }
  return buffer;
}

// `shown` gives the default text, `limit` the numbers in the range message, `stored` the value
// kept.
template <typename T, typename Parse, typename Shown, typename Limit, typename Stored>
Key number_field(int column, int row, int width, T& value, T lowest, T highest, Parse parse,
                 Shown shown, Limit limit, Stored stored) {
  // Asks until a value is accepted or Esc is pressed. `value` is written just once, on acceptance,
  // so after a refusal the field offers the old value again and not the refused text.
  for (;;) {
    std::string initial = value == 0 ? std::string() : shown(value);
    // What the field can show of it; a default cut to the width is still the whole value.
    initial.resize(std::min(initial.size(), static_cast<std::size_t>(std::max(width, 1))));
    Edited edited = edit_line(column, row, width, initial, false);
    if (edited.key == Key::Esc) return edited.key;
    // An untouched default keeps the exact value, not the value of its shortened text.
    T candidate = value;
    std::string text = trimmed(edited.text);
    // An empty text and an untouched one both skip the parse and keep `candidate` as the present
    // value. An int of 1234567 in a field 4 wide shows as 1234, and Enter still keeps 1234567. The
    // untrimmed text is compared, since `initial` is what edit_line() was given.
    if (!text.empty() && edited.text != initial && !parse(text, candidate)) {
      refuse(invalid_number_message());
      continue;
    }
    // A kept value is checked as well: Enter on an empty field that stands for 0 is refused when
    // the lowest value is 1.
    if (candidate < lowest || candidate > highest) {
      refuse(range_message(limit(lowest), limit(highest)));
      continue;
    }
    // The range was checked on the value as typed; the conversion to the stored form comes after
    // it.
    value = stored(candidate);
    return edited.key;
  }
}

// A wrong slot number is a mistake in the calling code, so it throws before the number is used as
// an index.
void check_slot(int slot) {
  if (slot < 0 || slot >= kScreenSlots) {
    throw std::out_of_range("screen slot " + std::to_string(slot) + " does not exist");
  }
}

}  // namespace

// ---- context -------------------------------------------------------------------------------

void set_key_wait_hook(void (*hook)()) {
  g_key_wait_hook = hook;
}

// Keeps the addresses of both objects and drops the saved screens of an earlier installation.
void install(Console& console, Printer& printer) {
  Context& c = ctx();
  c.console = &console;
  c.printer = &printer;
  c.screen = Screen{};
  c.fg = colour::light_grey;
  c.bg = colour::black;
  c.blink = false;
  c.start_at_first = false;
  for (auto& slot : c.slots) slot.reset();
  c.clock = &std::chrono::steady_clock::now;
  c.last_shown = {};
}

Console& console() {
  if (ctx().console == nullptr) throw std::logic_error("no console installed");
  return *ctx().console;
}

Printer& printer() {
  if (ctx().printer == nullptr) throw std::logic_error("no printer installed");
  return *ctx().printer;
}

// This is the live model, not a copy: a change made through it appears at the next present().
Screen& screen() {
  return ctx().screen;
}

// ---- display -------------------------------------------------------------------------------

bool is_colour_display() {
  return console().is_colour();
}

std::uint8_t standard_background() {
  return is_colour_display() ? colour::blue : colour::black;
}

void clear_screen() {
  // Blanks are written without blink even while blinking text is set.
  for (Cell& cell : ctx().screen.cells) cell = Cell{' ', ctx().fg, ctx().bg, false};
  go_to(1, 1);
}

void clear_to_end_of_line() {
  const Screen& s = ctx().screen;
  for (int c = s.cursor_column; c <= kColumns; ++c)
    put(c, s.cursor_row, ' ', ctx().fg, ctx().bg, false);
}

// Clamps instead of refusing: 0,30 becomes 1,25. Text written through write_at() at a place off
// the screen therefore starts at the edge, whereas write_direct() drops such cells.
void go_to(int column, int row) {
  ctx().screen.cursor_column = std::clamp(column, 1, kColumns);
  ctx().screen.cursor_row = std::clamp(row, 1, kRows);
}

int cursor_column() {
  return ctx().screen.cursor_column;
}
int cursor_row() {
  return ctx().screen.cursor_row;
}
void hide_cursor() {
  ctx().screen.cursor_visible = false;
}
void show_cursor() {
  ctx().screen.cursor_visible = true;
}

// Changes the foreground alone; blink stays as set_text_colour() left it.
void low_intensity() {
  ctx().fg = colour::light_grey;
}
void high_intensity() {
  ctx().fg = colour::white;
}
void set_background(std::uint8_t bg) {
  ctx().bg = bg & 7;
}

// Blink is replaced on each call, so leaving the argument out switches it off.
void set_text_colour(std::uint8_t fg, bool blink) {
  ctx().fg = fg & 15;
  ctx().blink = blink;
}

std::uint8_t text_colour() {
  return ctx().fg;
}
std::uint8_t background() {
  return ctx().bg;
}

// Works on local positions, because `row` has to be able to run one past the last row to tell that
// the screen is full; go_to() would clamp that away.
void write(std::string_view text) {
  Screen& s = ctx().screen;
  int column = s.cursor_column;
  int row = s.cursor_row;
  for (char c : text) {
    if (row > kRows) break;
    put(column, row, static_cast<std::uint8_t>(c), ctx().fg, ctx().bg, ctx().blink);
    // Wraps as soon as the last column is filled, so a text that just fills a row leaves the
    // cursor at the start of the next one.
    if (++column > kColumns) {
      column = 1;
      ++row;
    }
  }
  // Writing "abc" at 79,25 shows a and b, drops c and leaves the cursor at 80,25.
  if (row > kRows) {
    column = kColumns;
    row = kRows;
  }
  go_to(column, row);
}

void write_at(int column, int row, std::string_view text) {
  go_to(column, row);
  write(text);
}

void write_direct(int column, int row, std::string_view text, std::uint8_t fg, std::uint8_t bg,
                  bool blink) {
  put_text(column, row, text, fg, bg, blink);
}

void fill(int left, int top, int right, int bottom, std::uint8_t ch, std::uint8_t fg,
          std::uint8_t bg) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) put(c, r, ch, fg, bg, false);
  }
}

// Presents first, so that what has been drawn so far is on view when the bell sounds. This also
// restarts the progress interval.
void bell() {
  present();
  console().bell();
}

Key wait_key() {
  return next_key();
}

// ---- progress ------------------------------------------------------------------------------

void show_progress(int column, int row, std::string_view text) {
  write_at(column, row, text);
  present();
}

bool progress_due() {
  return ctx().clock() - ctx().last_shown >= kProgressInterval;
}

void show_screen_now() {
  present();
}

// present() calls the clock each time, so it must not be null.
void set_progress_clock(ProgressClock clock) {
  ctx().clock = clock;
}

// ---- fields --------------------------------------------------------------------------------

void set_start_at_first_character(bool on) {
  ctx().start_at_first = on;
}
bool start_at_first_character() {
  return ctx().start_at_first;
}

std::string invalid_number_message() {
  return "Invalid number - press any key to resume";
}

std::string range_message(std::string_view lowest, std::string_view highest) {
  return "Error value must be in the range " + std::string(lowest) + " to " + std::string(highest) +
         " - press any key to resume";
}

// Supplies the int versions of the steps in number_field(). One function writes both the default
// and the limits in the range message, and the stored value is the typed one.
Key integer_field(int column, int row, int width, int& value, int lowest, int highest) {
  auto parse = [](const std::string& text, int& out) {
    const std::optional<long> v = values::parse_whole(text);
    if (!v) return false;
    // Beyond int the value is out of every range; keep its sign for the range message.
    out = static_cast<int>(std::clamp<long>(*v, INT_MIN, INT_MAX));
    return true;
  };
  auto shown = [](int v) { return std::to_string(v); };
  auto same = [](int v) { return v; };
  return number_field(column, row, width, value, lowest, highest, parse, shown, shown, same);
}

bool user_id_field(int column, int row, int& id, long users) {
  constexpr long kThreeDigits = 999;
  // With 1500 users the highest ID is 999; with none it is 0, so that the field can only end
  // without a user.
  const int highest = static_cast<int>(std::clamp(users, 0L, kThreeDigits));
  for (;;) {
    const Key key = integer_field(column, row, 3, id, 0, highest);
    if (key == Key::Esc) return false;
    // number_field() has already taken the typed ID on Up, so the field comes back offering that
    // ID.
    if (key == Key::Up) continue;
    if (id == 0) return false;
    // Writes over the left-aligned text of the field: 7 ends up under the last of the three cells.
    write_at(column, row, values::format_int(id, 3));
    return true;
  }
}

Key real_field(int column, int row, int width, double& value, double lowest, double highest) {
  auto parse = [](const std::string& text, double& out) {
    const std::optional<double> v = values::parse_decimal(text);
    if (v) out = *v;
    return v.has_value();
  };
  // The default is shortened to the field's width, while the limits in the range message go
  // through shortest_real, which is not given the width.
  auto shown = [width](double v) { return real_default(v, width); };
  auto stored = [](double v) { return values::stored(v); };
  return number_field(column, row, width, value, lowest, highest, parse, shown,
                      values::shortest_real, stored);
}

Key text_field(int column, int row, int width, std::string& value) {
  Edited edited = edit_line(column, row, width, value, false);
  // Up takes the text just as Enter does; Esc alone leaves `value` untouched.
  if (edited.key != Key::Esc) value = edited.text;
  return edited.key;
}

// The mask affects the display only; `value` receives the characters as typed.
Key masked_field(int column, int row, int width, std::string& value) {
  Edited edited = edit_line(column, row, width, value, true);
  if (edited.key != Key::Esc) value = edited.text;
  return edited.key;
}

Key yes_no_field(int column, int row, bool& value) {
  // Works on a copy, so Esc leaves `value` as it was. A letter changes the shown answer but does
  // not end the field; other keys just draw it again.
  bool answer = value;
  for (;;) {
    put(column, row, answer ? 'Y' : 'N', ctx().fg, ctx().bg, ctx().blink);
    go_to(column, row);
    Key key = next_key();
    if (key == Key::Esc) return key;
    if (ends_field(key)) {
      value = answer;
      return key;
    }
    if (key.is_char('y') || key.is_char('Y')) answer = true;
    if (key.is_char('n') || key.is_char('N')) answer = false;
  }
}

// ---- menus, choice bar, pick list ----------------------------------------------------------

Key show_menu(const Menu& menu, int& selected) {
  // Sizes and places the box, draws the frame once, then redraws the items before each key.
  // `selected` follows the highlight directly, which is why it is changed even when Esc ends the
  // menu.
  const int count = static_cast<int>(menu.items.size());
  if (count == 0) throw std::invalid_argument("a menu needs items");
  std::size_t inner = std::max(menu.title.size(), menu.subtitle.size());
  // The 4 extra cells hold the blank, the digit and the two blanks before an item; the 4 added
  // below are margin. A title of 10 and a longest item of 12 give an inner width of 20 and a box
  // of 22.
  for (const std::string& item : menu.items) inner = std::max(inner, item.size() + 4);
  inner += 4;
  const int width = static_cast<int>(inner) + 2;
  // The 5 rows beside the items are the top frame, title, subtitle, rule and bottom frame. Three
  // items make 8 rows, which centred on 25 start at row 9.
  const int height = count + 5;
  int left = menu.column;
  int top = menu.row;
  if (left == 0 && top == 0) {
    left = (kColumns - width) / 2 + 1;
    top = (kRows - height) / 2 + 1;
  }
  // The inner max keeps the upper bound from falling below 1 for a box larger than the screen, as
  // std::clamp needs its bounds in order. The part that does not fit is dropped by put().
  left = std::clamp(left, 1, std::max(1, kColumns - width + 1));
  top = std::clamp(top, 1, std::max(1, kRows - height + 1));
  const int right = left + width - 1;
  const Style look = style();

  auto centred = [&](std::string_view text) {
    // An odd blank goes to the right: a text of 7 in 20 cells gets 6 before it and 7 after.
    std::size_t before = (inner - std::min(text.size(), inner)) / 2;
    return fitted(std::string(before, ' ') + std::string(text), inner);
  };
  // Frame, title and subtitle.
  put(left, top, kBoxDoubleDownRight, look.frame_fg, look.bg, false);
  put(right, top, kBoxDoubleDownLeft, look.frame_fg, look.bg, false);
  put(left, top + height - 1, kBoxDoubleUpRight, look.frame_fg, look.bg, false);
  put(right, top + height - 1, kBoxDoubleUpLeft, look.frame_fg, look.bg, false);
  for (int c = left + 1; c < right; ++c) {
    put(c, top, kBoxDoubleHorizontal, look.frame_fg, look.bg, false);
    put(c, top + 3, kBoxLightHorizontal, look.frame_fg, look.bg, false);
    put(c, top + height - 1, kBoxDoubleHorizontal, look.frame_fg, look.bg, false);
  }
  for (int r = top + 1; r < top + height - 1; ++r) {
    put(left, r, r == top + 3 ? kBoxDoubleVerticalLightRight : kBoxDoubleVertical, look.frame_fg,
        look.bg, false);
    put(right, r, r == top + 3 ? kBoxDoubleVerticalLightLeft : kBoxDoubleVertical, look.frame_fg,
        look.bg, false);
  }
  put_text(left + 1, top + 1, centred(menu.title), look.title_fg, look.bg);
  put_text(left + 1, top + 2, centred(menu.subtitle), look.title_fg, look.bg);

  if (selected < 1 || selected > count) selected = 1;
  // Remembered so that a caller who had hidden the cursor finds it still hidden afterwards.
  const bool cursor_was_visible = ctx().screen.cursor_visible;
  hide_cursor();
  Key result = Key::None;
  while (result == Key::None) {
    for (int i = 1; i <= count; ++i) {
      const int r = top + 3 + i;
      const bool lit = i == selected;
      put_text(left + 1, r, " ", look.item_fg, look.bg);
      put_text(left + 2, r,
               fitted(" " + std::to_string(i) + "  " + menu.items[static_cast<std::size_t>(i - 1)],
                      inner - 2),
               lit ? look.highlight_fg : look.item_fg, lit ? look.highlight_bg : look.bg);
      put_text(right - 1, r, " ", look.item_fg, look.bg);
    }
    // Stands on the number of the lit item, so the position is right even though the cursor is
    // hidden.
    go_to(left + 3, top + 3 + selected);
    Key key = next_key();
    if (key == Key::Up || key == Key::Left) {
      selected = selected == 1 ? count : selected - 1;
    } else if (key == Key::Down || key == Key::Right || key.is_char(' ')) {
      selected = selected == count ? 1 : selected + 1;
    } else if (key == Key::Home) {
      selected = 1;
    } else if (key == Key::End) {
      selected = count;
    } else if (key == Key::Enter || key == Key::Esc) {
      result = key;
    } else if (key.is_char() && key.code >= '1' && key.code <= '9' && key.code - '0' <= count) {
      selected = key.code - '0';
      result = Key::Enter;
    }
  }
  // Draw the final highlight so the screen saved by the caller shows the item chosen.
  for (int i = 1; i <= count; ++i) {
    // Needed after a digit, which ends the loop before the new choice was drawn. This changes the
    // model only; the console gets it at the next present().
    const bool lit = i == selected;
    put_text(left + 2, top + 3 + i,
             fitted(" " + std::to_string(i) + "  " + menu.items[static_cast<std::size_t>(i - 1)],
                    inner - 2),
             lit ? look.highlight_fg : look.item_fg, lit ? look.highlight_bg : look.bg);
  }
  if (cursor_was_visible) show_cursor();
  return result;
}

// "Yes No_way" gives "Yes" at offset 0 and "No way" at 4. Runs of spaces make no words but count
// in the offsets, so the caller's spacing decides the layout.
std::vector<ChoiceOption> choice_options(std::string_view options) {
  std::vector<ChoiceOption> words;
  std::size_t i = 0;
  while (i < options.size()) {
    if (options[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = options.find(' ', i);
    if (end == std::string_view::npos) end = options.size();
    std::string text(options.substr(i, end - i));
    // Done after the split, so an underscore can hold a phrase together. One character replaces
    // one, so the word still fills the cells it has in the text.
    std::replace(text.begin(), text.end(), '_', ' ');
    words.push_back({text, static_cast<int>(i)});
    i = end;
  }
  return words;
}

Key choice_bar(int column, int row, std::string_view options, int& choice) {
  const std::vector<ChoiceOption> words = choice_options(options);
  const int count = static_cast<int>(words.size());
  if (count == 0) throw std::invalid_argument("a choice bar needs options");
  if (choice < 1 || choice > count) choice = 1;
  const Style look = style();
  // Moves apply to this copy, so Up and Esc leave the remembered option where it was.
  int current = choice;
  Key result = Key::None;
  while (result == Key::None) {
    for (int i = 1; i <= count; ++i) {
      const ChoiceOption& word = words[static_cast<std::size_t>(i - 1)];
      const bool lit = i == current;
      // Words that are not lit use the caller's current colours, not those of the menu style.
      put_text(column + word.offset, row, word.text, lit ? look.highlight_fg : ctx().fg,
               lit ? look.highlight_bg : ctx().bg);
    }
    go_to(column + words[static_cast<std::size_t>(current - 1)].offset, row);
    Key key = next_key();
    if (key == Key::Left) {
      current = current == 1 ? count : current - 1;
    } else if (key == Key::Right || key.is_char(' ') || key == Key::Tab) {
      current = current == count ? 1 : current + 1;
    } else if (key == Key::Home) {
      current = 1;
    } else if (key == Key::End) {
      current = count;
    } else if (key == Key::Enter || key == Key::Down) {
      choice = current;
      result = Key::Enter;
    } else if (key == Key::Up || key == Key::Esc) {
      result = key;
    }
  }
  // The caller writes the chosen option back in plain text; the bar leaves its row blank.
  put_text(column, row, std::string(options.size(), ' '), ctx().fg, ctx().bg);
  // Back at the start of the blanked text, where the caller can write the chosen option.
  go_to(column, row);
  return result;
}

Key pick_list(const std::vector<std::string>& items, int item_width, int count, int column, int row,
              int& chosen) {
  // Cut to the items there are, which keeps the indexing below inside the vector.
  count = std::min(count, static_cast<int>(items.size()));
  if (count <= 0) throw std::invalid_argument("a pick list needs items");
  const int visible = std::min(count, kPickListRows);
  const int width = item_width + 4;
  const int left = std::clamp(column, 1, std::max(1, kColumns - width + 1));
  // The box takes two rows more than the visible items: ten items can start at row 14 at the
  // lowest and end at row 25.
  const int top = std::clamp(row, 1, std::max(1, kRows - visible - 1));
  const int right = left + width - 1;
  const int bottom = top + visible + 1;
  const Style look = style();
  const auto iw = static_cast<std::size_t>(std::max(item_width, 1));

  int current = chosen >= 1 && chosen <= count ? chosen : 1;
  // Opens with the highlight near the middle and no empty rows at the end. Of 30 items with 10
  // visible, item 15 opens on 10..19 and item 30 on 21..30.
  int first = std::clamp(current - visible / 2, 1, count - visible + 1);
  for (;;) {
    // Moves the window just far enough to hold the highlight. Home and End rely on this, as they
    // set `current` alone.
    if (current < first) first = current;
    if (current >= first + visible) first = current - visible + 1;
    put(left, top, kBoxLightDownRight, look.frame_fg, look.bg, false);
    put(right, top, kBoxLightDownLeft, look.frame_fg, look.bg, false);
    put(left, bottom, kBoxLightUpRight, look.frame_fg, look.bg, false);
    put(right, bottom, kBoxLightUpLeft, look.frame_fg, look.bg, false);
    for (int c = left + 1; c < right; ++c) {
      put(c, top, kBoxLightHorizontal, look.frame_fg, look.bg, false);
      put(c, bottom, kBoxLightHorizontal, look.frame_fg, look.bg, false);
    }
    // Arrows in the frame tell that the list goes on above or below.
    if (first > 1) put(right - 2, top, kUpArrow, look.frame_fg, look.bg, false);
    if (first + visible - 1 < count)
      put(right - 2, bottom, kDownArrow, look.frame_fg, look.bg, false);
    for (int i = 0; i < visible; ++i) {
      const int item = first + i;
      const int r = top + 1 + i;
      const bool lit = item == current;
      put(left, r, kBoxLightVertical, look.frame_fg, look.bg, false);
      put(right, r, kBoxLightVertical, look.frame_fg, look.bg, false);
      put(left + 1, r, ' ', look.item_fg, look.bg, false);
      put(right - 1, r, ' ', look.item_fg, look.bg, false);
      put_text(left + 2, r, fitted(items[static_cast<std::size_t>(item - 1)], iw),
               lit ? look.highlight_fg : look.item_fg, lit ? look.highlight_bg : look.bg);
    }
    go_to(left + 2, top + 1 + (current - first));
    Key key = next_key();
    if (key == Key::Up) {
      current = std::max(1, current - 1);
    } else if (key == Key::Down) {
      current = std::min(count, current + 1);
    } else if (key == Key::PageUp) {
      current = std::max(1, current - visible);
      // The window moves by the same amount as the highlight, which so keeps its row until an end
      // is reached. With 30 items, PageDown from item 15 in 10..19 goes to item 25 in 20..29.
      first = std::max(1, first - visible);
    } else if (key == Key::PageDown) {
      current = std::min(count, current + visible);
      first = std::min(count - visible + 1, first + visible);
    } else if (key == Key::Home) {
      current = 1;
    } else if (key == Key::End) {
      current = count;
    } else if (key == Key::Enter) {
      chosen = current;
      return key;
    } else if (key == Key::Esc) {
      return key;
    }
  }
}

// ---- screen slots --------------------------------------------------------------------------

void save_screen(int slot) {
  check_slot(slot);
  try {
    // The copy is complete before the old one in the slot is replaced. It holds the cursor with
    // its visibility, but not the current text colours.
    ctx().slots[static_cast<std::size_t>(slot)] = std::make_unique<Screen>(ctx().screen);
  } catch (const std::bad_alloc&) {
    toolkit_fatal("not enough memory to save screen " + std::to_string(slot));
  }
}

void restore_screen(int slot) {
  check_slot(slot);
  // Copies out of the slot, so the same screen can be restored again until it is freed or
  // replaced. The console shows it at the next present().
  if (const auto& saved = ctx().slots[static_cast<std::size_t>(slot)]) ctx().screen = *saved;
}

void free_screen(int slot) {
  check_slot(slot);
  ctx().slots[static_cast<std::size_t>(slot)].reset();
}

bool screen_saved(int slot) {
  check_slot(slot);
  return ctx().slots[static_cast<std::size_t>(slot)] != nullptr;
}

void toolkit_fatal(std::string_view what) {
  // Runs before the message is written, so that the message goes to the restored terminal.
  values::run_restore_hook();
  std::fprintf(stderr, "KELVWIN window unit: fatal error: %s\n",
               values::terminal_safe(what).c_str());
  std::fflush(stderr);
  // Local objects of the callers are not destroyed by std::exit, so cleanup that must happen
  // cannot be left to their destructors.
  std::exit(ENOMEM);
}

// ---- printer -------------------------------------------------------------------------------

bool printer_ready() {
  return printer().ready();
}
namespace {
// The common way out for the print functions; printing that goes around it would not be held back.
void send_to_printer(std::string_view bytes) {
  if (ctx().held_print) {
    ctx().held_print->append(bytes);
  } else {
    printer().write(bytes);
  }
}
}  // namespace

void print(std::string_view text) {
  send_to_printer(text);
}

void print_line(std::string_view text) {
  // Joined with its line end first, so that a line reaches the printer in one write.
  std::string line(text);
  line += "\r\n";
  send_to_printer(line);
}

void print_form_feed() {
  send_to_printer("\f\r\n");
}

HeldPrint::HeldPrint() {
  // The outermost object alone registers its buffer. An inner one stays inactive with an empty
  // buffer, and printing goes on into the outer one.
  if (!ctx().held_print) {
    ctx().held_print = &bytes_;
    active_ = true;
  }
}

HeldPrint::~HeldPrint() {
  // An inner object must not clear the pointer, or the rest of the outer report would go straight
  // to the printer.
  if (active_) ctx().held_print = nullptr;
}

bool HeldPrint::send() {
  if (!active_) return true;
  // Holding ends before the bytes are handed over, so what is printed after send() goes directly
  // to the printer.
  ctx().held_print = nullptr;
  active_ = false;
  const bool taken = printer().write_whole(bytes_);
  // Dropped whether or not the printer took them; a second send() has nothing left to do and
  // returns true.
  bytes_.clear();
  return taken;
}

// ---- forms ---------------------------------------------------------------------------------

void write_label(int column, int row, std::string_view text) {
  // The colour from before is not brought back: high intensity is on after the call, ready for the
  // value beside the label.
  low_intensity();
  write_at(column, row, text);
  high_intensity();
}

void draw_labels(std::span<const Label> labels) {
  low_intensity();
  for (const Label& label : labels) write_at(label.column, label.row, label.text);
  high_intensity();
}

bool run_form(std::span<const FormStep> steps, std::size_t first) {
  // A step without a `skipped` function is always asked. The question is put anew each time a step
  // is reached, so an earlier answer can open or close later steps.
  const auto skipped = [&](std::size_t i) { return steps[i].skipped && steps[i].skipped(); };
  std::size_t at = first;
  while (at < steps.size() && skipped(at)) ++at;
  while (at < steps.size()) {
    switch (steps[at].ask()) {
      case Move::next:
        // With step 2 of 0..3 skipped, next goes from 1 to 3, and back goes from 3 to 1.
        do ++at;
        while (at < steps.size() && skipped(at));
        break;
      case Move::back: {
        // `at` changes only once an earlier step that is not skipped is found; if there is none,
        // the same step is asked again.
        std::size_t to = at;
        while (to > 0) {
          --to;
          if (!skipped(to)) {
            at = to;
            break;
          }
        }
        break;
      }
      case Move::again:
        break;
      case Move::leave:
        return false;
      case Move::finish:
        return true;
    }
  }
  // Also reached when the remaining steps are all skipped or `first` lies past the end, so a form
  // with nothing to ask counts as done.
  return true;
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

// Cuts first and pads after, so the result has exactly `width` characters: in 4, "abcdef" gives
// "abcd" and "ab" gets two blanks.
std::string fitted(std::string_view text, std::size_t width) {
  return padded(text.substr(0, std::min(text.size(), width)), width);
}

void clear_row_from(int column, int row) {
  go_to(column, row);
  clear_to_end_of_line();
}

void blank(int column, int row, int cells) {
  // A negative count is taken as 0, as it would turn into a huge length in the conversion. The
  // cursor ends behind the blanks, and a count past the edge goes on in the next row.
  write_at(column, row, std::string(static_cast<std::size_t>(std::max(cells, 0)), ' '));
}

Move move_for(Key key) {
  if (key == Key::Esc) return Move::leave;
  if (key == Key::Up) return Move::back;
  // Meant for a key that ended a field; whatever is neither Esc nor Up counts as next.
  return Move::next;
}

// ---- the year table ------------------------------------------------------------------------

std::string year_table_values(double prev_points, double points, double calories, int prev_level,
                              int level) {
  // The gaps place the values under kYearTableHeading, so the two must change together. The levels
  // are not padded: a two-digit previous level pushes the current one a column to the right.
  return values::format_real(prev_points, 6, 1) + "   " + values::format_real(points, 6, 1) +
         std::string(11, ' ') + values::format_real(calories, 7, 1) + std::string(14, ' ') +
         std::to_string(prev_level) + std::string(5, ' ') + std::to_string(level);
}

}  // namespace kelv::ui
