// Data folders for screen tests, written through the data layer into the current folder (or
// `dir`): the password file, users in the master file with their history files, and entries
// logged the way a confirmed entry is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "scoring/bookkeeping.h"
#include "values/real6.h"

namespace kelv::testing {

struct Login {
  std::string system_password = "boss";
  int login_id = 0;
  std::string typed = "boss";  // the password given at the last login
  std::string require_passwords = "Y";
};

// A login that has full access, and one of user `id` with a personal password.
inline Login system_login() {
  return {};
}
inline Login personal_login(int id) {
  return {"boss", id, "pine", "Y"};
}

inline void write_password_file(const Login& login, std::string_view dir = {}) {
  data::RecordFile f = data::RecordFile::create(data::path_in(dir, data::kPasswordFile),
                                                data::PasswordRecord::kSize);
  const std::array<std::uint8_t, data::PasswordRecord::kSize> record0{};
  f.write(0, record0.data());
  data::PasswordRecord r;
  r.system_password = values::LStr<9>::from(login.system_password);
  r.login_id = static_cast<std::int16_t>(login.login_id);
  r.login_password = values::LStr<9>::from(login.typed);
  r.require_passwords = values::LStr<1>::from(login.require_passwords);
  data::write_password_record(f, r);
}

struct UserSpec {
  std::string name;
  std::string sex = "M";
  int weight = 150;
  int age = 40;
  bool history = true;  // a history file with its header
};

// Users 1, 2, ... in the order given.
inline void write_users(const std::vector<UserSpec>& users, std::string_view dir = {}) {
  data::RecordFile master =
      data::RecordFile::create(data::path_in(dir, data::kMasterFile), data::MasterRecord::kSize);
  int id = 0;
  for (const UserSpec& u : users) {
    data::MasterRecord m = data::new_master_record(++id);
    m.name = values::LStr<20>::from(u.name);
    m.sex = values::LStr<1>::from(u.sex);
    m.weight = static_cast<std::int16_t>(u.weight);
    m.age = static_cast<std::int16_t>(u.age);
    data::write_master(master, id, m);
    if (u.history) data::create_history_file(id, dir);
  }
}

// An entry as typed: YYMMDD, the code and its measurements (holes in `time` for golf).
struct Typed {
  std::string date;
  int code;
  double time;
  double amount = 0;
  double elevation = 0;
};

// Scored with the user's stored weight, carried into the master record and inserted into the
// history file: what a confirmed entry of the logging screen does.
inline data::HistoryRecord log_entry(int user, const Typed& t, std::string_view dir = {}) {
  data::RecordFile master = data::open_master_file(dir);
  data::MasterRecord m = data::read_master(master, user);
  data::HistoryRecord e;
  e.date = values::LStr<6>::from(t.date);
  e.code = static_cast<std::int16_t>(t.code);
  e.time = values::Real6::from_double(t.time);
  e.amount = values::Real6::from_double(t.amount);
  e.elevation = values::Real6::from_double(t.elevation);
  const scoring::EntryScore s =
      scoring::score_entry(e.code, e.time, e.amount, e.elevation, m.weight);
  e.points = s.points;
  e.calories = s.calories;
  scoring::add_entry(m, e);
  data::write_master(master, user, m);
  std::optional<data::RecordFile> history = data::try_open_history(user, dir);
  if (!history) throw std::runtime_error("no history file for user " + std::to_string(user));
  data::insert_entry(*history, e);
  return e;
}

inline data::MasterRecord read_user(int user, std::string_view dir = {}) {
  data::RecordFile master = data::open_master_file(dir);
  return data::read_master(master, user);
}

// Every record of the user's history file, header included.
inline std::vector<data::HistoryRecord> read_history_file(int user, std::string_view dir = {}) {
  std::optional<data::RecordFile> f = data::try_open_history(user, dir);
  std::vector<data::HistoryRecord> records;
  if (!f) return records;
  for (long k = 0; k < f->count(); ++k) records.push_back(data::read_history(*f, k));
  return records;
}

// Files of a small installation written record by record, for tests of the screens that read
// them. Record 0 of the password file may hold anything; record 1 is the current login.
inline void write_password_file(std::string_view require, int login_id,
                                std::string_view login_password, std::string_view system = "boss") {
  data::PasswordRecord r;
  r.system_password = values::LStr<9>::from(system);
  r.login_id = static_cast<std::int16_t>(login_id);
  r.login_password = values::LStr<9>::from(login_password);
  r.require_passwords = values::LStr<1>::from(require);
  data::RecordFile f = data::RecordFile::create(std::string(data::kPasswordFile), r.kSize);
  std::vector<std::uint8_t> bytes(data::PasswordRecord::kSize, 0xa5);
  f.write(0, bytes.data());
  data::write_password_record(f, r);
}

inline void write_master_file(const std::vector<data::MasterRecord>& users) {
  data::RecordFile f =
      data::RecordFile::create(std::string(data::kMasterFile), data::MasterRecord::kSize);
  for (const data::MasterRecord& u : users) data::write_master(f, u.user_id, u);
}

inline data::MasterRecord person(int id, std::string_view name, std::string_view sex, int weight,
                                 int age, std::string_view password = "secret") {
  data::MasterRecord r = data::new_master_record(id);
  r.personal_password = values::LStr<9>::from(password);
  r.name = values::LStr<20>::from(name);
  r.sex = values::LStr<1>::from(sex);
  r.weight = static_cast<std::int16_t>(weight);
  r.age = static_cast<std::int16_t>(age);
  return r;
}

inline data::HistoryRecord entry(std::string_view yymmdd, int code, double time,
                                 double amount = 0) {
  data::HistoryRecord e;
  e.date = values::LStr<6>::from(yymmdd);
  e.code = static_cast<std::int16_t>(code);
  e.time = values::Real6::from_double(values::stored(time));
  e.amount = values::Real6::from_double(values::stored(amount));
  return e;
}

// The history file of `user`: the header, then the entries as given (already in date order).
inline void write_history_file(int user, const std::vector<data::HistoryRecord>& entries) {
  data::RecordFile f =
      data::RecordFile::create(data::history_file_name(user), data::HistoryRecord::kSize);
  data::write_history(f, 0, data::history_header());
  long k = 1;
  for (const data::HistoryRecord& e : entries) data::write_history(f, k++, e);
}

}  // namespace kelv::testing
