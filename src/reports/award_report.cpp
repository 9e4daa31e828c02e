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
#include "ui/report_frame.h"
#include "ui/toolkit.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::reports {

namespace {

constexpr int kPickColumn = 1;
constexpr int kPickRow = 5;
constexpr int kPickWidth = 60;
constexpr int kIdColumn = 15;
constexpr int kFromRow = 18;
constexpr int kToRow = 19;
constexpr int kDateColumn = 13;
constexpr int kStartRow = 21;
constexpr int kEndColumn = 44;
constexpr int kReportRow = 22;
constexpr int kPromptRow = 24;
constexpr int kMessageColumn = 14;

enum class Step { sport, id_from, id_to, start_date, report_date, confirm };

struct Selection {
  int id_from = 0;
  int id_to = 0;
  std::string start_typed;
  std::string report_typed;
  std::string report_date_text;
};

void draw_labels() {
  ui::clear_screen();
  ui::low_intensity();
  ui::write_at(30, 1, "KELVORAN PELTRANOVIX");
  ui::write_at(27, 2, "PRESIDENTIAL SPORTS AWARDS");
  ui::write_at(1, 3, "HIT 'ESC' KEY TO EXIT");
  ui::write_at(1, kFromRow, "USER IDS FROM      ('ENTER' DEFAULTS TO ALL IDS)");
  ui::write_at(12, kToRow, "TO");
  ui::write_at(1, kStartRow,
               "START DATE           (MMDDYY)    END DATE           (4 MONTHS FROM START DATE)");
  ui::write_at(1, kReportRow, "REPORT DATE          (MMDDYY)");
  ui::write_at(1, kPromptRow, "OK (Y) ?");
  ui::high_intensity();
}

void write_id(int row, int id) {
  ui::write_at(kIdColumn, row, values::format_int(id, 3));
}

std::vector<std::string> sport_names() {
  std::vector<std::string> names;
  for (const award::AwardSport& sport : award::award_sports()) names.emplace_back(sport.name);
  return names;
}

int record_count(const data::RecordFile& master) {
  return static_cast<int>(master.count());
}

void print_report(data::RecordFile& master, const Selection& s, const AwardRun& run) {
  // IDs outside the file have no record to read; the range is cut to the users there are.
  const int last = std::min(s.id_to, record_count(master));
  for (int user = std::max(s.id_from, 1); user <= last; ++user) {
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
  const ui::ConfirmLayout confirm{1, kPromptRow, 10, kMessageColumn, kPromptRow, "OK (Y) ?"};

  int sport = 1;
  for (;;) {
    Selection s;
    AwardRun run;
    draw_labels();
    Step step = Step::sport;
    bool restart = false;
    while (!restart) {
      switch (step) {
        case Step::sport: {
          ui::hide_cursor();
          const ui::Key key =
              ui::pick_list(names, kPickWidth, award::kSports, kPickColumn, kPickRow, sport);
          ui::show_cursor();
          if (key == ui::Key::Esc) {
            ui::clear_screen();
            return;
          }
          if (full_access) {
            step = Step::id_from;
          } else {
            s.id_from = s.id_to = login.login_id;
            write_id(kFromRow, s.id_from);
            write_id(kToRow, s.id_to);
            step = Step::start_date;
          }
          break;
        }
        case Step::id_from: {
          const int n = record_count(master);
          const ui::FieldOutcome outcome =
              ui::outcome_of(ui::integer_field(kIdColumn, kFromRow, 3, s.id_from, 0, n));
          if (outcome == ui::FieldOutcome::leave) {
            ui::clear_screen();
            return;
          }
          write_id(kFromRow, s.id_from);
          if (outcome == ui::FieldOutcome::back) {
            step = Step::sport;
          } else if (s.id_from == 0) {
            s.id_from = 1;
            s.id_to = n;
            write_id(kFromRow, s.id_from);
            write_id(kToRow, s.id_to);
            step = Step::start_date;
          } else {
            step = Step::id_to;
          }
          break;
        }
        case Step::id_to: {
          const int n = record_count(master);
          const ui::FieldOutcome outcome =
              ui::outcome_of(ui::integer_field(kIdColumn, kToRow, 3, s.id_to, 0, n));
          if (outcome == ui::FieldOutcome::leave) {
            ui::clear_screen();
            return;
          }
          if (outcome == ui::FieldOutcome::back) {
            write_id(kToRow, s.id_to);
            step = Step::id_from;
            break;
          }
          if (s.id_to == 0) s.id_to = n;
          if (s.id_to < s.id_from) {
            ui::bell();  // the range runs backwards: asked again
            break;
          }
          write_id(kToRow, s.id_to);
          step = Step::start_date;
          break;
        }
        case Step::start_date: {
          std::string start_text;
          const ui::FieldOutcome outcome =
              ui::read_report_date(kDateColumn, kStartRow, s.start_typed, start_text);
          if (outcome == ui::FieldOutcome::leave) {
            ui::clear_screen();
            return;
          }
          if (outcome == ui::FieldOutcome::back) {
            step = full_access ? Step::id_to : Step::sport;
            break;
          }
          const std::optional<values::Date> start = values::parse_mmddyy(s.start_typed);
          if (!start) break;  // the frame lets only dates through; ask again all the same
          run.start = *start;
          ui::write_at(kDateColumn, kStartRow, values::to_display(run.start));
          ui::write_at(kEndColumn, kStartRow,
                       values::to_display(award::award_window(run.start).end));
          step = Step::report_date;
          break;
        }
        case Step::report_date: {
          const ui::FieldOutcome outcome =
              ui::read_report_date(kDateColumn, kReportRow, s.report_typed, s.report_date_text);
          if (outcome == ui::FieldOutcome::leave) {
            ui::clear_screen();
            return;
          }
          step = outcome == ui::FieldOutcome::back ? Step::start_date : Step::confirm;
          break;
        }
        case Step::confirm: {
          switch (ui::confirm_print(confirm)) {
            case ui::PrintAnswer::leave:
              ui::clear_screen();
              return;
            case ui::PrintAnswer::back:
              step = Step::report_date;
              break;
            case ui::PrintAnswer::restart:
              restart = true;
              break;
            case ui::PrintAnswer::print:
              ui::show_progress(kMessageColumn, kPromptRow, "printing report...");
              run.sport = sport;
              run.report_date_text = s.report_date_text;
              {
                ui::HeldPrint held;  // the printer never holds up writers
                {
                  const data::ReadLock lock;  // no change of another copy half seen
                  print_report(master, s, run);
                }
                held.send();
              }
              restart = true;
              break;
          }
          break;
        }
      }
    }
  }
}

}  // namespace kelv::reports
