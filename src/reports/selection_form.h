// What the selection screens of the reports share: their fields' outcomes as the moves of a
// form, the confirmation that prints, the "USER IDS FROM .. TO" pair and the file bar.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/summary_file.h"
#include "ui/report_frame.h"
#include "ui/toolkit.h"

namespace kelv::reports {

ui::Move form_move(ui::FieldOutcome outcome);

// The last step of a selection form, "OK (Y) ?": Esc leaves, Up goes back, N starts the form
// again (the step finishes it and the screen asks from its first field), Y runs `print` and
// finishes (ui::confirm_print: what `print` prints is held until it returns, and a print the
// printer has no room for is taken back and the question asked again).
ui::Move confirm_and_print(const ui::ConfirmLayout& confirm, const std::function<void()>& print);

struct IdRange {
  int from = 0;
  int to = 0;
  // The pair was left forward: the form comes back to it only from the field after it, on Up,
  // and that lands on TO.
  bool taken = false;
};

// Where a screen has its pair, and the two ways the screens have always differed.
struct IdRangeFields {
  ui::Place from;
  ui::Place to;
  // An ID of 0 written back as blanks, as an empty field shows it, instead of as "  0".
  bool zero_as_blanks = false;
  // A TO below FROM rings the bell and offers the typed value again; otherwise the field is
  // asked again silently with the value it had.
  bool bell_on_backwards = false;
};

// Asks FROM and TO, each 0..users() (read when the field is asked). Enter on an empty FROM (or
// 0) takes every user, 1..users(), and passes over TO; 0 in TO means the last user; a TO below
// FROM is asked again. Up in TO goes back to FROM; Up in FROM is Move::back, Esc Move::leave.
ui::Move read_id_range(IdRange& range, const IdRangeFields& fields,
                       const std::function<int()>& users);

// The file bar the rankings and the fitness levels ask first, at `bar`: a new choice closes
// `file` and opens the chosen one in its place (1 current, 2 read-in). A missing summary file
// is said on the bar's row and the master file is used instead.
inline constexpr std::string_view kFileBar = "CURRENT_FILE        READ_IN_FILE";
ui::FieldOutcome read_file_bar(const ui::Place& bar, std::optional<data::MasterRecordReader>& file);
// The record's name followed by blanks up to 20 characters.
std::string padded_user_name(const data::MasterFields& record);

}  // namespace kelv::reports
