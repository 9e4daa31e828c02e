/*
 * Holds the parts that report selection forms share: translating field and print answers into form
 * moves, asking for a range of user ids, and choosing and opening the file to read. Callers wrap
 * these functions in their own form steps and own the range and the open file, which are passed by
 * reference and updated here.
 */
#include "reports/selection_form.h"

#include "values/number_format.h"

namespace kelv::reports {

ui::Move form_move(ui::FieldOutcome outcome) {
  switch (outcome) {
    case ui::FieldOutcome::next:
      return ui::Move::next;
    case ui::FieldOutcome::back:
      return ui::Move::back;
    case ui::FieldOutcome::leave:
      break;
  }
  return ui::Move::leave;
}

// Restart and print both finish the form, so the caller's loop draws the screen again. Printing
// itself happens inside ui::confirm_print, through the callback.
ui::Move confirm_and_print(const ui::ConfirmLayout& confirm, const std::function<void()>& print) {
  switch (ui::confirm_print(confirm, print)) {
    case ui::PrintAnswer::leave:
      return ui::Move::leave;
    case ui::PrintAnswer::back:
      return ui::Move::back;
    case ui::PrintAnswer::restart:
    case ui::PrintAnswer::print:
      break;
  }
  return ui::Move::finish;
}

namespace {

void show(const IdRangeFields& fields, const ui::Place& place, int id) {
  if (id == 0 && fields.zero_as_blanks) {
    ui::blank(place.column, place.row, place.width);
  } else {
    ui::write_at(place.column, place.row, values::format_int(id, place.width));
  }
}

ui::FieldOutcome ask(const ui::Place& place, int& value, int users) {
  return ui::outcome_of(ui::integer_field(place.column, place.row, place.width, value, 0, users));
}

}  // namespace

ui::Move read_id_range(IdRange& range, const IdRangeFields& fields,
                       const std::function<int()>& users) {
  // Up in FROM ends the inner form the way Esc does; this tells the two apart.
  bool went_back = false;
  const ui::FormStep steps[] = {
      {[&] {
        // Edited as a copy, so that leaving with Esc keeps the range as it was. The number of
        // users is asked for again each time the field is entered.
        int value = range.from;
        const int last = users();
        const ui::FieldOutcome outcome = ask(fields.from, value, last);
        if (outcome == ui::FieldOutcome::leave) return ui::Move::leave;
        if (outcome == ui::FieldOutcome::back) {
          range.from = value;
          show(fields, fields.from, value);
          went_back = true;
          return ui::Move::leave;
        }
        // An empty or zero FROM selects everyone and skips the TO field: with 40 users the range
        // becomes 1..40.
        if (value == 0) {
          range.from = 1;
          range.to = last;
          show(fields, fields.from, range.from);
          show(fields, fields.to, range.to);
          return ui::Move::finish;
        }
        range.from = value;
        show(fields, fields.from, value);
        return ui::Move::next;
      }},
      {[&] {
        int value = range.to;
        const int last = users();
        const ui::FieldOutcome outcome = ask(fields.to, value, last);
        if (outcome == ui::FieldOutcome::leave) return ui::Move::leave;
        if (outcome == ui::FieldOutcome::back) {
          range.to = value;
          show(fields, fields.to, value);
          return ui::Move::back;
        }
        // Zero means up to the last user, and it is replaced before the comparison. With FROM 12
        // and 40 users, 0 gives 12..40, while 5 is refused and asked again.
        if (value == 0) value = last;
        if (value < range.from) {
          if (fields.bell_on_backwards) {
            range.to = value;
            ui::bell();
          }
          return ui::Move::again;
        }
        range.to = value;
        show(fields, fields.to, value);
        return ui::Move::next;
      }},
  };
  // A range taken earlier is re-entered at TO, the field nearest to where the user comes back
  // from; otherwise asking starts at FROM.
  range.taken = ui::run_form(steps, range.taken ? 1 : 0);
  if (range.taken) return ui::Move::next;
  return went_back ? ui::Move::back : ui::Move::leave;
}

std::string padded_user_name(const data::MasterFields& record) {
  return ui::padded(record.name().view(), 20);
}

namespace {

data::MasterRecordReader open_chosen_file(int file_choice, int row) {
  // The columns of the bar's two words, and of the note after them.
  constexpr int kCurrentColumn = 1;
  constexpr int kReadInColumn = 21;
  constexpr int kNoteColumn = 35;
  if (file_choice == 2) {
    if (auto summary = data::try_open_summary_reader()) {
      ui::write_at(kReadInColumn, row, "READ IN FILE");
      return std::move(*summary);
    }
    // Without a summary file the master file is opened instead, and the bar is rewritten to show
    // that. The remembered choice stays 2, so the summary file is tried again next time.
    ui::write_at(kCurrentColumn, row, "CURRENT FILE");
    ui::write_label(kReadInColumn, row, "READ IN FILE");
    ui::write_at(kNoteColumn, row, "kelvmast.sum file does not exist");
    return data::open_master_reader();
  }
  ui::write_at(kCurrentColumn, row, "CURRENT FILE");
  return data::open_master_reader();
}

}  // namespace

// After the outcome next, the file is open; with back or leave it is left as it was. The bar has
// to begin in column 1, because open_chosen_file writes its words at fixed columns.
ui::FieldOutcome read_file_bar(const ui::Place& bar,
                               std::optional<data::MasterRecordReader>& file) {
  const ui::FieldOutcome outcome =
      ui::read_choice_bar(bar.column, bar.row, kFileBar, ui::remembered_file_choice());
  if (outcome == ui::FieldOutcome::next) {
    // The old reader is closed before the new one is opened, even if the choice is the same.
    if (file) file->close();
    file = open_chosen_file(ui::remembered_file_choice(), bar.row);
  }
  return outcome;
}

}  // namespace kelv::reports
