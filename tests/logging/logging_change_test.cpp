// A logged entry is one change: failed or killed at any file call it leaves the folder as
// before, it never writes back a master record read before another copy's change, and it
// lands once beside two imports running at the same time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/transaction.h"
#include "data/users.h"
#include "logging/log_in_exercises.h"
#include "scoring/bookkeeping.h"
#include "support/change_harness.h"
#include "support/change_meanwhile.h"
#include "support/screen_data.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "ui/file_notice.h"
#include "ui/printer.h"
#include "values/fatal.h"

namespace kelv::logging {
namespace {

using data::HistoryRecord;
using data::MasterRecord;
using testing::RecordingConsole;
using ui::Key;

class LoggingChange : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_password_file(testing::system_login());
    testing::write_users({{"Ann Example", "F", 130, 41}, {"Bob Sample", "M", 150, 35}});
    // Later entries than the one logged below, so that it shifts them.
    testing::log_entry(1, {"260901", 1, 30, 2});
    testing::log_entry(1, {"261001", 4, 20});
  }

  RecordingConsole& run(std::vector<Key> keys) {
    console = std::make_unique<RecordingConsole>(std::move(keys));
    ui::install(*console, printer);
    run_log_in_exercises();
    EXPECT_EQ(console->keys_left(), 0u) << console->screen().to_utf8();
    return *console;
  }

  // The minutes of every code and month, as the user's history file adds them up.
  static std::vector<int> minutes_from_history(int user) {
    MasterRecord m = data::new_master_record(user);
    const std::vector<HistoryRecord> h = testing::read_history_file(user);
    for (std::size_t k = 1; k < h.size(); ++k) scoring::add_entry(m, h[k]);
    return all_minutes(m);
  }
  static std::vector<int> all_minutes(const MasterRecord& m) {
    std::vector<int> minutes;
    for (int code = 1; code <= 49; ++code) {
      for (int month = 0; month < data::kMonths; ++month) {
        minutes.push_back(m.totals(code).minutes[static_cast<std::size_t>(month)]);
      }
    }
    return minutes;
  }

  testing::TempFolder folder{testing::Current::enter};
  ui::MemoryPrinter printer;
  std::unique_ptr<RecordingConsole> console;
};

TEST_F(LoggingChange, AnEntryFailedOrKilledAtAnyFileCallIsMadeWholeOrNotAtAll) {
  const testing::Folder before = testing::folder_files(".");
  const testing::AllOrNothing entry{
      .change = [&] { run(ui::script("1\r081226\r1\r45.5\r3\r\r\x1b")); }, .by_journal = true};
  const testing::Folder after = entry.expect(before);
  EXPECT_NE(after.at("kelvmast.dat"), before.at("kelvmast.dat"));
  EXPECT_EQ(after.at("hist001.dat").size(), before.at("hist001.dat").size() + 41);
}

// A session of several entries killed with SIGKILL at random moments: the next start finds the
// folder as it was after some number of whole entries.
TEST_F(LoggingChange, ASessionKilledAtRandomMomentsLeavesWholeEntriesOnly) {
  constexpr int kEntries = 6;
  const auto session = [&](int entries) {
    std::string keys;
    for (int i = 0; i < entries; ++i) {
      keys += std::to_string(i % 2 + 1) + "\r0" + std::to_string(i + 1) + "1526\r1\r" +
              std::to_string(20 + i) + "\r2\r\r";
    }
    run(ui::script(keys + "\x1b"));
  };
  testing::expect_whole_changes_when_killed(session, kEntries, 40, 11);
}

// The screen keeps the master record of the user on screen from one entry to the next; another
// copy's entry in between must stay counted.
TEST_F(LoggingChange, AnotherCopysEntryBetweenTwoOfTheScreensStaysCounted) {
  const std::vector<Key> first = ui::script("1\r081226\r1\r45.5\r3\r\r");
  const std::vector<Key> second = ui::script("\r\r13\r18\r\r\x1b");  // same user and date
  std::vector<Key> keys = first;
  keys.insert(keys.end(), second.begin(), second.end());
  console = std::make_unique<RecordingConsole>(keys);
  const testing::ChangeMeanwhile logged(
      *console, [&] { return console->keys_left() == second.size(); },
      [] {
        testing::log_entry(1, {"260301", 4, 25});
      });
  ui::install(*console, printer);
  run_log_in_exercises();
  ASSERT_TRUE(logged.ran());
  EXPECT_EQ(testing::read_history_file(1).size(), 6u);
  EXPECT_EQ(all_minutes(testing::read_user(1)), minutes_from_history(1));
}

