#include "logging/log_in_exercises.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/access.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "data/transaction.h"
#include "scoring/bookkeeping.h"
#include "scoring/catalogue.h"
#include "scoring/entry_rules.h"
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
using scoring::Fills;
using ui::Key;
using ui::Move;
using values::Real6;

// Each field and value once; the width is what the value takes on the screen.
constexpr ui::Place kUserIdField{9, 5, 3};
constexpr ui::Place kNameValue{20, 5, 20};
constexpr ui::Place kSexValue{47, 5, 1};
constexpr ui::Place kWeightValue{58, 5, 3};
constexpr ui::Place kAgeValue{68, 5, 3};   // ages go to 999: a shorter one must not leave a digit
constexpr ui::Place kDateField{19, 7, 8};  // typed as MMDDYY, shown as MM/DD/YY
constexpr int kDateTyped = 6;
constexpr ui::Place kCodeField{25, 8, 2};
constexpr ui::Place kCodeName{32, 8, 0};  // to the end of the row
constexpr int kScoreRow = 20;
constexpr int kCaloriesLabelColumn = 32;  // where "CALORIES BURNED" starts
constexpr int kPointsColumn = 20;
constexpr int kCaloriesColumn = 53;
constexpr ui::Place kPointsValue{kPointsColumn, kScoreRow,
                                 kCaloriesLabelColumn - 1 - kPointsColumn};
constexpr ui::Place kCaloriesValue{kCaloriesColumn, kScoreRow, ui::kColumns + 1 - kCaloriesColumn};
constexpr int kPromptRow = 24;
constexpr std::string_view kConfirmPrompt = "OK (Y) ? ";
constexpr int kConfirmPromptColumn = 4;
constexpr ui::Place kConfirmField{kConfirmPromptColumn + static_cast<int>(kConfirmPrompt.size()),
                                  kPromptRow, 1};
constexpr ui::Place kWritingNotice{17, kPromptRow, 0};

// A measurement is typed in 8 columns at column 19 and shown again right-aligned in them.
constexpr int kMeasurementColumn = 19;
constexpr int kMeasurementWidth = 8;
// The hints start at column 32; a value wider than its 8 columns may reach up to there, so
// clearing a value clears all of it.
constexpr int kHintColumn = 32;
constexpr int kValueCells = kHintColumn - kMeasurementColumn;

// The measurement rows, one per field: the field's name from column 1, its hint at column 32.
struct MeasurementRow {
  Field field;
  int row;
  std::string_view hint;
};

// clang-format off
constexpr std::array<MeasurementRow, 10> kMeasurementRows{{
    {Field::time,                   9, "(MINUTES)"},
    {Field::distance,              10, "(MILES, EXCEPT MUST BE YARDS FOR SWIMMING)"},
    {Field::load,                  11, "(1..10, STAT CYCLING CALIBR, AIR-DYNE ERGOMETER)"},
    {Field::mph,                   12, "(STATIONARY CYCLING SCREW DOWN, TREADMILL)"},
    {Field::steps_per_min,         13, "(STATIONARY RUNNING, ROPE SKIPPING)"},
    {Field::total_steps,           14, "(STAIR CLIMBING- APPROX 7 INCH HEIGHT STEPS)"},
    {Field::elev_factor,           15, "(1..30, TREADMILL)"},
    {Field::holes,                 16, "(GOLF)"},
    {Field::arrows_rounds_targets, 17, "(ARCHERY, RIFLE, SKEET/TRAP SHOOTING)"},
    {Field::games_sets_matches,    18, "(BADMINTON,BOWL,HNDBALL/RACQTBALL/SQUASH,TENNIS)"},
}};
// clang-format on
constexpr int kFirstMeasurementRow = kMeasurementRows.front().row;
constexpr int kLastMeasurementRow = kMeasurementRows.back().row;

ui::Place measurement_place(Field field) {
  for (const MeasurementRow& m : kMeasurementRows) {
    if (m.field == field) return {kMeasurementColumn, m.row, kMeasurementWidth};
  }
  throw std::invalid_argument("measurement_place: no such field");
}

constexpr std::array<ui::Label, 5> kTitleLabels{{
    {30, 1, "KELVORAN PELTRANOVIX"},
    {32, 2, "LOG IN EXERCISES"},
    {1, 4, "HIT 'ESC' KEY TO EXIT"},
    {1, kUserIdField.row, "USER ID       NAME                        SEX     WEIGHT       AGE"},
    {1, kDateField.row, "DATE                           (MMDDYY)"},
}};
const std::string kCodeLabel = "AEROBIC CD                     (" + scoring::code_range_text("..") +
                               ", HIT 'ENTER' TO SEE LIST)";
const std::array<ui::Label, 1> kCodeLabels{{{1, kCodeField.row, kCodeLabel}}};
constexpr std::array<ui::Label, 1> kScoreLabels{{
    {1, kScoreRow, "POINTS EARNED                  CALORIES BURNED"},
}};

