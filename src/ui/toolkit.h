// The text-screen toolkit that every screen is written against. Screen functions take no
// arguments, so the toolkit works on one current context: the installed console and printer,
// the screen model, the current colours, the screen slots and the field options.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console.h"
#include "ui/key.h"
#include "ui/printer.h"
#include "ui/screen.h"
#include "values/number_format.h"

namespace kelv::ui {

// ---- context -------------------------------------------------------------------------------

// Makes console and printer current and starts afresh: blank screen, low intensity on black,
// cursor at 1,1 and visible, no saved screens, fields editing after their text. Both must
// outlive their use.
void install(Console& console, Printer& printer);

// Work that may run once the screen is drawn, before the toolkit waits for the next key (kelv
// finishes writing a change there, so that the person does not wait for it). Not reset by
// install().
void set_key_wait_hook(void (*hook)());

Console& console();
Printer& printer();
Screen& screen();  // the model as the toolkit has drawn it

// ---- display -------------------------------------------------------------------------------

bool is_colour_display();
// Blue on a colour display, black on a monochrome one.
std::uint8_t standard_background();

void clear_screen();          // blanks in the current colours, cursor to 1,1
void clear_to_end_of_line();  // from the cursor to column 80, cursor stays
void go_to(int column, int row);
int cursor_column();
int cursor_row();
void hide_cursor();
void show_cursor();

void low_intensity();   // text colour light grey (7)
void high_intensity();  // text colour white (15)
void set_background(std::uint8_t bg);
void set_text_colour(std::uint8_t fg, bool blink = false);
std::uint8_t text_colour();
std::uint8_t background();

// Writes at the cursor in the current colours and moves the cursor on; every byte is shown as
// its glyph (control codes too). Text past column 80 goes on in the next row; past the last
// cell it is dropped.
void write(std::string_view text);
void write_at(int column, int row, std::string_view text);
// Writes in the given colours and leaves the cursor and the current colours alone.
void write_direct(int column, int row, std::string_view text, std::uint8_t fg, std::uint8_t bg,
                  bool blink = false);
// Columns left..right and rows top..bottom, inclusive.
void fill(int left, int top, int right, int bottom, std::uint8_t ch, std::uint8_t fg,
          std::uint8_t bg);

// Sounds the bell: what writing character 7 did. Nothing changes on the screen.
void bell();
// Shows the screen and waits for one key.
Key wait_key();

// ---- progress ------------------------------------------------------------------------------
// The console shows the screen only when a key is awaited; work that runs without one (a print,
// a sort) shows its progress through these.

// How often a moving counter is shown at most: often enough to be seen moving, seldom enough to
// cost the work nothing.
constexpr std::chrono::milliseconds kProgressInterval{50};

// Writes a progress message at column,row and shows the screen at once.
void show_progress(int column, int row, std::string_view text);
// True when the screen was last shown kProgressInterval ago or longer: time to write the
// counter and show it with show_screen_now.
bool progress_due();
void show_screen_now();

// Where progress_due reads the time; install() sets the steady clock. For tests.
using ProgressClock = std::chrono::steady_clock::time_point (*)();
void set_progress_clock(ProgressClock clock);

// ---- fields --------------------------------------------------------------------------------
// Every field returns the key that ended it: Key::Enter, Key::Down, Key::Up or Key::Esc.
// Enter, Down and Up take the typed value; Esc leaves the variable as it was.

using values::kNoUpperLimit;

// Editing starts at the first character (the first typed character replaces the shown text)
// instead of after the text. Stays as set for all later fields.
void set_start_at_first_character(bool on);
bool start_at_first_character();

// The current value is shown as the default, 0 as an empty field; Enter on an empty field keeps
// the value. A text that is not a number, or a value outside lowest..highest, is refused with
// the toolkit's message and the field is asked again.
Key integer_field(int column, int row, int width, int& value, int lowest, int highest);
// As integer_field; the value is the one a decimal takes once stored (values::stored).
Key real_field(int column, int row, int width, double& value, double lowest, double highest);
// At most `width` characters.
Key text_field(int column, int row, int width, std::string& value);
// Every character shown as the mask character 15.
Key masked_field(int column, int row, int width, std::string& value);
// Shows Y or N; typing y/Y or n/N changes the answer, which the ending key takes.
Key yes_no_field(int column, int row, bool& value);
// The user ID field of the screens that pick a user: 3 wide, 0 to `users` (at most 999, all
// that three digits hold), asked again on Up. True once an ID is given, shown right-aligned in
// 3; false on Esc or 0.
bool user_id_field(int column, int row, int& id, long users);

// The refusal texts of the number fields.
std::string invalid_number_message();
std::string range_message(std::string_view lowest, std::string_view highest);

// ---- forms ---------------------------------------------------------------------------------
// A screen states its fixed texts as a table and each field's place once, and leaves the order
// of its fields to run_form.

// Where a field or value stands: its first cell and how many cells it takes.
struct Place {
  int column = 0;
  int row = 0;
  int width = 0;
};

// A fixed text of a screen at its place.
struct Label {
  int column = 0;
  int row = 0;
  std::string_view text;
};

// Labels in low intensity; values and fields go on in high intensity.
void write_label(int column, int row, std::string_view text);
void draw_labels(std::span<const Label> labels);

// How a step of a form ended.
enum class Move {
  next,    // Enter or Down with a value taken: on to the following step
  back,    // Up: to the step before (the first step is asked again)
  again,   // the same step once more (a refused value, a list shown)
  leave,   // Esc: the form is left
  finish,  // the form is done, whatever steps follow
};

struct FormStep {
  std::function<Move()> ask;
  // Asked when the form reaches the step; a skipped step is passed over in both directions.
  std::function<bool()> skipped = nullptr;
};

// Runs the steps from `first`. True when a step finished the form or the last one moved on;
// false when one was left.
bool run_form(std::span<const FormStep> steps, std::size_t first = 0);

// The text and then blanks up to `width`, so that a shorter value wipes out a longer one; a
// longer text is kept whole.
std::string padded(std::string_view text, std::size_t width);
// The same cut to `width`: what fits a field or a column.
std::string fitted(std::string_view text, std::size_t width);
// Blanks from column,row to the end of the row; the cursor ends at column,row.
void clear_row_from(int column, int row);
// Blanks `cells` cells from column,row in the current colours, as write_at writes.
void blank(int column, int row, int cells);

// Fields start editing at their first character while one lives (or keep the setting, with
// false); the setting before comes back when it goes, however the screen returns.
class FirstCharacterEditing {
 public:
  explicit FirstCharacterEditing(bool on = true) : before_(start_at_first_character()) {
    set_start_at_first_character(on);
  }
  ~FirstCharacterEditing() { set_start_at_first_character(before_); }
  FirstCharacterEditing(const FirstCharacterEditing&) = delete;
  FirstCharacterEditing& operator=(const FirstCharacterEditing&) = delete;

