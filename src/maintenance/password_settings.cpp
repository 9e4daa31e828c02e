#include "maintenance/password_settings.h"

#include <string>

#include "data/access.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "maintenance/screen_steps.h"
#include "ui/refusal_screen.h"
#include "ui/toolkit.h"

namespace kelv::maintenance {

namespace {

using ui::Key;

void draw_screen(const data::PasswordRecord& record) {
  ui::clear_screen();
  write_label(30, 1, "KELVORAN PELTRANOVIX");
  write_label(31, 2, "REQUIRE PASSWORDS");
  write_label(1, 4, "SYSTEM PASSWORD            (9 CHARS MAXIMUM)");
  constexpr std::string_view kExplanation[] = {
      "REQUIRE",
      "PASSWORDS (Y)             'Y'  Indicates all users will be required to enter",
      "                               their numeric ID along with their personal     ",
      "                               password allowing them to access just their own",
      "                               aerobic data.  The system password displayed   ",
      "                               above, allows the person in charge of the      ",
      "                               system to have complete access to all user     ",
      "                               data.",
  };
  int row = 6;
  for (std::string_view line : kExplanation) write_label(1, row++, line);
  // Whoever stands behind the person in charge sees how long the password is, nothing more.
  ui::write_at(17, 4, masked(record.system_password.view()));
  ui::write_at(17, 7, record.require_passwords.view());
}

enum class Step { system_password, flag, confirm };

// Edits the two settings; true when they are confirmed for writing.
bool edit_settings(data::PasswordRecord& record) {
  std::string password = record.system_password.str();
  std::string flag = record.require_passwords.str();
  Step step = Step::system_password;
  for (;;) {
    switch (step) {
      case Step::system_password: {
        const Key key = ui::masked_field(17, 4, 9, password);
        if (key == Key::Esc) return false;
        ui::write_at(17, 4, padded(masked(password), 9));
        if (key != Key::Up) step = Step::flag;
        break;
      }
      case Step::flag: {
        const Key key = ui::text_field(17, 7, 1, flag);
        if (key == Key::Esc) return false;
        ui::write_at(17, 7, padded(flag, 1));
        step = key == Key::Up ? Step::system_password : Step::confirm;
        break;
      }
      case Step::confirm: {
        ui::write_at(4, 24, "OK (Y) ?");  // a prompt, bright; only the labels are dim
        bool yes = true;
        const Key key = ui::yes_no_field(13, 24, yes);
        if (key == Key::Esc) return false;
        if (key == Key::Up) {
          ui::write_at(13, 24, "Y");
          step = Step::flag;
          break;
        }
        if (!yes) return false;
        record.system_password = values::LStr<9>::from(password);
        record.require_passwords = values::LStr<1>::from(flag);
        return true;
      }
    }
  }
}

}  // namespace

void run_password_settings() {
  ui::set_background(ui::standard_background());
  data::RecordFile password_file = data::open_password_file();
  data::PasswordRecord record = data::read_password_record(password_file);
  if (!data::has_full_access(record)) {
    ui::refusal_screen();
    return;
  }
  draw_screen(record);
  FirstCharacterEditing editing;
  if (!edit_settings(record)) return;
  ui::write_at(24, 24, "updating system password...");
  // Only the two settings, on the record as it is now: a login another copy stored meanwhile
  // stays.
  data::Transaction change;
  data::PasswordRecord current = data::read_password_record(password_file);
  current.system_password = record.system_password;
  current.require_passwords = record.require_passwords;
  data::write_password_record(password_file, current);
  change.commit();
}

}  // namespace kelv::maintenance
