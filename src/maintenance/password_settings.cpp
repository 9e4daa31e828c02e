/*
 * Lets someone with full access change the system password and the flag that makes passwords
 * required. The record read at the start serves the access check, fills the screen and takes the
 * confirmed edits. The form works on copies of the two values, and nothing is written unless it
 * finishes with a yes. After that the values are carried onto a freshly read record, which is
 * written inside one transaction.
 */
#include "maintenance/password_settings.h"

#include <string>
#include <string_view>

#include "data/access.h"
#include "data/record_file.h"
#include "data/session.h"
#include "data/transaction.h"
#include "maintenance/masked.h"
#include "ui/refusal_screen.h"
#include "ui/toolkit.h"

namespace kelv::maintenance {

namespace {

using ui::Key;
using ui::Move;

using SystemPassword = decltype(data::PasswordRecord::system_password);
using RequireFlag = decltype(data::PasswordRecord::require_passwords);

// The width is the capacity of the stored field and follows it if it changes; the "9 CHARS
// MAXIMUM" in the label is plain text and does not.
constexpr ui::Place kSystemPasswordField{17, 4, static_cast<int>(SystemPassword::kCapacity)};
constexpr ui::Place kRequireField{17, 7, static_cast<int>(RequireFlag::kCapacity)};
constexpr ui::Place kOkPrompt{4, 24};
constexpr ui::Place kOkField{13, 24, 1};

// The runs of blanks in rows 4 and 7 leave room for the fields, which start at column 17.
constexpr ui::Label kLabels[] = {
    {30, 1, "KELVORAN PELTRANOVIX"},
    {31, 2, "REQUIRE PASSWORDS"},
    {1, 4, "SYSTEM PASSWORD            (9 CHARS MAXIMUM)"},
    {1, 6, "REQUIRE"},
    {1, 7, "PASSWORDS (Y)             'Y'  Indicates all users will be required to enter"},
    {1, 8, "                               their numeric ID along with their personal     "},
    {1, 9, "                               password allowing them to access just their own"},
    {1, 10, "                               aerobic data.  The system password displayed   "},
    {1, 11, "                               above, allows the person in charge of the      "},
    {1, 12, "                               system to have complete access to all user     "},
    {1, 13, "                               data."},
};

void draw_screen(const data::PasswordRecord& record) {
  ui::clear_screen();
  ui::draw_labels(kLabels);
  // Whoever stands behind the person in charge sees how long the password is, nothing more.
  ui::write_at(kSystemPasswordField.column, kSystemPasswordField.row,
               masked(record.system_password.view()));
  ui::write_at(kRequireField.column, kRequireField.row, record.require_passwords.view());
}

// Edits the two settings; true when they are confirmed for writing.
bool edit_settings(data::PasswordRecord& record) {
  // The steps capture these copies by reference, so `record` stays as read until the form has
  // finished.
  std::string password = record.system_password.str();
  std::string flag = record.require_passwords.str();
  const ui::FormStep steps[] = {
      {[&] {
        const ui::Place& f = kSystemPasswordField;
        const Key key = ui::masked_field(f.column, f.row, f.width, password);
        if (key != Key::Esc) ui::write_at(f.column, f.row, ui::fitted(masked(password), f.width));
        return ui::move_for(key);
      }},
      {[&] {
        const ui::Place& f = kRequireField;
        const Key key = ui::text_field(f.column, f.row, f.width, flag);
        if (key != Key::Esc) ui::write_at(f.column, f.row, ui::fitted(flag, f.width));
        return ui::move_for(key);
      }},
      {[&] {
        // A prompt, bright; only the labels are dim.
        ui::write_at(kOkPrompt.column, kOkPrompt.row, "OK (Y) ?");
        bool yes = true;
        const Key key = ui::yes_no_field(kOkField.column, kOkField.row, yes);
        // Up is tested before the answer, so going back counts as neither yes nor no.
        if (key == Key::Up) {
          ui::write_at(kOkField.column, kOkField.row, "Y");
          return Move::back;
        }
        // `yes` starts out true, so Esc needs its own test: an answer left untouched would
        // otherwise confirm the change.
        if (key == Key::Esc || !yes) return Move::leave;
        return Move::finish;
      }},
  };
  if (!ui::run_form(steps)) return false;
  record.system_password = SystemPassword::from(password);
  record.require_passwords = RequireFlag::from(flag);
  return true;
}

}  // namespace

void run_password_settings() {
  ui::set_background(ui::standard_background());
  data::RecordFile password_file = data::open_password_file();
  data::PasswordRecord record = data::read_password_record(password_file);
  // The check comes before any drawing, so a refused user does not even see the length of the
  // password.
  if (!data::has_full_access(data::with_session_login(record))) {
    ui::refusal_screen();
    return;
  }
  draw_screen(record);
  ui::FirstCharacterEditing editing;
  if (!edit_settings(record)) return;
  ui::write_at(24, 24, "updating system password...");
  // Only the two settings, on the record as it is now: a login another copy stored meanwhile
  // stays.
  data::Transaction change;
  // Read again after the transaction is opened, so that this read and the write below belong to
  // one change. Writing `record` instead would put its other fields back to what they were when
  // the screen opened.
  data::PasswordRecord current = data::read_password_record(password_file);
  current.system_password = record.system_password;
  current.require_passwords = record.require_passwords;
  data::write_password_record(password_file, current);
  change.commit();
}

}  // namespace kelv::maintenance
