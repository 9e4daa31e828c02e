// A deletion in the viewer is one change: failed or killed at any file call it leaves the
// folder as before, and it takes out only the entry the screen showed, from the master record
// as it is on file when the deletion is made.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/transaction.h"
#include "history/history_viewer.h"
#include "scoring/bookkeeping.h"
#include "support/change_harness.h"
#include "support/change_meanwhile.h"
#include "support/screen_data.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "ui/printer.h"

namespace kelv::history {
namespace {

using data::HistoryRecord;
using data::MasterRecord;
using testing::RecordingConsole;
using testing::text_at;
using ui::Key;

constexpr std::string_view kChanged =
    "that entry has changed - hit any 'key' to list the page again";

class ViewerChange : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_password_file(testing::system_login());
    testing::write_users({{"Ann Example", "F", 130, 41}, {"Bob Sample", "M", 150, 35}});
    // Record k of user 1 is dated March k.
    for (int day = 1; day <= 20; ++day) {
      const std::string date = "2603" + std::string(day < 10 ? "0" : "") + std::to_string(day);
      testing::log_entry(1, {date, 1, 30.0 + day, 2 + day * 0.13});
    }
  }

  // Runs the viewer; `meanwhile` runs in another process at the first deletion prompt.
  RecordingConsole& run(std::vector<Key> keys, void (*meanwhile)() = nullptr) {
    console = std::make_unique<RecordingConsole>(std::move(keys));
    std::optional<testing::ChangeMeanwhile> change;
    if (meanwhile) change.emplace(*console, testing::cursor_at(*console, 73, 5), meanwhile);
    ui::install(*console, printer);
    run_history_viewer();
    EXPECT_TRUE(!change || change->ran());
    EXPECT_EQ(console->keys_left(), 0u) << console->screen().to_utf8();
    return *console;
  }

  static std::vector<std::string> dates(int user) {
    std::vector<std::string> d;
    for (const HistoryRecord& h : testing::read_history_file(user)) d.push_back(h.date.str());
    d.erase(d.begin());
    return d;
  }
  // The minutes of every code and month of the master record, and as the history adds them up.
  static std::vector<int> minutes(const MasterRecord& m) {
    std::vector<int> all;
    for (int code = 1; code <= 49; ++code) {
      for (int month = 0; month < data::kMonths; ++month)
        all.push_back(m.totals(code).minutes[static_cast<std::size_t>(month)]);
    }
    return all;
  }
  static std::vector<int> minutes_from_history(int user) {
    MasterRecord m = data::new_master_record(user);
    const std::vector<HistoryRecord> h = testing::read_history_file(user);
    for (std::size_t k = 1; k < h.size(); ++k) scoring::add_entry(m, h[k]);
    return minutes(m);
  }

  // The screens at the key reads that showed `text` on row 24.
  std::vector<const ui::Screen*> with_row_24(std::string_view text) const {
    std::vector<const ui::Screen*> found;
    for (const ui::Screen& s : console->shown) {
      if (s.row_text(24).starts_with(text)) found.push_back(&s);
    }
    return found;
  }

  testing::TempFolder folder{testing::Current::enter};
  ui::MemoryPrinter printer;
  std::unique_ptr<RecordingConsole> console;
};

TEST_F(ViewerChange, ADeletionFailedOrKilledAtAnyFileCallIsMadeWholeOrNotAtAll) {
  const testing::Folder before = testing::folder_files(".");
  const testing::AllOrNothing deletion{
      .change = [&] { run(ui::script("1\r\r\r5\ry\r\r\r0\r\x1b")); }, .by_journal = true};
  const testing::Folder after = deletion.expect(before);
  EXPECT_NE(after.at("kelvmast.dat"), before.at("kelvmast.dat"));
  EXPECT_EQ(after.at("hist001.dat").size(), before.at("hist001.dat").size() - 41);
}

// Deletions one after another (each page a full one), killed with SIGKILL at random moments.
TEST_F(ViewerChange, ASessionKilledAtRandomMomentsLeavesWholeDeletionsOnly) {
  const auto session = [&](int deletions) {
    std::string keys = "1\r";
    for (int i = 0; i < deletions; ++i) keys += "\r\r" + std::to_string(5 + i) + "\ry\r";
    run(ui::script(keys + "\r\r0\r\x1b"));
  };
  testing::expect_whole_changes_when_killed(session, 3, 30, 5);
}

// Another copy logs an earlier entry while the prompt stands: record 5 is no longer the entry
// shown. Nothing is deleted, the screen says so and lists the same entries again under their
// new numbers; the entry deleted from that page is taken out of the master record as it is
// now, the other copy's entry still counted.
TEST_F(ViewerChange, AnEntryThatMovedIsNotDeletedAndThePageIsListedAgain) {
  run(ui::script("1\r\r\r5\ry\r \r\r6\ry\r\r\r0\r\x1b"), [] {
    testing::log_entry(1, {"260228", 4, 25});
  });
  const auto notices = with_row_24(kChanged);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(text_at(*notices[0], 1, 22, 10), "DEL 260305") << "the page not listed yet";
  // Listed again with the totals label back.
  const ui::Screen* relisted = nullptr;
  for (const ui::Screen& s : console->shown) {
    if (&s > notices[0] && s.cursor_column == 17 && s.cursor_row == 5) {
      relisted = &s;
      break;
    }
  }
  ASSERT_NE(relisted, nullptr);
  EXPECT_EQ(text_at(*relisted, 1, 7, 10), " 21 260320");
  EXPECT_EQ(text_at(*relisted, 1, 22, 10), "  6 260305");
  EXPECT_EQ(text_at(*relisted, 1, 23, 10), "  5 260304");
  EXPECT_EQ(relisted->row_text(24).substr(0, 40), std::string(26, ' ') + "TOTALS FOR    ");

  std::vector<std::string> want = {"260228"};
  for (int day = 1; day <= 20; ++day) {
    if (day != 5) want.push_back("2603" + std::string(day < 10 ? "0" : "") + std::to_string(day));
  }
  EXPECT_EQ(dates(1), want);
  EXPECT_EQ(minutes(testing::read_user(1)), minutes_from_history(1));
}

// Another copy took out the older entries, and with them the one shown.
TEST_F(ViewerChange, AfterAnotherCopysDeletionsThePageIsListedFromTheLastEntry) {
  run(ui::script("1\r\r\r5\ry\r \r0\r\x1b"), [] {
    data::rewrite_history(1, [](long k, const HistoryRecord&) { return k == 0 || k > 10; });
  });
  ASSERT_EQ(with_row_24(kChanged).size(), 1u);
  const ui::Screen& last_page = *std::prev(console->shown.end(), 2);
  EXPECT_EQ(text_at(last_page, 1, 7, 10), " 10 260320");
  EXPECT_EQ(text_at(last_page, 1, 16, 10), "  1 260311");
  EXPECT_EQ(dates(1).size(), 10u);
}

}  // namespace
}  // namespace kelv::history
