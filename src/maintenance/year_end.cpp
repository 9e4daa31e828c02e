#include "maintenance/year_end.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "data/access.h"
#include "data/backup.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "maintenance/screen_steps.h"
#include "ui/refusal_screen.h"
#include "ui/toolkit.h"
#include "values/date.h"

namespace kelv::maintenance {

namespace {

using data::MasterRecord;
using ui::Key;

struct Answers {
  std::string today_text;  // MMDDYY
  bool remove_history = false;
  bool transfer_totals = false;
};

void draw_labels() {
  ui::clear_screen();
  write_label(30, 1, "KELVORAN PELTRANOVIX");
  write_label(30, 2, "YEAR END PROCESSING");
  write_label(1, 4, "TODAYS DATE          (MMDDYY)           PREVIOUS YEAR");
}

void draw_history_question() {
  write_label(1, 6, "IT IS RECOMMENDED YOU REMOVE DAILY EXERCISE HISTORY FOR THE PREVIOUS");
  write_label(1, 7, "YEAR IN MAY.  THIS ALLOWS YOU TO BRIDGE TWO YEARS WHEN EVALUATING");
  write_label(1, 8, "PRESIDENTIAL SPORTS AWARDS.  DO YOU DESIRE TO REMOVE PREVIOUS YEAR");
  write_label(1, 9, "DAILY EXERCISE HISTORY (Y) ?");
}

void draw_totals_question() {
  write_label(1, 11, "IT IS RECOMMENDED AT THE START OF THE YEAR YOU REMOVE MONTHLY TOTALS");
  write_label(1, 12, "FOR 49 EXERCISES.  ALSO MONTHLY TOTALS FOR AEROBIC POINTS AND FITNESS");
  write_label(1, 13, "LEVELS WILL BE TRANSFERED TO THEIR PREVIOUS YEAR COLUMNS.  DO YOU");
  write_label(1, 14, "DESIRE TO REMOVE AND TRANSFER MONTHLY TOTALS (Y) ?");
}

std::string yes_no_text(bool yes) {
  return yes ? "Y" : "N";
}

// The year before today's, with its century: the date check reads YY below 78 as 20YY.
std::string previous_year_text(std::string_view today_text) {
  const int yy = (today_text[4] - '0') * 10 + (today_text[5] - '0');
  return std::to_string(values::full_year(yy) - 1);
}

// Reads the date; false on Esc.
bool ask_date(Answers& a) {
  for (;;) {
    a.today_text.clear();
    ui::write_at(13, 4, "        ");
    const Key key = ui::text_field(13, 4, 6, a.today_text);
    if (key == Key::Esc) return false;
    if (key == Key::Up || !values::is_valid_mmddyy(a.today_text)) continue;
    const std::string& t = a.today_text;
    ui::write_at(13, 4, t.substr(0, 2) + "/" + t.substr(2, 2) + "/" + t.substr(4, 2));
    ui::write_at(55, 4, previous_year_text(t));
    return true;
  }
}

enum class Step { date, history, totals, first_ok, second_ok };

// The date, both questions and both confirmations; false when the run is not to start. The Up
// arrow goes back one question and is never taken for an answer.
bool ask(Answers& a) {
  Step step = Step::date;
  for (;;) {
    switch (step) {
      case Step::date:
        if (!ask_date(a)) return false;
        step = Step::history;
        break;
      case Step::history: {
        draw_history_question();
        const Key key = ui::yes_no_field(30, 9, a.remove_history);
        if (key == Key::Esc) return false;
        ui::write_at(30, 9, yes_no_text(a.remove_history));
        step = key == Key::Up ? Step::date : Step::totals;
        break;
      }
      case Step::totals: {
        draw_totals_question();
        const Key key = ui::yes_no_field(52, 14, a.transfer_totals);
        if (key == Key::Esc) return false;
        ui::write_at(52, 14, yes_no_text(a.transfer_totals));
        step = key == Key::Up ? Step::history : Step::first_ok;
        break;
      }
      case Step::first_ok: {
        ui::bell();
        clear_row_from(1, 15);
        clear_row_from(1, 17);
        write_label(4, 17, "OK (Y) ?");
        bool yes = false;
        const Key key = ui::yes_no_field(13, 17, yes);
        if (key == Key::Esc) return false;
        if (key == Key::Up) {
          step = Step::totals;
          break;
        }
        if (!yes) return false;
        step = Step::second_ok;
        break;
      }
      case Step::second_ok: {
        clear_row_from(1, 17);
        write_label(4, 17, "OK (Y) ?      W A R N I N G: Year End Processing will begin!");
        ui::bell();
        bool yes = false;
        const Key key = ui::yes_no_field(13, 17, yes);
        if (key == Key::Esc) return false;
        if (key == Key::Up) {
          step = Step::first_ok;
          break;
        }
        if (!yes) return false;
        ui::write_at(13, 17, "Y");
        return true;
      }
    }
  }
}

void wait_for_key() {
  write_label(1, 24, "hit any 'key' to continue");
  ui::go_to(27, 24);
  ui::wait_key();
}

// Year end removes a year of history: the files as they were go aside first. Empty when the
// copy failed, with the reason shown.
std::string back_up() {
  const data::Backup backup = [] {
    const data::ReadLock lock;  // a copy of one consistent state
    return data::back_up_data_files({}, std::time(nullptr));
  }();
  if (backup.ok) return backup.folder + "/";
  ui::bell();
  ui::write_at(1, 21, "*** The data files could not be copied to backup/ ***");
  ui::write_at(1, 22, padded(backup.error, 80));
  ui::write_at(1, 23, "Nothing was changed; year end processing did not start.");
  wait_for_key();
  return {};
}

void transfer(MasterRecord& r) {
  r.prev_fitness_level = r.fitness_level;
  r.prev_points = r.points;
  r.fitness_level = {};
  r.points = {};
  r.calories = {};
  r.exercise_totals = {};
  r.test_fit_level = 0;
}

// A new header, then the entries of today's year in their order. Record 0 is never carried
// over as the header: one that is not in the exact header form would otherwise be dropped, and
// the first entry kept would stand in its place, where no listing shows it.
void remove_other_years(int user, std::string_view yy) {
  // A deleted user has no history file; no file is made for it.
  if (!data::file_exists(data::history_file_name(user))) return;
  std::vector<data::HistoryRecord> kept{data::history_header()};
  {
    data::RecordFile history =
        data::RecordFile::open(data::history_file_name(user), data::HistoryRecord::kSize);
    for (long k = 0; k < history.count(); ++k) {
      const data::HistoryRecord h = data::read_history(history, k);
      if (h.date.view().substr(0, 2) == yy) kept.push_back(h);
    }
  }
  data::rewrite_history(user, kept);
}

void process(data::RecordFile& master, const Answers& a) {
  const std::string yy = a.today_text.substr(4, 2);
  const int n = static_cast<int>(master.count());
  for (int p = 1; p <= n; ++p) {
    ui::write_at(1, 24, "processing user id " + std::to_string(p));
    // Each user is one change, read inside it: a copy logging meanwhile waits for it or goes
    // first, and a killed run leaves every user wholly done or not done at all.
    data::Transaction change;
    MasterRecord r = data::read_master(master, p);
    transfer(r);
    if (a.transfer_totals) data::write_master(master, p, r);
    if (a.remove_history) remove_other_years(p, yy);
    change.commit();
  }
}

}  // namespace

void run_year_end() {
  ui::set_background(ui::standard_background());
  const data::PasswordRecord login = data::read_current_login();
  data::RecordFile master = data::open_master_file();
  if (!data::has_full_access(login)) {
    ui::refusal_screen();
    return;
  }
  draw_labels();
  ui::high_intensity();
  Answers answers;
  if (!ask(answers)) return;
  if (!answers.remove_history && !answers.transfer_totals) return;
  const std::string folder = back_up();
  if (folder.empty()) return;
  process(master, answers);
  clear_row_from(1, 24);
  ui::write_at(1, 23, "year end processing done");
  ui::write_at(30, 24, "old files saved in " + folder);
  wait_for_key();
}

}  // namespace kelv::maintenance