 private:
  bool before_;
};

// How a form step that asks one field ends with the field's key: Esc leave, Up back, Enter and
// Down next.
Move move_for(Key key);

// ---- the year table ------------------------------------------------------------------------
// A user's year as user maintenance shows it and the summary report prints it: two heading
// lines over the month column, then a line of values per month.

inline constexpr std::array<std::string_view, 2> kYearTableHeading = {
    "       PREV YR   CURR YR          CURR YR        PREV YR   CURR YR",
    "          AEROBIC PTS            CALORIES         FITNESS LEVELS",
};
// Where a month's values start after its name.
inline constexpr int kYearTableValuesColumn = 9;
// A month's values: the previous and current year's points, the current year's calories, the
// previous and current year's fitness levels.
std::string year_table_values(double prev_points, double points, double calories, int prev_level,
                              int level);

// ---- menus, choice bar, pick list ----------------------------------------------------------

struct Menu {
  std::string title;
  std::string subtitle;
  std::vector<std::string> items;  // shown numbered from 1
  int column = 0;                  // top-left corner of the box; 0 and 0 centre it
  int row = 0;
};

// Draws the menu with the highlight on `selected` (1 when out of range) and waits. Up, Down,
// Left, Right and space step through the items (wrapping), Home and End jump; Enter or an
// item's digit chooses. Returns Key::Enter with `selected` set, or Key::Esc with `selected` on
// the highlighted item.
Key show_menu(const Menu& menu, int& selected);

// The option words of `options` (separated by spaces, underscores shown as blanks) written at
// column,row as laid out in the text, the chosen word highlighted. `choice` is the remembered
// option (1 when out of range); Left, Right, space, Home and End move. Returns Key::Enter (also
// for Down) with `choice` in 1..n, or Key::Up or Key::Esc.
Key choice_bar(int column, int row, std::string_view options, int& choice);
// The option words of a choice bar text and their columns relative to its start.
struct ChoiceOption {
  std::string text;  // underscores already shown as blanks
  int offset = 0;
};
std::vector<ChoiceOption> choice_options(std::string_view options);

// A framed, scrolling list of the first `count` items, each shown in `item_width` columns, the
// box's top-left corner at column,row. Up, Down, PageUp, PageDown, Home and End move; Enter
// chooses. Returns Key::Enter with `chosen` in 1..count, or Key::Esc. `chosen` in 1..count is
// where the highlight starts.
Key pick_list(const std::vector<std::string>& items, int item_width, int count, int column, int row,
              int& chosen);
constexpr int kPickListRows = 10;  // items visible at once

// ---- screen slots --------------------------------------------------------------------------

constexpr int kScreenSlots = 10;  // slots 0..9

// Saving into a used slot replaces it. A screen that cannot be saved is the toolkit's own fatal
// error stop. Restoring an empty slot changes nothing.
void save_screen(int slot);
void restore_screen(int slot);
void free_screen(int slot);
bool screen_saved(int slot);

// The toolkit's fatal error stop: restores the terminal, names the window unit on standard
// error and exits with ENOMEM.
[[noreturn]] void toolkit_fatal(std::string_view what);

// ---- printer -------------------------------------------------------------------------------

bool printer_ready();
void print(std::string_view text);            // no line end
void print_line(std::string_view text = "");  // text, CR, LF
void print_form_feed();                       // the bytes 12, 13, 10

// While one is alive, what the report prints waits in memory, so that the report reads the
// folder under its lock and lets the lock go before a printer that may stall sees a byte:
//   ui::HeldPrint held;
//   { const data::ReadLock lock; print_the_report(); }
//   held.send();
// Dropped without send() (the report was left), nothing is printed. One inside another adds
// to the outer one. The printer takes the print whole or not at all: send() is false when it
// had no room for it (Printer::write_whole); an inner one's send() is always true.
class HeldPrint {
 public:
  HeldPrint();
  ~HeldPrint();
  HeldPrint(const HeldPrint&) = delete;
  HeldPrint& operator=(const HeldPrint&) = delete;
  bool send();

 private:
  std::string bytes_;
  bool active_ = false;
};

}  // namespace kelv::ui