std::span<const ui::Label> measurement_labels() {
  static const std::vector<ui::Label> labels = [] {
    std::vector<ui::Label> all;
    for (const MeasurementRow& m : kMeasurementRows) {
      all.push_back({1, m.row, scoring::field_spec(m.field).name});
      all.push_back({kHintColumn, m.row, m.hint});
    }
    return all;
  }();
  return labels;
}

// The code list pop-up: the catalogue's list names in its three columns.
constexpr int kPopUpFirstRow = kCodeField.row;
constexpr int kPopUpRows = scoring::kCodeListRows;
constexpr ui::Place kPopUpWait{79, 24, 0};

// The label rows are cleared whole, in the labels' intensity, before their labels go on; the
// fields after go on in high intensity.
void draw_label_rows(int first_row, int last_row, std::span<const ui::Label> labels) {
  ui::low_intensity();
  for (int row = first_row; row <= last_row; ++row) ui::clear_row_from(1, row);
  ui::draw_labels(labels);
}

void write_code_label() {
  draw_label_rows(kCodeField.row, kCodeField.row, kCodeLabels);
}

void draw_layout() {
  ui::clear_screen();
  ui::draw_labels(kTitleLabels);
  write_code_label();
  draw_label_rows(kFirstMeasurementRow, kLastMeasurementRow, measurement_labels());
  draw_label_rows(kScoreRow, kScoreRow, kScoreLabels);
}

}  // namespace

std::string code_list_popup_line(int row) {
  return scoring::code_list_row(row, [](const scoring::CatalogueEntry& e) { return e.list_name; });
}

namespace {

// Shown over rows 8 to 24 until a key is pressed; the labels come back, the values of the entry
// in progress do not.
void show_code_list() {
  ui::low_intensity();
  for (int i = 0; i < kPopUpRows; ++i) {
    ui::clear_row_from(1, kPopUpFirstRow + i);
    ui::write(code_list_popup_line(i));
  }
  ui::go_to(kPopUpWait.column, kPopUpWait.row);
  ui::wait_key();
  ui::low_intensity();
  for (int row = kPopUpFirstRow; row <= ui::kRows; ++row) ui::clear_row_from(1, row);
  ui::draw_labels(kCodeLabels);
  ui::draw_labels(measurement_labels());
  ui::draw_labels(kScoreLabels);
}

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
  bool ask_user_id() {
    return ui::user_id_field(kUserIdField.column, kUserIdField.row, user_, master_file_.count());
  }

  void show_user() {
    ui::write_at(kUserIdField.column, kUserIdField.row,
                 values::format_int(user_, kUserIdField.width));
    ui::blank(kNameValue.column, kNameValue.row, kNameValue.width);
    ui::write_at(kNameValue.column, kNameValue.row, master_.name.view());
    ui::write_at(kSexValue.column, kSexValue.row,
                 master_.sex.empty() ? std::string_view(" ") : master_.sex.view());
    ui::write_at(kWeightValue.column, kWeightValue.row,
                 values::format_int(master_.weight, kWeightValue.width));
    ui::blank(kAgeValue.column, kAgeValue.row, kAgeValue.width);
    ui::write_at(kAgeValue.column, kAgeValue.row, values::format_int(master_.age, 2));
  }

  // Steps back to the code empty the code and the measurements; the date and the points stay.
  void clear_entry_fields() {
    entry_.code = 0;
    entry_.time = Real6{};
    entry_.amount = Real6{};
    entry_.elevation = Real6{};
    ui::clear_row_from(1, kPromptRow);
    ui::blank(kPointsValue.column, kScoreRow, kCaloriesLabelColumn - kPointsValue.column);
    ui::clear_row_from(kCaloriesValue.column, kScoreRow);
    for (const MeasurementRow& m : kMeasurementRows) {
      ui::blank(kMeasurementColumn, m.row, kValueCells);
    }
    write_code_label();
  }

  // A measurement step is passed over when the code asks no field that fills its value.
  Ended log_one_entry() {
    entry_ = HistoryRecord{};
    const auto measurement = [this](Fills fills) {
      return ui::FormStep{[this, fills] { return ask_measurement(fills); },
                          [this, fills] { return !scoring::field_filling(entry_.code, fills); }};
    };
    const ui::FormStep steps[] = {
        {[this] { return ask_date(); }}, {[this] { return ask_code(); }},
        measurement(Fills::time),        measurement(Fills::amount),
        measurement(Fills::elevation),   {[this] { return confirm(); }},
    };
    return ui::run_form(steps) ? Ended::done : Ended::leave;
  }

  Move ask_date() {
    ui::set_start_at_first_character(true);
    ui::blank(kDateField.column, kDateField.row, kDateField.width);
    const Key key = ui::text_field(kDateField.column, kDateField.row, kDateTyped, date_text_);
    if (key == Key::Esc) return Move::leave;
    const std::optional<values::Date> date = values::parse_mmddyy(date_text_);
    if (!date) date_text_.clear();
    if (key == Key::Up) return Move::again;
    if (!date) {
      ui::bell();
      return Move::again;
    }
    ui::write_at(kDateField.column, kDateField.row, values::to_display(*date));
    entry_.date = values::LStr<6>::from(values::to_yymmdd(*date));
    return Move::next;
  }

