#include "shell/login.h"

#include <cstdio>
#include <string>

#include "data/transaction.h"
#include "shell/program_end.h"
#include "ui/toolkit.h"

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

int ask_user_id(int highest) {
  ui::write_at(1, 23, "user ID");
  int id = 0;
  const ui::Key key = ui::integer_field(10, 23, 3, id, 0, highest);
  if (key == ui::Key::Esc) end_program(0);
  char shown[8];
  std::snprintf(shown, sizeof shown, "%3d", id);
  ui::write_at(10, 23, shown);
  return id;
}

MasterRecord read_login_user(data::RecordFile& master, int id) {
  MasterRecord user = blank_login_record();
  if (id >= 1) user = data::read_master(master, id);
  return user;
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
    ui::write_at(1, 24, "password");
    std::string typed;
    if (ui::masked_field(10, 24, 9, typed) == ui::Key::Esc) end_program(0);
    record.login_password = values::LStr<9>::from(typed);
    // Stored before judging: a rejected password stays in the file as the last login. One
    // change, with the record read again inside it, so that password settings another copy
    // saved meanwhile are not written back over.
    {
      data::Transaction change;
      data::PasswordRecord current = data::read_password_record(password_file);
      current.login_id = record.login_id;
      current.login_password = record.login_password;
      data::write_password_record(password_file, current);
      change.commit();
      record = current;
    }
    if (login_accepted(record, user)) return;
    if (++attempts == kLoginTries) end_program(0);
    ui::bell();
    ui::write_at(23, 24, "*** Invalid Password ***");
  }
}

}  // namespace kelv::shell
