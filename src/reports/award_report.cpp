/*
 * Runs the award selection screen and prints the chosen reports. run_award_report opens the master
 * file once, then goes round a form whose steps pick the sport, the user IDs, the start date and
 * the report date before asking for confirmation. The steps are lambdas that share one Selection
 * and one AwardRun by reference, and print_report hands the finished run to print_award_user for
 * each user in the range. Leaving the form ends the loop.
 */
#include "reports/award_report.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "award/award_sports.h"
#include "data/access.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "reports/award_printout.h"
#include "reports/selection_form.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::reports {

namespace {

constexpr ui::Place kPickPlace{1, 5, 60};
constexpr IdRangeFields kIds{
    .from = {15, 18, 3},
    .to = {15, 19, 3},
    .zero_as_blanks = false,
    .bell_on_backwards = true,
};
constexpr ui::Place kStartPlace{13, 21, 8};
// Shown, not typed: the start date step fills it with the end of the award window.
constexpr ui::Place kEndPlace{44, 21, 8};
constexpr ui::Place kReportDatePlace{13, 22, 8};
constexpr ui::ConfirmLayout kConfirm{
    .prompt_column = 1,
    .prompt_row = 24,
    .field_column = 10,
    .message_column = 14,
    .message_row = 24,
    .prompt = "OK (Y) ?",
};

struct Selection {
  IdRange ids;
  std::string start_typed;
  std::string report_typed;
  std::string report_date_text;
};

void draw_labels() {
  ui::clear_screen();
  const ui::Label labels[] = {
      {30, 1, "KELVORAN PELTRANOVIX"},
      {27, 2, "PRESIDENTIAL SPORTS AWARDS"},
      {1, 3, "HIT 'ESC' KEY TO EXIT"},
      {1, kIds.from.row, "USER IDS FROM      ('ENTER' DEFAULTS TO ALL IDS)"},
      {12, kIds.to.row, "TO"},
      {1, kStartPlace.row,
       "START DATE           (MMDDYY)    END DATE           (4 MONTHS FROM START DATE)"},
      {1, kReportDatePlace.row, "REPORT DATE          (MMDDYY)"},
      {kConfirm.prompt_column, kConfirm.prompt_row, kConfirm.prompt},
  };
  ui::draw_labels(labels);
}

void write_id(const ui::Place& place, int id) {
  ui::write_at(place.column, place.row, values::format_int(id, place.width));
}

std::vector<std::string> sport_names() {
  std::vector<std::string> names;
  for (const award::AwardSport& sport : award::award_sports()) names.emplace_back(sport.name);
  return names;
}

// Taken as the highest user ID, since users are numbered from 1 in the master file.
int record_count(const data::RecordFile& master) {
  return static_cast<int>(master.count());
}

void print_report(data::RecordFile& master, const Selection& s, const AwardRun& run) {
  // IDs outside the file have no record to read; the range is cut to the users there are.
  const int last = std::min(s.ids.to, record_count(master));
  // With 120 users, a range of 0 to 200 prints users 1 to 120; a range that starts past the last
  // user prints nothing.
  for (int user = std::max(s.ids.from, 1); user <= last; ++user) {
    print_award_user(master, user, run);
  }
}

}  // namespace

void run_award_report() {
  ui::set_background(ui::standard_background());
  data::RecordFile master = data::open_master_file();
  const data::PasswordRecord login = data::read_current_login();
  const bool full_access = data::has_full_access(login);
  const std::vector<std::string> names = sport_names();

  // Lives outside the loop, so the next round's list opens on the previous choice, while the IDs
  // and dates start afresh.
  int sport = 1;
  for (;;) {
    Selection s;
    AwardRun run;
    draw_labels();
    const ui::FormStep steps[] = {
        {[&] {
          ui::hide_cursor();
          const ui::Key key = ui::pick_list(names, kPickPlace.width, award::kSports,
                                            kPickPlace.column, kPickPlace.row, sport);
          // Comes before the Esc test so that the cursor is back on either way out.
          ui::show_cursor();
          if (key == ui::Key::Esc) return ui::Move::leave;
          // Without full access the range is fixed to the login's own ID here, and the next step,
          // which would ask for it, is skipped.
          if (!full_access) {
            s.ids.from = s.ids.to = login.login_id;
            write_id(kIds.from, s.ids.from);
            write_id(kIds.to, s.ids.to);
          }
          return ui::Move::next;
        }},
        {[&] { return read_id_range(s.ids, kIds, [&master] { return record_count(master); }); },
         [&] { return !full_access; }},
        {[&] {
          std::string start_text;
          const ui::FieldOutcome outcome =
              ui::read_report_date(kStartPlace.column, kStartPlace.row, s.start_typed, start_text);
          if (outcome != ui::FieldOutcome::next) return form_move(outcome);
          const std::optional<values::Date> start = values::parse_mmddyy(s.start_typed);
          if (!start) return ui::Move::again;  // the frame lets only dates through
          run.start = *start;
          ui::write_at(kStartPlace.column, kStartPlace.row, values::to_display(run.start));
          ui::write_at(kEndPlace.column, kEndPlace.row,
                       values::to_display(award::award_window(run.start).end));
          return ui::Move::next;
        }},
        {[&] {
          return form_move(ui::read_report_date(kReportDatePlace.column, kReportDatePlace.row,
                                                s.report_typed, s.report_date_text));
        }},
        {[&] {
          return confirm_and_print(kConfirm, [&] {
            ui::show_progress(kConfirm.message_column, kConfirm.message_row, "printing report...");
            // Copied when printing starts, so the run carries the values last entered even if an
            // earlier step was repeated.
            run.sport = sport;
            run.report_date_text = s.report_date_text;
            // Held until the lambda returns, so the master and history records of all users in the
            // run are read under one lock.
            const data::ReadLock lock;  // no change of another copy half seen
            print_report(master, s, run);
          });
        }},
    };
    // A true result goes round again with an empty form; false clears the screen and leaves the
    // report.
    if (!ui::run_form(steps)) {
      ui::clear_screen();
      return;
    }
  }
}

}  // namespace kelv::reports
