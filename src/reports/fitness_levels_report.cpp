#include "reports/fitness_levels_report.h"

#include <array>
#include <optional>
#include <string_view>

#include "data/access.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "reports/rankings_report.h"
#include "ui/refusal_screen.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/number_format.h"

namespace kelv::reports {

namespace {

constexpr std::array<std::string_view, 6> kLevelWords = {"VERY POOR", "POOR",      "FAIR",
                                                         "GOOD",      "EXCELLENT", "SUPERIOR"};
constexpr std::string_view kFileBar = "CURRENT_FILE        READ_IN_FILE";
constexpr std::string_view kColumnHeading =
    "NAME                 PASSWORD       POINTS   CALORIES   ";
constexpr int kHeaderLines = 5;
constexpr int kPageLimit = 55;
constexpr int kDateColumn = 13;
constexpr int kDateRow = 10;

void draw_selection_screen() {
  ui::set_background(ui::standard_background());
  ui::clear_screen();
  ui::low_intensity();
  ui::write_at(30, 1, "KELVORAN PELTRANOVIX");
  ui::write_at(26, 2, "PRINT AEROBIC FITNESS LEVELS");
  ui::write_at(1, 4, "HIT 'ESC' KEY TO EXIT");
  ui::write_at(1, 6, kFileBar);
  ui::write_at(1, 8, ui::kMonthBarOptions);
  ui::write_at(1, 10, "REPORT DATE          (MMDDYY)");
  ui::high_intensity();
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
  return padded_name(record) + " " + std::string(9, ' ') + "    " +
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
    for (long u = 1; u <= records; ++u) {
      const data::MasterFields record = file.read(u);
      if (record.fitness_level(month) != level) continue;
      if (!header_pending && (page.line_count > kPageLimit || level > last_listed_level)) {
        if (level > last_listed_level) page.page_number = 0;  // each level numbers its own pages
        ui::print_form_feed_line();
        print_page_header(page, month, word);
      }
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
  for (;;) {
    draw_selection_screen();
    int step = 1;
    bool restart = false;
    while (!restart) {
      ui::FieldOutcome outcome = ui::FieldOutcome::next;
      switch (step) {
        case 1:
          outcome = ui::read_choice_bar(1, 6, kFileBar, ui::remembered_file_choice());
          if (outcome == ui::FieldOutcome::next) {
            if (file) file->close();
            file = open_chosen_file(ui::remembered_file_choice(), 6);
            date_field.clear();
            report_date_text.clear();
            ui::write_at(kDateColumn, kDateRow, std::string(8, ' '));
          }
          if (outcome == ui::FieldOutcome::back) continue;  // the first field asks again
          break;
        case 2:
          outcome = ui::read_choice_bar(1, 8, ui::kMonthBarOptions, ui::remembered_month_choice());
          break;
        case 3:
          outcome = ui::read_report_date(kDateColumn, kDateRow, date_field, report_date_text);
          break;
        case 4:
          ui::go_to(1, 24);
          ui::clear_to_end_of_line();
          switch (ui::confirm_print({4, 24, 13, 17, 24, "OK (Y) ? _"})) {
            case ui::PrintAnswer::leave:
              outcome = ui::FieldOutcome::leave;
              break;
            case ui::PrintAnswer::back:
              outcome = ui::FieldOutcome::back;
              break;
            case ui::PrintAnswer::restart:
              restart = true;
              continue;
            case ui::PrintAnswer::print: {
              ui::go_to(14, 24);
              ui::clear_to_end_of_line();
              ui::show_progress(17, 24, "printing report...");
              ui::HeldPrint held;  // the printer never holds up writers
              {
                const data::ReadLock lock;  // no change of another copy half seen
                print_fitness_levels(*file, ui::remembered_month_choice(), report_date_text);
              }
              held.send();
              restart = true;
              continue;
            }
          }
          break;
      }
      if (outcome == ui::FieldOutcome::leave) {
        ui::clear_screen();
        if (file) file->close();
        return;
      }
      step += outcome == ui::FieldOutcome::back ? -1 : 1;
    }
  }
}

}  // namespace kelv::reports
