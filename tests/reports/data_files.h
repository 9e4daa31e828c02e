// Data files of a small installation, written into the current folder, for tests of the
// screens that read them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"

namespace kelv::testing_support {

// Record 0 of the password file may hold anything; record 1 is the current login.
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

}  // namespace kelv::testing_support
