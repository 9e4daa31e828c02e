#include "maintenance/user_maintenance.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "data/access.h"
#include "data/history_file.h"
#include "data/record_file.h"
#include "data/transaction.h"
#include "data/users.h"
#include "maintenance/masked.h"
#include "ui/refusal_screen.h"
#include "ui/toolkit.h"
#include "values/date.h"
#include "values/number_format.h"

namespace kelv::maintenance {

namespace {

using data::MasterRecord;
using ui::Key;
using ui::Move;

constexpr ui::Place kUserIdField{9, 4, 3};
constexpr ui::Place kNextId{41, 4};  // inside the ID label's "(TO ADD AN ID ENTER     )"
constexpr ui::Place kFirstMonth{ui::kYearTableValuesColumn, 12};  // January; a row a month below
constexpr ui::Place kOkPrompt{4, 24};
constexpr ui::Place kOkField{30, 24, 1};
constexpr ui::Place kDeleteField{17, 24, 1};

constexpr ui::Label kLabels[] = {
    {30, 1, "KELVORAN PELTRANOVIX"},
    {29, 2, "ADD/CHANGE/DELETE USERS"},
    {1, 4, "USER ID             (TO ADD AN ID ENTER     )"},
    {1, 5, "PPW                 (PERSONAL PASSWORD)"},
    {1, 6, "NAME"},
    {1, 7, "ADDRESS                                   SEX          (M/F)"},
    {1, 8, "CITY,ST                                   WEIGHT       (REGULARLY UPDATE)"},
    {1, 9, "ZIP                                       AGE"},
    {1, 10, ui::kYearTableHeading[0]},
    {1, 11, ui::kYearTableHeading[1]},
};

// Beside the months, by month.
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

std::string month_label(std::string_view month, std::string_view legend) {
  if (legend.empty()) return std::string(month);
  return std::string(month) + std::string(63, ' ') + std::string(legend);
}

void draw_labels(int n) {
  ui::clear_screen();
  ui::draw_labels(kLabels);
  for (int m = 0; m < data::kMonths; ++m)
    ui::write_label(1, kFirstMonth.row + m,
                    month_label(values::month_name(m + 1).short_upper, kLegends[m]));
  if (n >= data::kHighestUser) {
    // IDs have three digits: there is no next one to offer.
    ui::write_label(21, kUserIdField.row,
                    "(THE FOLDER IS FULL: " + std::to_string(data::kHighestUser) + " USERS)");
  } else {
    ui::write_at(kNextId.column, kNextId.row, std::to_string(n + 1));
  }
}

void show_user_id(int id) {
  ui::write_at(kUserIdField.column, kUserIdField.row, values::format_int(id, kUserIdField.width));
}

std::string month_line(const MasterRecord& r, int m) {
  std::string line =
      ui::year_table_values(r.prev_points[m].value(), r.points[m].value(), r.calories[m].value(),
                            r.prev_fitness_level[m], r.fitness_level[m]);
  if (m == data::kMonths - 1) line += std::string(9, ' ') + values::format_int(r.test_fit_level, 1);
  return line;
}

void show_text(const ui::Place& f, std::string_view text) {
  ui::write_at(f.column, f.row, ui::fitted(text, static_cast<std::size_t>(f.width)));
}

void show_number(const ui::Place& f, int value) {
  show_text(f, std::to_string(value));
}

template <std::size_t N>
Key edit_text(const ui::Place& f, values::LStr<N>& stored, bool secret = false) {
  std::string value = stored.str();
  const Key key = secret ? ui::masked_field(f.column, f.row, f.width, value)
                         : ui::text_field(f.column, f.row, f.width, value);
  if (key == Key::Esc) return key;
  stored = values::LStr<N>::from(value);
  show_text(f, secret ? masked(value) : value);
  return key;
}

Key edit_number(const ui::Place& f, std::int16_t& stored, int highest) {
  int value = stored;
  const Key key = ui::integer_field(f.column, f.row, f.width, value, 0, highest);
  if (key == Key::Esc) return key;
  stored = static_cast<std::int16_t>(value);
  show_number(f, value);
  return key;
}

// How the screen takes a field.
enum class Taking { text, secret, sex, number };

// A field the screen edits and where it stands.
template <class T>
struct OnScreen {
  T MasterRecord::*member;
  ui::Place place;
  Taking taking;
  int highest = 0;  // of a number
};

template <class T>
constexpr OnScreen<T> text_at(int column, int row, T MasterRecord::*member,
                              Taking taking = Taking::text) {
  return {member, {column, row, static_cast<int>(T::kCapacity)}, taking};
}

constexpr OnScreen<std::int16_t> number_at(int column, int row, std::int16_t MasterRecord::*member,
                                           int highest) {
  return {member, {column, row, 3}, Taking::number, highest};
}

// The fields this screen edits, in the order asked: what it shows, edits and saves of a record
// all comes from here. The rest of a record belongs to logging, the viewer and year end.
constexpr auto kFields = std::tuple{
    text_at(9, 5, &MasterRecord::personal_password, Taking::secret),
    text_at(9, 6, &MasterRecord::name),
    text_at(9, 7, &MasterRecord::address),
    text_at(9, 8, &MasterRecord::city_state),
    text_at(9, 9, &MasterRecord::zip),
    text_at(52, 7, &MasterRecord::sex, Taking::sex),
    number_at(50, 8, &MasterRecord::weight, data::kHighestWeight),
    number_at(50, 9, &MasterRecord::age, data::kHighestAge),
};
// The personal password and every personal field: a field added to the record stands here too.
static_assert(std::tuple_size_v<decltype(kFields)> ==
              std::tuple_size_v<decltype(data::kPersonalLayout)> + 1);

template <class T>
void show_field(const OnScreen<T>& f, const MasterRecord& r) {
  const T& value = r.*f.member;
  if constexpr (std::is_same_v<T, std::int16_t>) {
    show_number(f.place, value);
  } else {
    // The personal password is a secret: it never stands on the screen in plain characters.
    show_text(f.place, f.taking == Taking::secret ? masked(value.view()) : value.view());
  }
}

template <class T>
Move edit_field(const OnScreen<T>& f, MasterRecord& r) {
  T& value = r.*f.member;
  if constexpr (std::is_same_v<T, std::int16_t>) {
    return ui::move_for(edit_number(f.place, value, f.highest));
  } else {
    const Key key = edit_text(f.place, value, f.taking == Taking::secret);
    // Anything but M or F is asked again, Up or not.
    if (f.taking == Taking::sex && key != Key::Esc && !data::is_sex(value.view())) {
      return Move::again;
    }
    return ui::move_for(key);
  }
}

void show_record(const MasterRecord& r) {
  data::for_each_field(kFields, [&](const auto& f) { show_field(f, r); });
  for (int m = 0; m < data::kMonths; ++m)
    ui::write_at(kFirstMonth.column, kFirstMonth.row + m, month_line(r, m));
}

void copy_changed_personal_fields(const MasterRecord& loaded, const MasterRecord& edited,
                                  MasterRecord& onto) {
  data::for_each_field(kFields, [&](const auto& f) {
    if (!(edited.*f.member == loaded.*f.member)) onto.*f.member = edited.*f.member;
  });
}

enum class Saved { yes, no_free_id, deleted_meanwhile };

// One change on the records as they are on file now: an edit carries over only the fields
// changed on the screen, so whatever another copy wrote meanwhile (entries logged, other
// fields edited) stays, and a user another copy deleted meanwhile stays deleted; a new user
// takes the next free ID, which another copy may have taken since the screen showed it.
Saved save(data::RecordFile& master, int id, bool adding, bool refilling,
           const MasterRecord& loaded, const MasterRecord& edited) {
  ui::clear_row_from(31, 24);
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
  ui::clear_row_from(18, 24);
  ui::write_at(21, 24, "deleting master record...");
  data::Transaction change;
  data::delete_user(master, id);
  change.commit();
}

// Said after the change is left, never while it is active.
void say_not_saved(Saved why) {
  ui::bell();
  ui::clear_row_from(1, 24);
  ui::write_at(1, 24,
               why == Saved::no_free_id
                   ? "no user ID is free any more - hit any 'key' to continue"
                   : "another copy deleted this user meanwhile - hit any 'key' to continue");
  ui::wait_key();
}

bool is_answer(const std::string& answer, char letter) {
  return answer.size() == 1 && (answer[0] == letter || answer[0] == letter - 'a' + 'A');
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

  // Up on the password comes back here and reads the user afresh: the edits so far are dropped.
  const auto choose_user = [&] {
    if (full_access) {
      const ui::Place& f = kUserIdField;
      const Key key =
          ui::integer_field(f.column, f.row, f.width, id, 0, std::min(n + 1, data::kHighestUser));
      if (key == Key::Up) return Move::again;
      if (key == Key::Esc || id == 0) return Move::leave;
    } else {
      id = login.login_id;
      // Without full access there is only the own, existing record: adding a user is for
      // the person in charge, and a login without a record (ID 0 once passwords are
      // required) is refused as the other functions refuse it.
      if (id < 1 || id > n) {
        ui::refusal_screen();
        return Move::leave;
      }
    }
    r = data::new_master_record(id);
    if (id <= n) r = data::read_master(master, id);
    refilling = id <= n && data::is_deleted_form(r);
    if (refilling) r = data::new_master_record(id);
    loaded = r;
    show_user_id(id);
    show_record(r);
    return Move::next;
  };

  const auto confirm = [&] {
    // The questions are prompts, bright as the answer fields; only the labels are dim.
    ui::write_at(kOkPrompt.column, kOkPrompt.row, "OK (Y) OR (D) TO DELETE ?");
    std::string answer;
    Key key = ui::text_field(kOkField.column, kOkField.row, kOkField.width, answer);
    if (key == Key::Esc) return Move::leave;
    if (key == Key::Up) {
      ui::write_at(kOkField.column, kOkField.row, answer.empty() ? " " : answer);
      return Move::back;
    }
    if (is_answer(answer, 'y')) {
      const Saved saved = save(master, id, id > n, refilling, loaded, r);
      if (saved != Saved::yes) say_not_saved(saved);
    } else if (is_answer(answer, 'd')) {
      ui::write_at(kOkPrompt.column, kOkPrompt.row, "DELETE (D) ?                    ");
      ui::bell();
      std::string second;
      key = ui::text_field(kDeleteField.column, kDeleteField.row, kDeleteField.width, second);
      if (key == Key::Esc) return Move::leave;
      // Going back is not a yes: the first question is asked again.
      if (key == Key::Up) {
        ui::clear_row_from(1, kOkPrompt.row);
        return Move::again;
      }
      if (is_answer(second, 'd')) erase(master, id);
    }
    return Move::finish;
  };

  std::vector<ui::FormStep> steps = {{choose_user}};
  data::for_each_field(
      kFields, [&](const auto& f) { steps.push_back({[&f, &r] { return edit_field(f, r); }}); });
  steps.push_back({confirm});
  if (!ui::run_form(steps)) return Done::leave;
  return full_access ? Done::next_user : Done::leave;
}

}  // namespace

void run_user_maintenance() {
  ui::set_background(ui::standard_background());
  const data::PasswordRecord login = data::read_current_login();
  const bool full_access = data::has_full_access(login);
  data::RecordFile master = data::open_master_file();
  ui::FirstCharacterEditing editing;
  int id = 0;
  while (one_user(master, login, full_access, id) == Done::next_user) {
  }
}

}  // namespace kelv::maintenance
