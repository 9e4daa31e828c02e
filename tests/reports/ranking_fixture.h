// The data folder the rankings and fitness levels tests print from, and a console to drive the
// selection screens.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/record_file.h"
#include "data/records.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "ui/report_frame.h"
#include "ui/scripted_console.h"
#include "ui/toolkit.h"

namespace kelv::reports::ranking_test {

using data::MasterRecord;
using values::Real6;

constexpr int kMarch = 3;

inline void set_month(MasterRecord& r, int month, double points, double calories, int level) {
  const std::size_t i = static_cast<std::size_t>(month - 1);
  r.points[i] = Real6::from_double(points);
  r.calories[i] = Real6::from_double(calories);
  r.fitness_level[i] = static_cast<std::int16_t>(level);
}

// 58 users. In March: user 2 deleted, user 10 unrated with no points, user 11 at a level
// beyond 6; 52 users at level 2, so that level takes two pages; ties in points; values whose
// last decimal is a half (44.25, 2.25) or sits just below one once stored (x.05).
inline std::vector<MasterRecord> fixture_users() {
  std::vector<MasterRecord> users;
  for (int u = 1; u <= 58; ++u) {
    MasterRecord r = data::new_master_record(u);
    r.name = values::LStr<20>::from("MEMBER " + std::to_string(u));
    r.personal_password = values::LStr<9>::from("pw" + std::to_string(u));
    r.sex = values::LStr<1>::from(u % 2 ? "M" : "F");
    set_month(r, kMarch, 10 + (u * 37 % 50) + 0.05, 300 + u * 11.25, 2);
    set_month(r, 4, 999, 999, 6);  // another month never leaks in
    users.push_back(r);
  }
  users[0].name = values::LStr<20>::from("ANDERS, ALICE");
  users[0].totals(1).real_amount[2] = Real6::from_double(12.35);
  users[0].totals(14).minutes[2] = 90;
  users[0].totals(14).whole_amount[2] = 500;
  users[0].totals(39).whole_amount[2] = 7;
  users[0].totals(13).minutes[2] = 18;
  set_month(users[0], kMarch, 44.25, 2.25, 3);
  users[1] = data::deleted_master_record(2);
  users[2].name = values::LStr<20>::from("TWENTY CHARACTERS XY");
  users[2].totals(1).real_amount[2] = Real6::from_double(12.35);  // ties with user 1
  users[2].totals(14).minutes[2] = 120;
  set_month(users[2], kMarch, 44.25, 1234.5, 5);
  users[4].totals(1).real_amount[2] = Real6::from_double(0.45);
  users[5].totals(1).real_amount[2] = Real6::from_double(-3);  // never ranked
  set_month(users[9], kMarch, 0, 0, 0);
  set_month(users[10], kMarch, 5, 5, 7);
  set_month(users[11], kMarch, 400, 4000, 6);
  return users;
}

inline void write_master_file(const std::string& path, const std::vector<MasterRecord>& users) {
  data::RecordFile f = data::RecordFile::create(path, MasterRecord::kSize);
  for (std::size_t i = 0; i < users.size(); ++i) {
    data::write_master(f, static_cast<int>(i + 1), users[i]);
  }
}

// The password file with passwords required; `system_login` decides the access.
inline void write_password_file(bool system_login) {
  data::RecordFile f = data::RecordFile::create("kelvpw.dat", data::PasswordRecord::kSize);
  const std::uint8_t record0[data::PasswordRecord::kSize] = {};
  f.write(0, record0);
  data::PasswordRecord r;
  r.system_password = values::LStr<9>::from("boss");
  r.login_id = 4;
  r.login_password = values::LStr<9>::from(system_login ? "boss" : "pw4");
  r.require_passwords = values::LStr<1>::from("Y");
  data::write_password_record(f, r);
}

class ReportScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::remembered_file_choice() = 1;
    ui::remembered_month_choice() = 1;
    write_password_file(true);
    write_master_file("kelvmast.dat", fixture_users());
  }

  // Runs `report` over the keys; the script must be used up exactly.
  template <class Report>
  void run(Report report, std::vector<ui::Key> keys) {
    prepare(std::move(keys));
    report();
    EXPECT_EQ(console->keys_left(), 0u);
  }
  void prepare(std::vector<ui::Key> keys) {
    console = std::make_unique<testing::RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
  }
  // The printer comes on line once "printer error..." has been shown.
  void printer_on_line_after_error() {
    console->on_read = [this] {
      if (ui::screen().row_text(24).find("printer error...") != std::string::npos) {
        printer.is_ready = true;
      }
    };
  }

  // Every distinct text of row r (trailing blanks cut) over the screens shown at key reads.
  std::vector<std::string> seen_on_row(int r) const {
    return testing::seen_on_row(console->shown, r);
  }
  // Where the cursor stood at each key read.
  std::vector<std::pair<int, int>> cursor_at_reads() const {
    std::vector<std::pair<int, int>> at;
    for (const ui::Screen& s : console->shown) at.emplace_back(s.cursor_column, s.cursor_row);
    return at;
  }

  testing::TempFolder folder{testing::Current::enter};
  ui::MemoryPrinter printer;
  std::unique_ptr<testing::RecordingConsole> console;
};

}  // namespace kelv::reports::ranking_test
