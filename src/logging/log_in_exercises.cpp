#include "logging/log_in_exercises.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/access.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "scoring/bookkeeping.h"
#include "scoring/catalogue.h"
#include "ui/file_notice.h"
#include "ui/toolkit.h"
#include "values/date.h"
#include "values/number_format.h"
#include "values/real6.h"

namespace kelv::logging {

namespace {

using data::HistoryRecord;
using data::MasterRecord;
using scoring::Field;
using scoring::FieldSpec;
using ui::Key;
using values::Real6;

constexpr int kGolf = 13;
constexpr int kTreadmill = 28;

constexpr std::string_view kCodeLabel =
    "AEROBIC CD                     (1..49, HIT 'ENTER' TO SEE LIST)";
constexpr std::string_view kScoreLabel = "POINTS EARNED                  CALORIES BURNED";
constexpr int kPointsColumn = 20;
constexpr int kCaloriesColumn = 53;
constexpr int kScoreLabelGap = 32;  // where "CALORIES BURNED" starts
// The measurement labels' hints start at column 32; a value wider than its 8 columns may reach
// up to there, so clearing a value clears all of it.
constexpr int kValueCells = 13;

// The code list pop-up: the catalogue's list names in three columns of codes 1-17, 18-34, 35-49.
constexpr int kPopUpFirstRow = 8;
constexpr int kPopUpRows = 17;

std::string padded(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// The writes below keep the caller's intensity.
class Intensity {
 public:
  Intensity() : fg_(ui::text_colour()) {}
  ~Intensity() { ui::set_text_colour(fg_); }
  Intensity(const Intensity&) = delete;
  Intensity& operator=(const Intensity&) = delete;

 private:
  std::uint8_t fg_;
};

void clear_row_from(int column, int row) {
  ui::go_to(column, row);
  ui::clear_to_end_of_line();
}

void blank(int column, int row, int cells) {
  ui::write_at(column, row, std::string(static_cast<std::size_t>(cells), ' '));
}

void write_code_label() {
  Intensity keep;
  ui::low_intensity();
  clear_row_from(1, 8);
  ui::write_at(1, 8, kCodeLabel);
}

void write_measurement_labels() {
  Intensity keep;
  ui::low_intensity();
  for (const FieldSpec& f : scoring::field_table()) {
    clear_row_from(1, f.row);
    ui::write_at(1, f.row, f.label);
  }
}

void write_score_label() {
  Intensity keep;
  ui::low_intensity();
  clear_row_from(1, 20);
  ui::write_at(1, 20, kScoreLabel);
}

void draw_layout() {
  ui::clear_screen();
  ui::low_intensity();
  ui::write_at(30, 1, "KELVORAN PELTRANOVIX");
  ui::write_at(32, 2, "LOG IN EXERCISES");
  ui::write_at(1, 4, "HIT 'ESC' KEY TO EXIT");
  ui::write_at(1, 5, "USER ID       NAME                        SEX     WEIGHT       AGE");
  ui::write_at(1, 7, "DATE                           (MMDDYY)");
  write_code_label();
  write_measurement_labels();
  write_score_label();
}

}  // namespace

std::string code_list_popup_line(int row) {
  std::string line;
  for (int column = 0; column < 3; ++column) {
    const int code = row + 1 + column * kPopUpRows;
    if (code > scoring::kLastCode) break;
    const std::string name(scoring::catalogue(code).list_name);
    line += values::format_int(code, 2) + " " +
            (column < 2 ? padded(name, column == 0 ? 25 : 22) : name);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

namespace {

// Shown over rows 8 to 24 until a key is pressed; the labels come back, the values of the entry
// in progress do not.
void show_code_list() {
  ui::low_intensity();
  for (int i = 0; i < kPopUpRows; ++i) {
    clear_row_from(1, kPopUpFirstRow + i);
    ui::write(code_list_popup_line(i));
  }
  ui::go_to(79, 24);
  ui::wait_key();
  write_code_label();
  write_measurement_labels();
  clear_row_from(1, 19);
  write_score_label();
  for (int row = 21; row <= ui::kRows; ++row) clear_row_from(1, row);
  ui::high_intensity();
}

// The field option the screen switches on is put back when it returns, so no other screen
// inherits it.
class StartAtFirstCharacter {
 public:
  StartAtFirstCharacter() : before_(ui::start_at_first_character()) {}
  ~StartAtFirstCharacter() { ui::set_start_at_first_character(before_); }
  StartAtFirstCharacter(const StartAtFirstCharacter&) = delete;
  StartAtFirstCharacter& operator=(const StartAtFirstCharacter&) = delete;

 private:
  bool before_;
};

enum class Ended { leave, done };

class LogSession {
 public:
  LogSession(const data::PasswordRecord& login, data::RecordFile& master_file)
      : login_(login), master_file_(master_file), full_access_(data::has_full_access(login)) {}

  void run() {
    for (;;) {
      ui::high_intensity();
      if (full_access_) {
        if (!ask_user_id()) return;
      } else {
        user_ = login_.login_id;
      }
      if (!(user_ == previous_user_ && user_ != 0 && user_ != login_.login_id)) {
        master_ = MasterRecord{};
        if (user_ < 1 || user_ > master_file_.count()) return;
        master_ = data::read_master(master_file_, user_);
        show_user();
      }
      // The file is opened again for the writing, inside its change.
      if (!data::try_open_history(user_)) {
        // The record in memory is this user's now, not the previous user's: going on from it
        // for the previous user would write it over that user's record.
        previous_user_ = 0;
        if (full_access_) continue;
        // Without full access the same user would fail again at once.
        ui::cannot_open_notice(data::history_file_name(user_));
        return;
      }
      if (log_one_entry() == Ended::leave) return;
      previous_user_ = user_;
      clear_entry_fields();
    }
  }

 private:
  enum class Step { date, code, time, amount, elevation, confirm };

  bool ask_user_id() { return ui::user_id_field(9, 5, user_, master_file_.count()); }

  void show_user() {
    ui::write_at(9, 5, values::format_int(user_, 3));
    blank(20, 5, 20);
    ui::write_at(20, 5, master_.name.view());
    ui::write_at(47, 5, master_.sex.empty() ? std::string_view(" ") : master_.sex.view());
    ui::write_at(58, 5, values::format_int(master_.weight, 3));
    blank(68, 5, 3);  // ages go to 999: a shorter one must not leave a digit of the last
    ui::write_at(68, 5, values::format_int(master_.age, 2));
  }

  // Steps back to the code empty the code and the measurements; the date and the points stay.
  void clear_entry_fields() {
    entry_.code = 0;
    entry_.time = Real6{};
    entry_.amount = Real6{};
    entry_.elevation = Real6{};
    clear_row_from(1, 24);
    blank(kPointsColumn, 20, kScoreLabelGap - kPointsColumn);
    clear_row_from(kCaloriesColumn, 20);
    for (int row = 18; row >= 9; --row) blank(scoring::kFieldColumn, row, kValueCells);
    write_code_label();
  }

  Ended log_one_entry() {
    entry_ = HistoryRecord{};
    Step step = Step::date;
    for (;;) {
      switch (step) {
        case Step::date:
          if (!ask_date(step)) return Ended::leave;
          break;
        case Step::code:
          if (!ask_code(step)) return Ended::leave;
          break;
        case Step::time:
          if (!ask_time(step)) return Ended::leave;
          break;
        case Step::amount:
          if (!ask_amount(step)) return Ended::leave;
          break;
        case Step::elevation:
          if (!ask_elevation(step)) return Ended::leave;
          break;
        case Step::confirm: {
          score();
          bool yes = false;
          if (!confirm(step, yes)) return Ended::leave;
          if (step != Step::confirm) break;  // back to a measurement
          if (yes && !write_entry()) {
            // Another copy deleted the user meanwhile: nothing was written.
            ui::cannot_open_notice(data::history_file_name(user_));
            if (!full_access_) return Ended::leave;
          }
          return Ended::done;
        }
      }
    }
  }

  // Each ask_ returns false on Esc and otherwise sets the next step.
  bool ask_date(Step& step) {
    ui::set_start_at_first_character(true);
    blank(19, 7, 8);
    const Key key = ui::text_field(19, 7, 6, date_text_);
    if (key == Key::Esc) return false;
    const std::optional<values::Date> date = values::parse_mmddyy(date_text_);
    if (!date) date_text_.clear();
    if (key == Key::Up) return true;
    if (!date) {
      ui::bell();
      return true;
    }
    ui::write_at(19, 7, values::to_display(*date));
    entry_.date = values::LStr<6>::from(values::to_yymmdd(*date));
    step = Step::code;
    return true;
  }

  bool ask_code(Step& step) {
    int code = entry_.code;
    const Key key = ui::integer_field(25, 8, 2, code, 0, scoring::kLastCode);
    if (key == Key::Esc) return false;
    entry_.code = static_cast<std::int16_t>(code);
    if (key == Key::Up) {
      ui::write_at(25, 8, code == 0 ? std::string("  ") : values::format_int(code, 2));
      step = Step::date;
      return true;
    }
    if (code == 0) {
      show_code_list();
      return true;
    }
    ui::write_at(25, 8, values::format_int(code, 2));
    clear_row_from(32, 8);
    ui::write_at(32, 8, scoring::catalogue(code).name);
    step = code == kGolf ? Step::amount : Step::time;
    return true;
  }

  // A measurement field at its row with its limits; the value is shown again with its decimals.
  Key ask_measurement(const FieldSpec& f, Real6& target) {
    blank(scoring::kFieldColumn, f.row, kValueCells);
    double value = target.value();
    const Key key = ui::real_field(scoring::kFieldColumn, f.row, scoring::kFieldWidth, value,
                                   f.lowest, f.highest);
    if (key == Key::Esc) return key;
    target = Real6::from_double(value);
    ui::write_at(scoring::kFieldColumn, f.row,
                 values::format_real(value, scoring::kFieldWidth, f.decimals));
    return key;
  }

  bool ask_time(Step& step) {
    const Key key = ask_measurement(scoring::field_spec(Field::time), entry_.time);
    if (key == Key::Esc) return false;
    if (key == Key::Up) {
      clear_entry_fields();
      step = Step::code;
      return true;
    }
    if (!(entry_.time.value() > 0)) {
      ui::bell();
      return true;
    }
    step =
        scoring::catalogue(entry_.code).amount_field == Field::none ? Step::confirm : Step::amount;
    return true;
  }

  bool ask_amount(Step& step) {
    const scoring::CatalogueEntry& exercise = scoring::catalogue(entry_.code);
    const FieldSpec& f = scoring::field_spec(exercise.amount_field);
    const bool golf = entry_.code == kGolf;
    const Key key = ask_measurement(f, golf ? entry_.time : entry_.amount);
    if (key == Key::Esc) return false;
    if (key == Key::Up) {
      if (golf) {
        clear_entry_fields();
        step = Step::code;
      } else {
        step = Step::time;
      }
      return true;
    }
    step = entry_.code == kTreadmill ? Step::elevation : Step::confirm;
    return true;
  }

  bool ask_elevation(Step& step) {
    const Key key = ask_measurement(scoring::field_spec(Field::elev_factor), entry_.elevation);
    if (key == Key::Esc) return false;
    step = key == Key::Up ? Step::amount : Step::confirm;
    return true;
  }

  void score() {
    const scoring::EntryScore s = scoring::score_entry(entry_.code, entry_.time, entry_.amount,
                                                       entry_.elevation, master_.weight);
    entry_.points = s.points;
    entry_.calories = s.calories;
    // Each over the whole of its place: a shorter value leaves no digit of a longer one, and one
    // too wide for the place shows as stars rather than over the label after it.
    const auto show = [](int column, int room, double v) {
      std::string text = values::format_real(v, 7, 1);
      if (static_cast<int>(text.size()) > room)
        text = std::string(static_cast<std::size_t>(room), '*');
      ui::write_at(column, 20, padded(text, static_cast<std::size_t>(room)));
    };
    show(kPointsColumn, kScoreLabelGap - 1 - kPointsColumn, entry_.points.value());
    show(kCaloriesColumn, ui::kColumns + 1 - kCaloriesColumn, entry_.calories.value());
  }

  // Up goes back to the last measurement field asked. The prompt is written as the fields are,
  // in high intensity: only the layout's labels are dim.
  bool confirm(Step& step, bool& yes) {
    yes = true;
    ui::write_at(4, 24, "OK (Y) ? ");
    const Key key = ui::yes_no_field(13, 24, yes);
    if (key == Key::Esc) return false;
    if (key == Key::Up) {
      ui::write_at(13, 24, "Y");
      const Field last = scoring::catalogue(entry_.code).amount_field;
      step = entry_.code == kTreadmill ? Step::elevation
             : last == Field::none     ? Step::time
                                       : Step::amount;
    }
    return true;
  }

  // The master record first, then the history file: the same path as kelvtool import. One
  // change, on the record and the file as they are now, so that another copy's entries stay
  // counted; false when another copy deleted the user since the screen showed it.
  bool write_entry() {
    clear_row_from(14, 24);
    ui::write_at(17, 24, "writing history record...");
    data::Transaction change;
    MasterRecord current = data::read_master(master_file_, user_);
    std::optional<data::RecordFile> history = data::try_open_history(user_);
    if (!history) return false;
    scoring::add_entry(current, entry_);
    data::write_master(master_file_, user_, current);
    data::insert_entry(*history, entry_);
    change.commit();
    master_ = current;
    return true;
  }

  const data::PasswordRecord& login_;
  data::RecordFile& master_file_;
  const bool full_access_;
  int user_ = 0;
  int previous_user_ = 0;
  MasterRecord master_;
  std::string date_text_;
  HistoryRecord entry_;
};

}  // namespace

void run_log_in_exercises() {
  StartAtFirstCharacter keep_option;
  ui::set_background(ui::standard_background());
  const data::PasswordRecord login = data::read_current_login();
  data::RecordFile master_file = data::open_master_file();
  draw_layout();
  LogSession(login, master_file).run();
  ui::clear_screen();
}

}  // namespace kelv::logging
