/*
 * Prints the users of the chosen file grouped by their fitness level in one month, from level 1 to
 * 6, after a screen that asks for file, month, report date and confirmation. The form's steps
 * share the open file and the date text through local variables of the run, while the month is
 * kept in the ui layer, where the rankings report reads it too. The confirmation has to stay the
 * last step, because it uses the file opened by the first. Printing holds a read lock and tracks
 * its position on the paper in a page state.
 */
#include "reports/fitness_levels_report.h"

#include <array>
#include <optional>
#include <string_view>

#include "data/access.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "reports/selection_form.h"
#include "ui/refusal_screen.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/number_format.h"

namespace kelv::reports {

namespace {

// Indexed by level - 1, so level 3 finds FAIR; changing the order would put users under the wrong
// word.
constexpr std::array<std::string_view, 6> kLevelWords = {"VERY POOR", "POOR",      "FAIR",
                                                         "GOOD",      "EXCELLENT", "SUPERIOR"};
// The level word is appended at column 57. The widths must match user_line: 20 + 1 + 9 + 4 + 8
// characters end the points at column 42, under the last letter of POINTS.
constexpr std::string_view kColumnHeading =
    "NAME                 PASSWORD       POINTS   CALORIES   ";
constexpr int kHeaderLines = 5;
// Compared with the count before a user is printed: starting from 5 header lines, 51 users fit,
// and the 52nd finds 56 and opens a new page.
constexpr int kPageLimit = 55;
constexpr ui::Place kFilePlace{1, 6, static_cast<int>(kFileBar.size())};
constexpr ui::Place kMonthPlace{1, 8, 0};  // as wide as ui::kMonthBarOptions
constexpr ui::Place kDatePlace{13, 10, 8};
constexpr ui::ConfirmLayout kConfirm{4, 24, 13, 17, 24, "OK (Y) ? _"};

void draw_selection_screen() {
  ui::set_background(ui::standard_background());
  ui::clear_screen();
  const ui::Label labels[] = {
      {30, 1, "KELVORAN PELTRANOVIX"},
      {26, 2, "PRINT AEROBIC FITNESS LEVELS"},
      {1, 4, "HIT 'ESC' KEY TO EXIT"},
      {kFilePlace.column, kFilePlace.row, kFileBar},
      {kMonthPlace.column, kMonthPlace.row, ui::kMonthBarOptions},
      {1, kDatePlace.row, "REPORT DATE          (MMDDYY)"},
  };
  ui::draw_labels(labels);
}

// `level_word` is empty on the page of a month without rated users.
void print_page_header(ui::PageState& page, int month, std::string_view level_word) {
  ui::print_header_first_line(page);
  ui::print_title_line(31, "AEROBIC FITNESS LEVELS");
  ui::print_line(std::string(35, ' ') + "[" + ui::printed_month_name(month) + "]");
  ui::print_line(std::string(kColumnHeading) + std::string(level_word));
  ui::print_header_rule();
  page.line_count = kHeaderLines;
}

std::string user_line(const data::MasterFields& record, int month) {
  // The PASSWORD column stays empty: personal passwords never reach paper.
  return padded_user_name(record) + " " + std::string(9, ' ') + "    " +
         values::format_real(record.points(month).value(), 8, 1) + "   " +
         values::format_real(record.calories(month).value(), 8, 1);
}

}  // namespace

void print_fitness_levels(data::MasterRecordReader& file, int month,
                          const std::string& report_date_text) {
  ui::PageState page{report_date_text, 0, 0};
  bool header_pending = true;
  int last_listed_level = 0;
  const long records = file.count();
  for (int level = 1; level <= 6; ++level) {
    const std::string_view word = kLevelWords[static_cast<std::size_t>(level - 1)];
    // A full pass per level gives the grouping without a sort or a table in memory. Within a level
    // the users keep their file order, and a user whose level is outside 1..6 matches no pass and
    // is not listed.
    for (long u = 1; u <= records; ++u) {
      const data::MasterFields record = file.read(u);
      if (record.fitness_level(month) != level) continue;
      if (!header_pending && (page.line_count > kPageLimit || level > last_listed_level)) {
        if (level > last_listed_level) page.page_number = 0;  // each level numbers its own pages
        ui::print_form_feed_line();
        print_page_header(page, month, word);
      }
      // Must stay below the page change. Run first, it would clear the flag, and the first user,
      // whose level exceeds the initial 0, would at once cause a form feed and a second header.
      if (header_pending) {
        print_page_header(page, month, word);
        header_pending = false;
      }
      ui::print_line(user_line(record, month));
      last_listed_level = level;
      ++page.line_count;
    }
  }
  if (header_pending) {
    print_page_header(page, month, "");
    ui::write_no_data_box();
  }
  ui::print_form_feed_line();
}

void run_fitness_levels_report() {
  if (!data::has_full_access(data::read_current_login())) {
    ui::refusal_screen();
    return;
  }
  std::optional<data::MasterRecordReader> file;
  std::string date_field;
  std::string report_date_text;
  const ui::FormStep steps[] = {
      {[&] {
        const ui::FieldOutcome outcome = read_file_bar(kFilePlace, file);
        if (outcome == ui::FieldOutcome::next) {
          // Runs on each confirmed file choice, even an unchanged one, so the date is asked anew
          // for the file just opened.
          date_field.clear();
          report_date_text.clear();
          ui::blank(kDatePlace.column, kDatePlace.row, kDatePlace.width);
        }
        return form_move(outcome);
      }},
      {[&] {
        return form_move(ui::read_choice_bar(kMonthPlace.column, kMonthPlace.row,
                                             ui::kMonthBarOptions, ui::remembered_month_choice()));
      }},
      {[&] {
        return form_move(
            ui::read_report_date(kDatePlace.column, kDatePlace.row, date_field, report_date_text));
      }},
      {[&] {
        ui::clear_row_from(1, kConfirm.prompt_row);
        return confirm_and_print(kConfirm, [&] {
          // The prompt and its answer stay; the rest of the row is the progress's.
          ui::clear_row_from(kConfirm.field_column + 1, kConfirm.prompt_row);
          ui::show_progress(kConfirm.message_column, kConfirm.message_row, "printing report...");
          const data::ReadLock lock;  // no change of another copy half seen
          print_fitness_levels(*file, ui::remembered_month_choice(), report_date_text);
        });
      }},
  };
  for (;;) {
    draw_selection_screen();
    if (!ui::run_form(steps)) {
      ui::clear_screen();
      // Empty when the user leaves before a file was chosen.
      if (file) file->close();
      return;
    }
  }
}

}  // namespace kelv::reports