  void show_code(int code) {
    ui::write_at(
        kCodeField.column, kCodeField.row,
        code == 0 ? ui::padded("", kCodeField.width) : values::format_int(code, kCodeField.width));
  }

  Move ask_code() {
    int code = entry_.code;
    const Key key = ui::integer_field(kCodeField.column, kCodeField.row, kCodeField.width, code, 0,
                                      scoring::kLastCode);
    if (key == Key::Esc) return Move::leave;
    entry_.code = static_cast<std::int16_t>(code);
    if (key == Key::Up) {
      show_code(code);
      return Move::back;
    }
    if (code == 0) {
      show_code_list();
      return Move::again;
    }
    show_code(code);
    ui::clear_row_from(kCodeName.column, kCodeName.row);
    ui::write_at(kCodeName.column, kCodeName.row, scoring::catalogue(code).name);
    return Move::next;
  }

  // A measurement field at its row with its limits; the value is shown again with its decimals.
  // Back from the first one the code and the measurements are emptied. The field takes only
  // values in its limits; the entry's rules (entry_rules.h) store it and refuse a time of 0.
  Move ask_measurement(Fills fills) {
    const FieldSpec& f = *scoring::field_filling(entry_.code, fills);
    const ui::Place at = measurement_place(f.field);
    const Real6& target = scoring::value_filled(entry_, fills);
    ui::blank(at.column, at.row, kValueCells);
    double value = target.value();
    const Key key = ui::real_field(at.column, at.row, at.width, value, f.lowest, f.highest);
    if (key == Key::Esc) return Move::leave;
    const bool refused = scoring::take_measurement(entry_, fills, value).has_value();
    ui::write_at(at.column, at.row, values::format_real(value, at.width, f.decimals));
    if (key == Key::Up) {
      if (fills == Fills::time) clear_entry_fields();
      return Move::back;
    }
    if (refused) {
      ui::bell();
      return Move::again;
    }
    return Move::next;
  }

  void score() {
    const scoring::EntryScore s = scoring::score_entry(entry_.code, entry_.time, entry_.amount,
                                                       entry_.elevation, master_.weight);
    entry_.points = s.points;
    entry_.calories = s.calories;
    // Each over the whole of its place: a shorter value leaves no digit of a longer one, and one
    // too wide for the place shows as stars rather than over the label after it.
    const auto show = [](const ui::Place& at, double v) {
      const auto room = static_cast<std::size_t>(at.width);
      std::string text = values::format_real(v, 7, 1);
      if (text.size() > room) text = std::string(room, '*');
      ui::write_at(at.column, at.row, ui::padded(text, room));
    };
    show(kPointsValue, entry_.points.value());
    show(kCaloriesValue, entry_.calories.value());
  }

  // Up goes back to the last measurement field asked. The prompt is written as the fields are,
  // in high intensity: only the layout's labels are dim. A confirmed entry that could not be
  // written ends the screen without full access, where the same user would fail again.
  Move confirm() {
    score();
    bool yes = true;
    ui::write_at(kConfirmPromptColumn, kPromptRow, kConfirmPrompt);
    const Key key = ui::yes_no_field(kConfirmField.column, kConfirmField.row, yes);
    if (key == Key::Esc) return Move::leave;
    if (key == Key::Up) {
      ui::write_at(kConfirmField.column, kConfirmField.row, "Y");
      return Move::back;
    }
    if (yes && !write_entry()) {
      // Another copy deleted the user meanwhile: nothing was written.
      ui::cannot_open_notice(data::history_file_name(user_));
      if (!full_access_) return Move::leave;
    }
    return Move::finish;
  }

  // One change, on the master record and the history file as they are now, so that another
  // copy's entries stay counted; false when another copy deleted the user since the screen
  // showed it. The record's old bytes are journaled with the shifted tail: one journal flush.
  bool write_entry() {
    ui::clear_row_from(kConfirmField.column + kConfirmField.width, kPromptRow);
    ui::write_at(kWritingNotice.column, kWritingNotice.row, "writing history record...");
    data::Transaction change({}, data::Commit::by_journal);
    MasterRecord current = data::read_master(master_file_, user_);
    std::optional<data::RecordFile> history = data::try_open_history(user_);
    if (!history) return false;
    scoring::add_entry(current, entry_);
    master_file_.will_write(user_ - 1, 1);
    data::insert_entry(*history, entry_);
    data::write_master(master_file_, user_, current);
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
  // The date field switches first-character editing on; no other screen inherits it.
  const ui::FirstCharacterEditing keep_option(ui::start_at_first_character());
  ui::set_background(ui::standard_background());
  const data::PasswordRecord login = data::read_current_login();
  data::RecordFile master_file = data::open_master_file();
  draw_layout();
  if (ui::dates_can_be_stored()) LogSession(login, master_file).run();
  ui::clear_screen();
}

}  // namespace kelv::logging
