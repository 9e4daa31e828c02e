// What every printed report shares: how selection fields are left, the report date, the
// confirmation with the printer test, the page header's first and last lines, form feeds and
// the no-data box. It lives with the toolkit because reports of several folders use it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/key.h"

namespace kelv::ui {

// How a selection field was left.
enum class FieldOutcome { next, back, leave };
// Enter and Down are next, Up is back, Esc is leave.
FieldOutcome outcome_of(Key key);

// A month's name as printed in headings ("JANUARY  "), 9 characters; month 1..12.
std::string printed_month_name(int month);
// "JAN  FEB ... DEC", and the same followed by "  YEAR" (option 13).
extern const std::string_view kMonthBarOptions;
extern const std::string_view kMonthYearBarOptions;

// The choices the report screens remember between runs of the program's session: the month
// bars of the three report screens share one, the file bars of rankings and fitness levels
// another. Start at 1.
int& remembered_month_choice();
int& remembered_file_choice();

// A choice bar that starts on `remembered` (1 when beyond the last option), writes the chosen
// option again in plain text at its own column after a choice, and stores the choice back.
FieldOutcome read_choice_bar(int column, int row, std::string_view options, int& remembered);

// The report date field at column,row. `field_text` is the six digits typed (kept between
// calls so Up and a restart show it again); on next it holds a valid MMDDYY date and
// `report_date_text` is "MM/DD/YY".
FieldOutcome read_report_date(int column, int row, std::string& field_text,
                              std::string& report_date_text);

enum class PrintAnswer { print, restart, back, leave };

struct ConfirmLayout {
  int prompt_column = 4;
  int prompt_row = 24;
  int field_column = 13;  // the yes/no field, on the prompt row
  int message_column = 1;
  int message_row = 24;
  std::string_view prompt = "OK (Y) ?";
};

// "OK (Y) ?" with the printer test: on Y with a printer that is not ready, "printer error..."
// blinks at the message position and the question is asked again.
PrintAnswer confirm_print(const ConfirmLayout& layout = {});
// The same, and on Y with a ready printer it runs `print`, holding what it prints until it
// returns (so that it reads the folder under its lock and lets the lock go before a printer
// that may stall sees a byte), and the printer then takes the print whole. A printer that has
// no room for it (a full disk) keeps nothing of it: the bell, "printer error..." with the
// printer's reason, and the question again. PrintAnswer::print once printed.
PrintAnswer confirm_print(const ConfirmLayout& layout, const std::function<void()>& print);

// The page state of one print run.
struct PageState {
  std::string report_date_text;
  int page_number = 0;
  int line_count = 0;
};

// Line 1 of every page header; adds 1 to page_number first.
void print_header_first_line(PageState& page);
// The same line's text, for a report that gathers its lines before handing them to the printer.
std::string header_first_line(PageState& page);
// 80 "-", the last line of every page header.
void print_header_rule();
std::string header_rule();
// The title line: `spaces` blanks and the title.
void print_title_line(int spaces, std::string_view title);
std::string title_line(int spaces, std::string_view title);

// The form feed line (bytes 12, 13, 10); the report then prints its own header.
void print_form_feed_line();

// One empty line and the three lines of the "No Available Data" box.
void write_no_data_box();

}  // namespace kelv::ui
