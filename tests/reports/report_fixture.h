// A small installation for the report tests, written into the current folder:
//   user 1  entries from January to April, enough for a second detail page, the page break
//           falling on the change from February to March
//   user 2  no history file
//   user 3  deleted, its history file holding the header alone
//   user 4  two entries in February, two in December
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "scoring/bookkeeping.h"

namespace kelv::reports::test {

struct Logged {
  int code;
  double time;
  double amount = 0;
  double elevation = 0;
};

// Entries that between them show every column and unit of the detail line.
inline const std::vector<Logged>& entry_kinds() {
  static const std::vector<Logged> kinds = {
      {1, 30, 2.25},    {13, 18},      {28, 20, 4.5, 10}, {40, 30},    {3, 25, 800},
      {35, 45.5, 60},   {9, 30, 18.5}, {12, 15, 120},     {16, 60, 3}, {27, 20},
      {1, 12.25, 1.25}, {49, 0.5},     {2, 45, 11.05},    {22, 40, 6}, {45, 30, 40},
  };
  return kinds;
}

inline data::HistoryRecord entry_on(const std::string& yymmdd, const Logged& l,
                                    std::int16_t weight) {
  data::HistoryRecord e;
  e.date = values::LStr<6>::from(yymmdd);
  e.code = static_cast<std::int16_t>(l.code);
  e.time = values::Real6::from_double(l.time);
  e.amount = values::Real6::from_double(l.amount);
  e.elevation = values::Real6::from_double(l.elevation);
  const scoring::EntryScore score =
      scoring::score_entry(l.code, e.time, e.amount, e.elevation, weight);
  e.points = score.points;
  e.calories = score.calories;
  return e;
}

inline std::string day(int month, int d) {
  const std::string mm = (month < 10 ? "0" : "") + std::to_string(month);
  const std::string dd = (d < 10 ? "0" : "") + std::to_string(d);
  return "91" + mm + dd;
}

inline data::MasterRecord person(int id, std::string_view name, std::string_view sex,
                                 std::int16_t weight) {
  data::MasterRecord m = data::new_master_record(id);
  m.personal_password = values::LStr<9>::from("pw" + std::to_string(id));
  m.name = values::LStr<20>::from(name);
  m.address = values::LStr<25>::from("12 Elm Street");
  m.sex = values::LStr<1>::from(sex);
  m.weight = weight;
  m.age = 40;
  for (int k = 0; k < data::kMonths; ++k) {
    m.prev_points[static_cast<std::size_t>(k)] = values::Real6::from_double(20.25 + 3 * k);
    m.prev_fitness_level[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(1 + k % 6);
  }
  return m;
}

// Logs the entries through the bookkeeping every screen uses.
inline void log_all(data::MasterRecord& m, const std::vector<data::HistoryRecord>& entries) {
  data::create_history_file(m.user_id);
  data::RecordFile history = *data::try_open_history(m.user_id);
  for (const data::HistoryRecord& e : entries) {
    scoring::add_entry(m, e);
    data::insert_entry(history, e);
  }
}

// January 25 entries, February 28: with the four header lines and January's block, February's
// last entry leaves the page at 60 lines, so March's first entry starts page 2.
constexpr int kJanuaryEntries = 25;
constexpr int kFebruaryEntries = 28;

// Written afresh each time, history files included.
inline void write_installation(bool full_access = true, int login_id = 1) {
  for (int u = 1; u <= 4; ++u) data::erase_file(data::history_file_name(u));
  {
    data::RecordFile pw =
        data::RecordFile::create(std::string(data::kPasswordFile), data::PasswordRecord::kSize);
    data::PasswordRecord r;
    r.system_password = values::LStr<9>::from("sys");
    r.login_id = static_cast<std::int16_t>(login_id);
    r.login_password = values::LStr<9>::from(full_access ? "sys" : "pw" + std::to_string(login_id));
    r.require_passwords = values::LStr<1>::from("Y");
    const std::uint8_t unused[data::PasswordRecord::kSize] = {};
    pw.write(0, unused);
    data::write_password_record(pw, r);
  }
  const std::vector<Logged>& kinds = entry_kinds();
  std::size_t next = 0;
  auto kind = [&] { return kinds[next++ % kinds.size()]; };

  data::MasterRecord alice = person(1, "ALICE ANDERSON", "f", 130);
  std::vector<data::HistoryRecord> entries;
  for (int d = 1; d <= kJanuaryEntries; ++d) entries.push_back(entry_on(day(1, d), kind(), 130));
  for (int d = 1; d <= kFebruaryEntries; ++d) entries.push_back(entry_on(day(2, d), kind(), 130));
  for (int d : {3, 9, 9}) entries.push_back(entry_on(day(3, d), kind(), 130));
  for (int d : {2, 30}) entries.push_back(entry_on(day(4, d), kind(), 130));
  log_all(alice, entries);

  data::MasterRecord bob = person(2, "BOB BAKER", "M", 190);
  data::MasterRecord gone = data::deleted_master_record(3);
  data::create_history_file(3);

  data::MasterRecord carol = person(4, "CAROLINE CHEN-WILLIS", "F", 120);
  log_all(carol, {entry_on(day(2, 14), {1, 41.5, 4}, 120), entry_on(day(2, 14), {13, 9}, 120),
                  entry_on(day(12, 1), {32, 50}, 120), entry_on(day(12, 31), {38, 90, 3}, 120)});

  data::RecordFile master =
      data::RecordFile::create(std::string(data::kMasterFile), data::MasterRecord::kSize);
  for (const data::MasterRecord* m : {&alice, &bob, &gone, &carol}) {
    data::write_master(master, m->user_id, *m);
  }
}

}  // namespace kelv::reports::test
