#include "maintenance/user_id_listing.h"

#include <string>
#include <string_view>

#include "data/access.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "ui/refusal_screen.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/number_format.h"

namespace kelv::maintenance {

namespace {

constexpr ui::Place kDateField{13, 4};  // as wide as read_report_date makes it
constexpr ui::Place kMessage{17, 24};
constexpr ui::ConfirmLayout kConfirm{4, 24, 13, kMessage.column, kMessage.row, "OK (Y) ?"};

constexpr ui::Label kLabels[] = {
    {30, 1, "KELVORAN PELTRANOVIX"},
    {33, 2, "PRINT USER IDS"},
    {1, kDateField.row, "REPORT DATE          (MMDDYY)"},
};

// A new page starts when a page already holds more lines than this.
constexpr int kPageLimit = 55;
// One for each of the four calls in print_header; a heading line added there has to be counted
// here too.
constexpr int kHeaderLines = 4;

void print_header(ui::PageState& page) {
  ui::print_header_first_line(page);
  ui::print_title_line(34, "AEROBIC USER IDS");
  ui::print_line("ID    PASSWORD     NAME                      SEX     WGT     AGE");
  ui::print_header_rule();
  page.line_count = kHeaderLines;
}

void print_listing(const std::string& report_date_text) {
  const data::ReadLock lock;  // no change of another copy half seen
  ui::PageState page{report_date_text, 0, 0};
  print_header(page);
  data::RecordFile master = data::open_master_file();
  const long users = master.count();
  for (int user = 1; user <= users; ++user) {
    const data::MasterRecord r = data::read_master(master, user);
    if (page.line_count > kPageLimit) {
      ui::print_form_feed_line();
      print_header(page);
    }
    ui::print_line(user_id_line(r));
    ++page.line_count;
  }
  ui::print_form_feed_line();
  master.close();
}

}  // namespace

// The widths match the heading in print_header: 3 for the ID and 16 blanks put the name at column
// 20, right under NAME. Change both together.
std::string user_id_line(const data::MasterRecord& r) {
  // The PASSWORD column stays empty: personal passwords never reach the paper.
  return values::format_int(r.user_id, 3) + std::string(3 + 9 + 4, ' ') +
         ui::padded(r.name.view(), 20) + std::string(7, ' ') + ui::padded(r.sex.view(), 1) +
         std::string(6, ' ') + values::format_int(r.weight, 3) + std::string(4, ' ') +
         values::format_int(r.age, 3);
}

void run_user_id_listing() {
  ui::set_background(ui::standard_background());
  const data::PasswordRecord login = data::read_current_login();
  if (!data::has_full_access(login)) {
    ui::refusal_screen();
    return;
  }

  ui::clear_screen();
  ui::draw_labels(kLabels);

  std::string typed;
  std::string report_date_text;
  const ui::FormStep steps[] = {
      {[&] {
        // Up in the date field, and Up from the confirmation, start the date afresh.
        typed.clear();
        report_date_text.clear();
        switch (ui::read_report_date(kDateField.column, kDateField.row, typed, report_date_text)) {
          case ui::FieldOutcome::next:
            return ui::Move::next;
          case ui::FieldOutcome::back:
            return ui::Move::again;
          case ui::FieldOutcome::leave:
            break;
        }
        return ui::Move::leave;
      }},
      {[&] {
        // Held until the listing is read: the printer never holds up writers.
        switch (ui::confirm_print(kConfirm, [&] {
          ui::show_progress(kMessage.column, kMessage.row, "printing report...");
          print_listing(report_date_text);
        })) {
          case ui::PrintAnswer::print:
            return ui::Move::finish;
          case ui::PrintAnswer::back:
            return ui::Move::back;
          case ui::PrintAnswer::leave:
          case ui::PrintAnswer::restart:
            break;
        }
        return ui::Move::leave;
      }},
  };
  ui::run_form(steps);
}

}  // namespace kelv::maintenance
