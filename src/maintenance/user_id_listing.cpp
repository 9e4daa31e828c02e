#include "maintenance/user_id_listing.h"

#include <optional>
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

constexpr int kDateColumn = 13;
constexpr int kDateRow = 4;
constexpr int kMessageColumn = 17;
constexpr int kPromptRow = 24;
// A new page starts when a page already holds more lines than this.
constexpr int kPageLimit = 55;
constexpr int kHeaderLines = 4;

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

void print_header(ui::PageState& page) {
  ui::print_header_first_line(page);
  ui::print_title_line(34, "AEROBIC USER IDS");
  ui::print_line("ID    PASSWORD     NAME                      SEX     WGT     AGE");
  ui::print_header_rule();
  page.line_count = kHeaderLines;
}

void print_listing(const std::string& report_date_text) {
  ui::HeldPrint held;  // the printer never holds up writers
  std::optional<data::ReadLock> lock;
  lock.emplace();  // no change of another copy half seen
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
  lock.reset();
  held.send();
}

}  // namespace

std::string user_id_line(const data::MasterRecord& r) {
  // The PASSWORD column stays empty: personal passwords never reach the paper.
  return values::format_int(r.user_id, 3) + std::string(3 + 9 + 4, ' ') +
         padded(r.name.view(), 20) + std::string(7, ' ') + padded(r.sex.view(), 1) +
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
  ui::low_intensity();
  ui::write_at(30, 1, "KELVORAN PELTRANOVIX");
  ui::write_at(33, 2, "PRINT USER IDS");
  ui::write_at(1, kDateRow, "REPORT DATE          (MMDDYY)");
  ui::high_intensity();

  const ui::ConfirmLayout confirm{4, kPromptRow, 13, kMessageColumn, kPromptRow, "OK (Y) ?"};
  for (;;) {
    // Up in the date field, and Up from the confirmation, start the date afresh.
    std::string typed;
    std::string report_date_text;
    const ui::FieldOutcome outcome =
        ui::read_report_date(kDateColumn, kDateRow, typed, report_date_text);
    if (outcome == ui::FieldOutcome::leave) return;
    if (outcome == ui::FieldOutcome::back) continue;
    switch (ui::confirm_print(confirm)) {
      case ui::PrintAnswer::leave:
      case ui::PrintAnswer::restart:
        return;
      case ui::PrintAnswer::back:
        continue;
      case ui::PrintAnswer::print:
        ui::show_progress(kMessageColumn, kPromptRow, "printing report...");
        print_listing(report_date_text);
        return;
    }
  }
}

}  // namespace kelv::maintenance
