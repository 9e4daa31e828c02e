#include "maintenance/year_end.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/access.h"
#include "data/backup.h"
#include "data/folder_rewrite.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "scoring/bookkeeping.h"
#include "scoring/catalogue.h"
#include "ui/file_notice.h"
#include "ui/refusal_screen.h"
#include "ui/toolkit.h"
#include "values/date.h"

namespace kelv::maintenance {

namespace {

using data::MasterRecord;
using ui::Key;
using ui::Move;

struct Answers {
  std::string today_text;  // MMDDYY
  bool remove_history = false;
  bool transfer_totals = false;
};

constexpr int kDateDigits = 6;             // typed as MMDDYY
constexpr ui::Place kDateField{13, 4, 8};  // shown as MM/DD/YY
constexpr ui::Place kPreviousYear{55, 4, 4};
constexpr ui::Place kHistoryAnswer{30, 9, 1};
constexpr ui::Place kTotalsAnswer{52, 14, 1};
constexpr ui::Place kOkField{13, 17, 1};

constexpr ui::Label kLabels[] = {
    {30, 1, "KELVORAN PELTRANOVIX"},
    {30, 2, "YEAR END PROCESSING"},
    {1, 4, "TODAYS DATE          (MMDDYY)           PREVIOUS YEAR"},
};

constexpr ui::Label kHistoryQuestion[] = {
    {1, 6, "IT IS RECOMMENDED YOU REMOVE DAILY EXERCISE HISTORY FOR THE PREVIOUS"},
    {1, 7, "YEAR IN MAY.  THIS ALLOWS YOU TO BRIDGE TWO YEARS WHEN EVALUATING"},
    {1, 8, "PRESIDENTIAL SPORTS AWARDS.  DO YOU DESIRE TO REMOVE PREVIOUS YEAR"},
    {1, kHistoryAnswer.row, "DAILY EXERCISE HISTORY (Y) ?"},
};

const std::string kEveryExercise =
    "FOR " + std::to_string(scoring::kLastCode) +
    " EXERCISES.  ALSO MONTHLY TOTALS FOR AEROBIC POINTS AND FITNESS";
const ui::Label kTotalsQuestion[] = {
    {1, 11, "IT IS RECOMMENDED AT THE START OF THE YEAR YOU REMOVE MONTHLY TOTALS"},
    {1, 12, kEveryExercise},
    {1, 13, "LEVELS WILL BE TRANSFERED TO THEIR PREVIOUS YEAR COLUMNS.  DO YOU"},
    {1, kTotalsAnswer.row, "DESIRE TO REMOVE AND TRANSFER MONTHLY TOTALS (Y) ?"},
};

// The cursor waits one cell past it.
constexpr ui::Label kContinue{1, 24, "hit any 'key' to continue"};

constexpr ui::Label kFirstOk{4, kOkField.row, "OK (Y) ?"};
constexpr ui::Label kSecondOk{4, kOkField.row,
                              "OK (Y) ?      W A R N I N G: Year End Processing will begin!"};

std::string yes_no_text(bool yes) {
  return yes ? "Y" : "N";
}

// The year before today's, with its century: the date check reads YY below 78 as 20YY.
std::string previous_year_text(std::string_view today_text) {
  const int yy = (today_text[4] - '0') * 10 + (today_text[5] - '0');
  return std::to_string(values::full_year(yy) - 1);
}

// Asked afresh until it is a calendar date; Up has nowhere to go back to.
Move ask_date(Answers& a) {
  const ui::Place& f = kDateField;
  a.today_text.clear();
  ui::blank(f.column, f.row, f.width);
  const Key key = ui::text_field(f.column, f.row, kDateDigits, a.today_text);
  if (key == Key::Esc) return Move::leave;
  if (key == Key::Up || !values::is_valid_mmddyy(a.today_text)) return Move::again;
  const std::string& t = a.today_text;
  ui::write_at(f.column, f.row, t.substr(0, 2) + "/" + t.substr(2, 2) + "/" + t.substr(4, 2));
  ui::write_at(kPreviousYear.column, kPreviousYear.row, previous_year_text(t));
  return Move::next;
}

Move ask_question(std::span<const ui::Label> question, const ui::Place& f, bool& answer) {
  ui::draw_labels(question);
  const Key key = ui::yes_no_field(f.column, f.row, answer);
  if (key != Key::Esc) ui::write_at(f.column, f.row, yes_no_text(answer));
  return ui::move_for(key);
}

// A confirmation that defaults to no: anything but a yes ends the run before it starts.
Move ask_ok() {
  bool yes = false;
  const Key key = ui::yes_no_field(kOkField.column, kOkField.row, yes);
  if (key == Key::Up) return Move::back;
  if (key == Key::Esc || !yes) return Move::leave;
  return Move::next;
}

// The date, both questions and both confirmations; false when the run is not to start. The Up
// arrow goes back one question and is never taken for an answer.
bool ask(Answers& a) {
  const ui::FormStep steps[] = {
      {[&] { return ask_date(a); }},
      {[&] { return ask_question(kHistoryQuestion, kHistoryAnswer, a.remove_history); }},
      {[&] { return ask_question(kTotalsQuestion, kTotalsAnswer, a.transfer_totals); }},
      {[] {
        ui::bell();
        ui::clear_row_from(1, 15);
        ui::clear_row_from(1, kOkField.row);
        ui::write_label(kFirstOk.column, kFirstOk.row, kFirstOk.text);
        return ask_ok();
      }},
      {[] {
        ui::clear_row_from(1, kOkField.row);
        ui::write_label(kSecondOk.column, kSecondOk.row, kSecondOk.text);
        ui::bell();
        const Move move = ask_ok();
        if (move == Move::next) ui::write_at(kOkField.column, kOkField.row, "Y");
        return move;
      }},
  };
  return ui::run_form(steps);
}

void wait_for_key() {
  ui::write_label(kContinue.column, kContinue.row, kContinue.text);
  ui::go_to(kContinue.column + static_cast<int>(kContinue.text.size()) + 1, kContinue.row);
  ui::wait_key();
}

// The backup's failure as the screen shows it; nothing was changed.
void show_backup_failure(const data::Backup& backup) {
  ui::bell();
  ui::write_at(1, 21, "*** The data files could not be copied to backup/ ***");
  ui::write_at(1, 22, ui::fitted(backup.error, ui::kColumns));
  ui::write_at(1, 23, "Nothing was changed; year end processing did not start.");
  wait_for_key();
}

// A new header, then the entries of today's year in their order. Record 0 is never carried
// over as the header: one that is not in the exact header form would otherwise be dropped, and
// the first entry kept would stand in its place, where no listing shows it.
std::vector<data::HistoryRecord> this_year(std::span<const data::HistoryRecord> history,
                                           std::string_view yy) {
  std::vector<data::HistoryRecord> kept{data::history_header()};
  for (const data::HistoryRecord& h : history) {
    if (h.date.view().substr(0, 2) == yy) kept.push_back(h);
  }
  return kept;
}

// The whole run is one change: a kill, a failure or a power loss anywhere leaves every user as
// before or every user rolled over, and a copy logging meanwhile waits for it or goes first.
// The files as they were go aside first, copied under the same lock, so that the copy holds
// exactly what the run starts from. The backup taken, or the one that failed: nothing changed.
data::Backup process(data::RecordFile& master, const Answers& a) {
  const std::string yy = a.today_text.substr(4, 2);
  data::Transaction change;
  data::Backup backup = data::back_up_data_files({}, values::today().now);
  if (!backup.ok) return backup;
  data::FolderRewrite rewrite(master);
  const int n = static_cast<int>(master.count());
  for (int p = 1; p <= n; ++p) {
    ui::write_at(1, 24, "processing user id " + std::to_string(p));
    // A deleted user has no history file; none is made for it.
    const std::optional<std::vector<data::HistoryRecord>> history = rewrite.read_history(p);
    if (a.transfer_totals) {
      // The new year's entries, logged before the turn, stay in the current year.
      MasterRecord r = data::read_master(master, p);
      scoring::transfer_year(r, history ? std::span(*history) : std::span<data::HistoryRecord>{},
                             yy);
      rewrite.write_master(p, r);
    }
    if (a.remove_history && history) rewrite.rewrite_history(p, this_year(*history, yy));
  }
  rewrite.finish();
  change.commit();
  return backup;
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
  ui::clear_screen();
  ui::draw_labels(kLabels);
  if (!ui::dates_can_be_stored()) return;
  Answers answers;
  if (!ask(answers)) return;
  if (!answers.remove_history && !answers.transfer_totals) return;
  const data::Backup backup = process(master, answers);
  if (!backup.ok) {
    show_backup_failure(backup);
    return;
  }
  ui::clear_row_from(1, 24);
  ui::write_at(1, 23, "year end processing done");
  ui::write_at(30, 24, "old files saved in " + backup.folder + "/");
  wait_for_key();
}

}  // namespace kelv::maintenance
