// A data folder of its own per test, with the login record and users a maintenance screen reads,
// and the screen run on a script of keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "ui/printer.h"
#include "ui/scripted_console.h"
#include "values/fatal.h"

namespace kelv::maintenance {

// Thrown by the run-time error stop in place of ending the test program.
struct ErrorStop {};

class MaintenanceScreen : public ::testing::Test {
 protected:
  MaintenanceScreen() {
    // Record 0 holds bytes no reader looks at; they must survive every write of record 1.
    data::RecordFile f = data::RecordFile::create(data::kPasswordFile.data(), 24);
    std::vector<std::uint8_t> zero(24, 0xA5);
    f.write(0, zero.data());
    set_login("sys", 0, "sys", "Y");
    data::RecordFile::create(data::kMasterFile.data(), data::MasterRecord::kSize);
  }
  ~MaintenanceScreen() override { values::set_restore_hook(nullptr); }

  static void set_login(const std::string& system, int id, const std::string& typed,
                        const std::string& require) {
    data::PasswordRecord r;
    r.system_password = values::LStr<9>::from(system);
    r.login_id = static_cast<std::int16_t>(id);
    r.login_password = values::LStr<9>::from(typed);
    r.require_passwords = values::LStr<1>::from(require);
    data::RecordFile f = data::open_password_file();
    data::write_password_record(f, r);
  }
  static data::PasswordRecord login() {
    data::RecordFile f = data::open_password_file();
    return data::read_password_record(f);
  }

  // Writes user r.user_id (appending when it is the next one).
  static void put_user(const data::MasterRecord& r) {
    data::RecordFile f = data::open_master_file();
    data::write_master(f, r.user_id, r);
  }
  static data::MasterRecord user(int id) {
    data::RecordFile f = data::open_master_file();
    return data::read_master(f, id);
  }
  static long user_count() { return data::open_master_file().count(); }

  static data::HistoryRecord entry(const std::string& yymmdd, int code, double minutes) {
    data::HistoryRecord h;
    h.date = values::LStr<6>::from(yymmdd);
    h.code = static_cast<std::int16_t>(code);
    h.time = values::Real6::from_double(minutes);
    h.points = values::Real6::from_double(minutes / 10);
    return h;
  }
  // The user's history file: the header, then the entries as given.
  static void put_history(int user, const std::vector<data::HistoryRecord>& entries) {
    data::RecordFile f = data::RecordFile::create(data::history_file_name(user), 41);
    data::write_history(f, 0, data::history_header());
    for (const data::HistoryRecord& h : entries) data::write_history(f, f.count(), h);
  }
  // The entries' dates after the header, or {"missing"} without a file.
  static std::vector<std::string> history_dates(int user) {
    auto f = data::try_open_history(user);
    if (!f) return {"missing"};
    std::vector<std::string> dates;
    EXPECT_TRUE(f->count() >= 1 && data::is_history_header(data::read_history(*f, 0)));
    for (long k = 1; k < f->count(); ++k) dates.push_back(data::read_history(*f, k).date.str());
    return dates;
  }

  static std::vector<std::uint8_t> bytes(const std::string& name) {
    return testing::read_bytes(name);
  }
  // Every file of the folder with its bytes, to show that nothing changed; the empty lock file
  // that the first lock taken leaves is no data.
  static std::vector<std::pair<std::string, std::vector<std::uint8_t>>> snapshot() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
      if (e.path().filename() == "kelv.lck") continue;
      files.emplace_back(e.path().string(), e.is_regular_file() ? bytes(e.path().string())
                                                                : std::vector<std::uint8_t>{});
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Runs the screen on the keys; every key must be used.
  testing::RecordingConsole& run(void (*screen)(), std::vector<ui::Key> keys) {
    console = std::make_unique<testing::RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
    screen();
    EXPECT_EQ(console->keys_left(), 0u) << console->screen().to_utf8();
    return *console;
  }

  // The run-time error stop throws ErrorStop instead of ending the program.
  static void stop_throws() {
    values::set_restore_hook([] { throw ErrorStop{}; });
  }

  testing::TempFolder folder{testing::Current::enter};
  ui::MemoryPrinter printer;
  std::unique_ptr<testing::RecordingConsole> console;
};

}  // namespace kelv::maintenance
