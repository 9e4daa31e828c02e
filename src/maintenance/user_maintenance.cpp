#include "maintenance/user_maintenance.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "data/access.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "data/users.h"
#include "maintenance/screen_steps.h"
#include "ui/toolkit.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::maintenance {

namespace {

using data::MasterRecord;
using ui::Key;

std::string month_label(std::string_view month, std::string_view legend) {
  if (legend.empty()) return std::string(month);
  return std::string(month) + std::string(63, ' ') + std::string(legend);
}

void draw_labels(int n) {
  ui::clear_screen();
  write_label(30, 1, "KELVORAN PELTRANOVIX");
  write_label(29, 2, "ADD/CHANGE/DELETE USERS");
  write_label(1, 4, "USER ID             (TO ADD AN ID ENTER     )");
  write_label(1, 5, "PPW                 (PERSONAL PASSWORD)");
  write_label(1, 6, "NAME");
  write_label(1, 7, "ADDRESS                                   SEX          (M/F)");
  write_label(1, 8, "CITY,ST                                   WEIGHT       (REGULARLY UPDATE)");
  write_label(1, 9, "ZIP                                       AGE");
  write_label(1, 10, "       PREV YR   CURR YR          CURR YR        PREV YR   CURR YR");
  write_label(1, 11, "          AEROBIC PTS            CALORIES         FITNESS LEVELS");
  constexpr std::string_view kLegends[] = {"",
                                           "",
                                           "",
                                           "1 = very poor",
                                           "2 = poor",
                                           "3 = fair",
                                           "4 = good",
                                           "5 = excellent",
                                           "6 = superior",
                                           "",
                                           "TEST FIT LVL",
                                           ""};
  for (int m = 0; m < data::kMonths; ++m)
    write_label(1, 12 + m, month_label(values::month_name(m + 1).short_upper, kLegends[m]));
  if (n >= data::kHighestUser) {
    // IDs have three digits: there is no next one to offer.
    write_label(21, 4, "(THE FOLDER IS FULL: 999 USERS)");
  } else {
    ui::write_at(41, 4, std::to_string(n + 1));
  }
}

void show_user_id(int id) {
  char shown[8];
  std::snprintf(shown, sizeof shown, "%3d", id);
  ui::write_at(9, 4, shown);
}

std::string month_line(const MasterRecord& r, int m) {
  std::string line = values::format_real(r.prev_points[m].value(), 6, 1) + "   " +
                     values::format_real(r.points[m].value(), 6, 1) + std::string(11, ' ') +
                     values::format_real(r.calories[m].value(), 7, 1) + std::string(14, ' ') +
                     std::to_string(r.prev_fitness_level[m]) + std::string(5, ' ') +
                     std::to_string(r.fitness_level[m]);
  if (m == data::kMonths - 1) line += std::string(9, ' ') + values::format_int(r.test_fit_level, 1);
  return line;
}

void show_number(int column, int row, int value) {
  ui::write_at(column, row, padded(std::to_string(value), 3));
}

void show_record(const MasterRecord& r) {
  // The personal password is a secret: it never stands on the screen in plain characters.
  ui::write_at(9, 5, padded(masked(r.personal_password.view()), 9));
  ui::write_at(9, 6, padded(r.name.view(), 20));
  ui::write_at(9, 7, padded(r.address.view(), 25));
  ui::write_at(9, 8, padded(r.city_state.view(), 25));
  ui::write_at(9, 9, padded(r.zip.view(), 25));
  ui::write_at(52, 7, padded(r.sex.view(), 1));
  show_number(50, 8, r.weight);
  show_number(50, 9, r.age);
  for (int m = 0; m < data::kMonths; ++m) ui::write_at(9, 12 + m, month_line(r, m));
}

template <std::size_t N>
Key edit_text(int column, int row, values::LStr<N>& stored, bool secret = false) {
  std::string value = stored.str();
  const Key key = secret ? ui::masked_field(column, row, static_cast<int>(N), value)
                         : ui::text_field(column, row, static_cast<int>(N), value);
  if (key == Key::Esc) return key;
  stored = values::LStr<N>::from(value);
  ui::write_at(column, row, padded(secret ? masked(value) : value, N));
  return key;
}

Key edit_number(int column, int row, std::int16_t& stored) {
  int value = stored;
  const Key key = ui::integer_field(column, row, 3, value, 0, 999);
  if (key == Key::Esc) return key;
  stored = static_cast<std::int16_t>(value);
  show_number(column, row, value);
  return key;
}

Key edit_sex(MasterRecord& r) {
  for (;;) {
    const Key key = edit_text(52, 7, r.sex);
    if (key == Key::Esc || data::is_sex(r.sex.view())) return key;
  }
}

// The fields this screen edits; the rest of a record belongs to logging, the viewer and year end.
void copy_changed_personal_fields(const MasterRecord& loaded, const MasterRecord& edited,
                                  MasterRecord& onto) {
  const auto copy = [](const auto& was, const auto& now, auto& field) {
    if (!(now == was)) field = now;
  };
  copy(loaded.personal_password, edited.personal_password, onto.personal_password);
  copy(loaded.name, edited.name, onto.name);
  copy(loaded.address, edited.address, onto.address);
  copy(loaded.city_state, edited.city_state, onto.city_state);
  copy(loaded.zip, edited.zip, onto.zip);
  copy(loaded.sex, edited.sex, onto.sex);
  copy(loaded.weight, edited.weight, onto.weight);
  copy(loaded.age, edited.age, onto.age);
}

enum class Saved { yes, no_free_id, deleted_meanwhile };

// One change on the records as they are on file now: an edit carries over only the fields
// changed on the screen, so whatever another copy wrote meanwhile (entries logged, other
// fields edited) stays, and a user another copy deleted meanwhile stays deleted; a new user
// takes the next free ID, which another copy may have taken since the screen showed it.
Saved save(data::RecordFile& master, int id, bool adding, bool refilling,
           const MasterRecord& loaded, const MasterRecord& edited) {
  clear_row_from(31, 24);
  ui::write_at(34, 24, "updating master record...");
  data::Transaction change;
  MasterRecord r = edited;
  if (adding) {
    id = static_cast<int>(master.count()) + 1;
    if (id > data::kHighestUser) return Saved::no_free_id;
    r.user_id = static_cast<std::int16_t>(id);
  } else {
    r = data::read_master(master, id);
    if (data::is_deleted_form(r) && !refilling) return Saved::deleted_meanwhile;
    // A deleted user's ID filled in again starts from a blank record, not from the deleted
    // form's one-space password and texts.
    if (data::is_deleted_form(r)) r = data::new_master_record(id);
    copy_changed_personal_fields(loaded, edited, r);
  }
  data::save_user(master, id, r);
  change.commit();
  return Saved::yes;
}

void erase(data::RecordFile& master, int id) {
  clear_row_from(18, 24);
  ui::write_at(21, 24, "deleting master record...");
  data::Transaction change;
  data::delete_user(master, id);
  change.commit();
}

// Said after the change is left, never while it is active.
void say_not_saved(Saved why) {
  ui::bell();
  clear_row_from(1, 24);
  ui::write_at(1, 24,
               why == Saved::no_free_id
                   ? "no user ID is free any more - hit any 'key' to continue"
                   : "another copy deleted this user meanwhile - hit any 'key' to continue");
  ui::wait_key();
}

bool is_answer(const std::string& answer, char letter) {
  return answer.size() == 1 && (answer[0] == letter || answer[0] == letter - 'a' + 'A');
}

enum class Step { user_id, password, name, address, city_state, zip, sex, weight, age, confirm };

Step before(Step s) {
  return static_cast<Step>(static_cast<int>(s) - 1);
}
Step after(Step s) {
  return static_cast<Step>(static_cast<int>(s) + 1);
}

enum class Done { next_user, leave };

// One user on the screen: chosen, loaded, edited and saved, deleted or left alone. `id` is
// the ID field's value, which the next screen offers again.
Done one_user(data::RecordFile& master, const data::PasswordRecord& login, bool full_access,
              int& id) {
  const int n = static_cast<int>(master.count());
  draw_labels(n);
  MasterRecord loaded;  // as read before the editing
  MasterRecord r;
  bool refilling = false;  // a deleted user's ID, shown as a blank record
  Step step = Step::user_id;
  for (;;) {
    Key key = Key::Enter;
    switch (step) {
      case Step::user_id: {
        if (full_access) {
          do {
            key = ui::integer_field(9, 4, 3, id, 0, std::min(n + 1, data::kHighestUser));
          } while (key == Key::Up);
          if (key == Key::Esc || id == 0) return Done::leave;
        } else {
          id = login.login_id;
          // Without full access there is only the own, existing record: adding a user is for
          // the person in charge.
          if (id < 1 || id > n) return Done::leave;
        }
        r = data::new_master_record(id);
        if (id <= n) r = data::read_master(master, id);
        refilling = id <= n && data::is_deleted_form(r);
        if (refilling) r = data::new_master_record(id);
        loaded = r;
        show_user_id(id);
        show_record(r);
        key = Key::Enter;
        break;
      }
      case Step::password:
        key = edit_text(9, 5, r.personal_password, true);
        break;
      case Step::name:
        key = edit_text(9, 6, r.name);
        break;
      case Step::address:
        key = edit_text(9, 7, r.address);
        break;
      case Step::city_state:
        key = edit_text(9, 8, r.city_state);
        break;
      case Step::zip:
        key = edit_text(9, 9, r.zip);
        break;
      case Step::sex:
        key = edit_sex(r);
        break;
      case Step::weight:
        key = edit_number(50, 8, r.weight);
        break;
      case Step::age:
        key = edit_number(50, 9, r.age);
        break;
      case Step::confirm: {
        // The questions are prompts, bright as the answer fields; only the labels are dim.
        ui::write_at(4, 24, "OK (Y) OR (D) TO DELETE ?");
        std::string answer;
        key = ui::text_field(30, 24, 1, answer);
        if (key == Key::Esc) return Done::leave;
        if (key == Key::Up) {
          ui::write_at(30, 24, answer.empty() ? " " : answer);
          break;
        }
        if (is_answer(answer, 'y')) {
          const Saved saved = save(master, id, id > n, refilling, loaded, r);
          if (saved != Saved::yes) say_not_saved(saved);
        } else if (is_answer(answer, 'd')) {
          ui::write_at(4, 24, "DELETE (D) ?                    ");
          ui::bell();
          std::string second;
          key = ui::text_field(17, 24, 1, second);
          if (key == Key::Esc) return Done::leave;
          // Going back is not a yes: the first question is asked again.
          if (key == Key::Up) {
            clear_row_from(1, 24);
            continue;
          }
          if (is_answer(second, 'd')) erase(master, id);
        }
        return full_access ? Done::next_user : Done::leave;
      }
    }
    if (key == Key::Esc) return Done::leave;
    step = key == Key::Up ? before(step) : after(step);
  }
}

}  // namespace

void run_user_maintenance() {
  ui::set_background(ui::standard_background());
  const data::PasswordRecord login = data::read_current_login();
  const bool full_access = data::has_full_access(login);
  data::RecordFile master = data::open_master_file();
  FirstCharacterEditing editing;
  int id = 0;
  while (one_user(master, login, full_access, id) == Done::next_user) {
  }
}

}  // namespace kelv::maintenance
