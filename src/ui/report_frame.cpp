/*
 * Runs the steps that report screens share: it reads the selection fields, asks for the go-ahead,
 * and builds the page header and the no-data box. The field readers turn the key that ended a
 * field into next, back or leave. The remembered choices are static values handed out by
 * reference, so they last until the program ends. Each header line has one function that returns
 * its text and one that prints that same text, so gathered and directly printed reports look
 * alike.
 */
#include "ui/report_frame.h"

#include <algorithm>
#include <string>

#include "ui/toolkit.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::ui {

namespace {

constexpr std::uint8_t kBrightWhite = 15;
constexpr int kDisplayedDateWidth = 8;  // "MM/DD/YY"

// 013199 becomes 01/31/99. Text that is not six characters long gives an empty string, which
// read_report_date relies on once it has cleared an invalid entry.
std::string display_date(const std::string& digits) {
  if (digits.size() != 6) return "";
  return digits.substr(0, 2) + "/" + digits.substr(2, 2) + "/" + digits.substr(4, 2);
}

}  // namespace

FieldOutcome outcome_of(Key key) {
  if (key == Key::Esc) return FieldOutcome::leave;
  if (key == Key::Up) return FieldOutcome::back;
  return FieldOutcome::next;
}

// SEPTEMBER fills the 9 characters exactly, so resize only pads: MAY gets six blanks.
std::string printed_month_name(int month) {
  std::string name(values::month_name(month).upper);
  name.resize(9, ' ');
  return name;
}

const std::string_view kMonthBarOptions =
    "JAN  FEB  MAR  APR  MAY  JUN  JUL  AUG  SEP  OCT  NOV  DEC";
const std::string_view kMonthYearBarOptions =
    "JAN  FEB  MAR  APR  MAY  JUN  JUL  AUG  SEP  OCT  NOV  DEC  YEAR";

int& remembered_month_choice() {
  static int choice = 1;
  return choice;
}

int& remembered_file_choice() {
  static int choice = 1;
  return choice;
}

// The bar works on a copy, and `remembered` changes only on the way forward: Up redraws the word
// but keeps the old choice, and Esc does neither.
FieldOutcome read_choice_bar(int column, int row, std::string_view options, int& remembered) {
  const std::vector<ChoiceOption> words = choice_options(options);
  int choice = remembered;
  const Key key = choice_bar(column, row, options, choice);
  if (key == Key::Esc) return FieldOutcome::leave;
  // Bars of different lengths can share a choice: a 13 kept from the bar with YEAR, if it comes
  // back from a bar of 12 months, becomes 1.
  if (choice < 1 || choice > static_cast<int>(words.size())) choice = 1;
  // The bar has lost its highlight either way: the value stands in plain text.
  const ChoiceOption& word = words[static_cast<std::size_t>(choice - 1)];
  write_at(column + word.offset, row, word.text);
  if (key == Key::Up) return FieldOutcome::back;
  remembered = choice;
  return FieldOutcome::next;
}

FieldOutcome read_report_date(int column, int row, std::string& field_text,
                              std::string& report_date_text) {
  write_at(column, row, std::string(kDisplayedDateWidth, ' '));
  for (;;) {
    const Key key = text_field(column, row, 6, field_text);
    if (key == Key::Esc) return FieldOutcome::leave;
    const bool valid = values::is_valid_mmddyy(field_text);
    // An invalid entry is dropped. Up still leaves, with both texts empty; other keys go round the
    // loop and ask again.
    if (!valid) field_text.clear();
    if (key == Key::Up || valid) {
      report_date_text = display_date(field_text);
      write_at(column, row, std::string(kDisplayedDateWidth, ' '));
      write_at(column, row, report_date_text.empty() ? std::string(" ") : report_date_text);
      return key == Key::Up ? FieldOutcome::back : FieldOutcome::next;
    }
  }
}

namespace {

// "printer error..." blinking at the message position, and the printer's reason, when it gave
// one, on the last row.
void show_printer_error(const ConfirmLayout& layout) {
  write_direct(layout.message_column, layout.message_row, "printer error...", kBrightWhite,
               background(), true);
  if (std::string why = printer().why_not_ready(); !why.empty()) {
    // Padding to 79 columns wipes what is left of a longer earlier reason; a text beyond that is
    // cut.
    why.resize(kColumns - 1, ' ');
    write_direct(1, kRows, why, kBrightWhite, background());
  }
  set_text_colour(kBrightWhite);
  high_intensity();
}

}  // namespace

PrintAnswer confirm_print(const ConfirmLayout& layout) {
  // With an empty function, Y on a ready printer just returns PrintAnswer::print and the caller
  // does the printing.
  return confirm_print(layout, nullptr);
}

PrintAnswer confirm_print(const ConfirmLayout& layout, const std::function<void()>& print) {
  go_to(layout.prompt_column, layout.prompt_row);
  clear_to_end_of_line();
  write_at(layout.prompt_column, layout.prompt_row, layout.prompt);
  for (;;) {
    bool yes = true;
    const Key key = yes_no_field(layout.field_column, layout.prompt_row, yes);
    if (key == Key::Esc) return PrintAnswer::leave;
    if (key == Key::Up) {
      write_at(layout.field_column, layout.prompt_row, "Y");
      return PrintAnswer::back;
    }
    if (!yes) return PrintAnswer::restart;
    if (printer_ready()) {
      if (!print) return PrintAnswer::print;
      HeldPrint held;
      // This runs again after each refused print that is answered with Y, so `print` must set up
      // its own PageState: one kept from a refused run of 3 pages would start at page 4.
      print();
      if (held.send()) return PrintAnswer::print;
      // The printing message goes whole (a report may show it left of the message column)
      // before the error stands in its place.
      clear_row_from(layout.message_row == layout.prompt_row ? layout.field_column + 1
                                                             : layout.message_column,
                     layout.message_row);
      bell();
    }
    show_printer_error(layout);
  }
}

std::string header_first_line(PageState& page) {
  ++page.page_number;
  // The size is capped at 8 because the subtraction is unsigned: a longer text would wrap to a
  // huge count of blanks. The line is 8 + 24 + 20 + 20 + 5 columns, then a page number of 3, 80 in
  // all.
  std::string line(kDisplayedDateWidth -
                       std::min<std::size_t>(page.report_date_text.size(), kDisplayedDateWidth),
                   ' ');
  line += page.report_date_text;
  line += std::string(24, ' ');
  line += "KELVORAN PELTRANOVIX";
  line += std::string(20, ' ');
  line += "PAGE ";
  line += values::format_int(page.page_number, 3);
  return line;
}

void print_header_first_line(PageState& page) {
  print_line(header_first_line(page));
}

std::string header_rule() {
  return std::string(80, '-');
}

void print_header_rule() {
  print_line(header_rule());
}

std::string title_line(int spaces, std::string_view title) {
  return std::string(static_cast<std::size_t>(spaces), ' ') + std::string(title);
}

void print_title_line(int spaces, std::string_view title) {
  print_line(title_line(spaces, title));
}

void print_form_feed_line() {
  print_form_feed();
}

void write_no_data_box() {
  const std::string stars = std::string(20, ' ') + std::string(39, '*');
  print_line();
  print_line(stars);
  // 1 + 10 + 17 + 10 + 1 characters match the 39 stars above and below.
  print_line(std::string(20, ' ') + "*" + std::string(10, ' ') + "No Available Data" +
             std::string(10, ' ') + "*");
  print_line(stars);
}

}  // namespace kelv::ui
