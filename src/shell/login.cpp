#include "shell/login.h"

#include <cstdio>
#include <string>

#include "data/session.h"
#include "data/transaction.h"
#include "shell/menus.h"
#include "shell/program_end.h"
#include "ui/toolkit.h"
#include "values/fatal.h"

namespace kelv::shell {

using data::MasterRecord;
using data::PasswordRecord;

bool login_accepted(const PasswordRecord& login, const MasterRecord& user) {
  const bool system = login.login_password == login.system_password;
  // A deleted user's record keeps the one-space password of its blank form; it opens nothing,
  // or anyone could log in under a deleted ID by typing a space.
  const bool personal = !data::is_deleted_form(user) &&
                        login.login_password == user.personal_password &&
                        login.login_id == user.user_id;
  if (login.login_id == 0) return system;
  return system || personal;
}

MasterRecord blank_login_record() {
  MasterRecord r;
  r.user_id = 0;
  r.personal_password = values::LStr<9>::from(" ");
  r.name = values::LStr<20>::from(" ");
  r.sex = values::LStr<1>::from(" ");
  return r;
}

namespace {

// Under the credits, bright as the fields.
constexpr ui::Label kUserIdLabel{1, 23, "user ID"};
constexpr ui::Label kPasswordLabel{1, 24, "password"};
constexpr ui::Label kInvalidPassword{23, 24, "*** Invalid Password ***"};
constexpr ui::Place kUserIdField{10, 23, 3};
constexpr ui::Place kPasswordField{
    10, 24, static_cast<int>(decltype(PasswordRecord::login_password)::kCapacity)};

void write_text(const ui::Label& label) {
  ui::write_at(label.column, label.row, label.text);
}

int ask_user_id(int highest) {
  write_text(kUserIdLabel);
  int id = 0;
  const ui::Place& f = kUserIdField;
  const ui::Key key = ui::integer_field(f.column, f.row, f.width, id, 0, highest);
  if (key == ui::Key::Esc) end_program(0);
  char shown[8];
  std::snprintf(shown, sizeof shown, "%3d", id);
  ui::write_at(f.column, f.row, shown);
  return id;
}

MasterRecord read_login_user(data::RecordFile& master, int id) {
  MasterRecord user = blank_login_record();
  if (id >= 1) user = data::read_master(master, id);
  return user;
}

// Stored before judging: a rejected password stays in the file as the last login. One change,
// with the record read again inside it, so that password settings another copy saved
// meanwhile are not written back over. The rights come from this copy's own login, not from
// the file: a record the disk refuses only goes unstored, said on the status line.
void store_try(data::RecordFile& password_file, PasswordRecord& record) {
  try {
    values::FileFailureTrap trap;
    data::Transaction change;
    data::PasswordRecord current = data::read_password_record(password_file);
    current.login_id = record.login_id;
    current.login_password = record.login_password;
    data::write_password_record(password_file, current);
    change.commit();
    record = current;
    set_status_line({});
  } catch (const values::FileFailure& failure) {
    ui::bell();
    set_status_line(std::string("login not stored: ") + failure.what());
    show_status_line();
  }
}

}  // namespace

void run_login(data::RecordFile& password_file, PasswordRecord& record) {
  MasterRecord user;
  {
    data::RecordFile master = data::open_master_file();
    const int id = ask_user_id(static_cast<int>(master.count()));
    record.login_id = static_cast<std::int16_t>(id);
    user = read_login_user(master, id);
  }
  for (int attempts = 0;;) {
    write_text(kPasswordLabel);
    std::string typed;
    const ui::Place& f = kPasswordField;
    if (ui::masked_field(f.column, f.row, f.width, typed) == ui::Key::Esc) end_program(0);
    record.login_password = values::LStr<9>::from(typed);
    store_try(password_file, record);
    if (login_accepted(record, user)) {
      data::set_session_login(record.login_id, record.login_password);
      return;
    }
    if (++attempts == kLoginTries) end_program(0);
    ui::bell();
    write_text(kInvalidPassword);
  }
}

}  // namespace kelv::shell