// Another copy deletes the user while the entry waits for its confirmation: nothing is written,
// the screen names the history file it cannot open and asks for the user again.
TEST_F(LoggingChange, AnEntryForAUserDeletedMeanwhileIsNotWritten) {
  const std::vector<Key> keys = ui::script("1\r081226\r1\r45.5\r3\r\r \x1b");
  console = std::make_unique<RecordingConsole>(keys);
  const testing::ChangeMeanwhile deleted(
      *console, [&] { return console->screen().cursor_row == 24; },
      [] {
        data::RecordFile master = data::open_master_file();
        data::delete_user(master, 1);
      });
  ui::install(*console, printer);
  run_log_in_exercises();
  EXPECT_EQ(console->keys_left(), 0u);
  ASSERT_TRUE(deleted.ran());
  EXPECT_TRUE(data::is_deleted_form(testing::read_user(1)));
  EXPECT_FALSE(data::file_exists("hist001.dat"));
  bool named = false;
  for (const ui::Screen& s : console->shown) {
    named = named || s.row_text(24).starts_with("cannot open hist001.dat - hit any 'key'");
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(console->shown.back().cursor_row, 5) << "back at the user ID";
}

TEST_F(LoggingChange, AScreenThatWaitsForTheLockSaysSoAndPutsRow24Back) {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // a report of another copy printing
  // The other copy finishes once the screen has said that it waits.
  static std::atomic<bool> waited{false};
  waited = false;
  data::set_lock_wait_hook([](bool waiting, std::string_view what) {
    ui::lock_wait_notice(waiting, what);
    if (waiting) waited = true;
  });
  std::thread reader([fd] {
    while (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(fd);
  });
  console = std::make_unique<RecordingConsole>(ui::script("1\r081226\r1\r45.5\r3\r\r\x1b"));
  ui::install(*console, printer);
  run_log_in_exercises();
  reader.join();
  data::set_lock_wait_hook(nullptr);
  const std::vector<ui::Screen>& presented = console->presented;
  std::size_t waiting = presented.size();
  for (std::size_t i = 0; i < presented.size(); ++i) {
    if (presented[i].row_text(24).starts_with("waiting for another copy to finish reading..."))
      waiting = i;
  }
  ASSERT_LT(waiting + 1, presented.size()) << "the wait was not shown";
  EXPECT_EQ(presented[waiting + 1].row_text(24).substr(0, 42),
            "   OK (Y) ? Y   writing history record... ");
  EXPECT_EQ(testing::read_history_file(1).size(), 4u);
}

// Two imports and the screen at once on one folder: every entry of all three lands, once, and
// each master record counts exactly what its history file holds.
TEST_F(LoggingChange, TwoImportsAndTheScreenAtOnceLandEveryEntryOnce) {
  constexpr int kRows = 1500;
  constexpr int kScreenEntries = 30;
  const auto csv = [](unsigned salt) {
    std::mt19937 random(salt);
    std::string text = "user_id,date,code,time,amount,elevation\n";
    for (int i = 0; i < kRows; ++i) {
      char line[80];
      std::snprintf(line, sizeof line, "%d,2026-%02d-%02d,4,%d,,\n",
                    static_cast<int>(random() % 2) + 1, static_cast<int>(random() % 12) + 1,
                    static_cast<int>(random() % 28) + 1, static_cast<int>(random() % 90) + 1);
      text += line;
    }
    return text;
  };
  const auto import_in_child = [](const std::string& rows, const std::string& name) {
    testing::write_bytes(name, {rows.begin(), rows.end()});
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::istringstream in;
      std::ostringstream out, err;
      tools::ToolIo io{in, out, err, false};
      // Random rows may equal one another's: all are logged.
      const std::vector<std::string> args = {"import", "--again", name, "."};
      std::_Exit(tools::run_kelvtool(args, io));
    }
    return pid;
  };
  const std::size_t had =
      testing::read_history_file(1).size() + testing::read_history_file(2).size();
  std::vector<Key> keys;
  for (int i = 0; i < kScreenEntries; ++i) {
    const std::string entry = std::to_string(i % 2 + 1) + "\r0" + std::to_string(i % 9 + 1) +
                              "1526\r4\r" + std::to_string(i + 10) + "\r\r";
    for (Key k : ui::script(entry)) keys.push_back(k);
  }
  keys.push_back(Key::Esc);
  const pid_t a = import_in_child(csv(1), "a.csv");
  const pid_t b = import_in_child(csv(2), "b.csv");
  run(keys);
  EXPECT_EQ(testing::wait_exit(a), 0);
  EXPECT_EQ(testing::wait_exit(b), 0);
  EXPECT_EQ(testing::read_history_file(1).size() + testing::read_history_file(2).size(),
            had + 2 * kRows + kScreenEntries);
  for (int user : {1, 2}) {
    EXPECT_EQ(all_minutes(testing::read_user(user)), minutes_from_history(user)) << user;
  }
}

}  // namespace
}  // namespace kelv::logging
