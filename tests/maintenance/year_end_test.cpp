/*
 * Checks the year end run, which moves the monthly figures to the previous year and cuts each
 * history down to the entries of the year in the typed date, after copying the data files to
 * backup/. The fixture sets up three users, keys() builds the script of a confirmed run, and the
 * tests compare files and screens afterwards. The hard case is a month that already holds entries
 * of the new year: their share has to stay in the current year while the rest moves.
 */
#include "maintenance/year_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "maintenance/maintenance_screen.h"
#include "scoring/bookkeeping.h"
#include "support/temp_folder.h"

namespace kelv::maintenance {
namespace {

namespace fs = std::filesystem;
using testing::text_at;
using ui::Key;

class YearEnd : public MaintenanceScreen {
 protected:
  // The points differ by month and by user, so a mix-up of either shows: 10.5 * (m + 1) + id gives
  // 11.5 for user 1 in January and 13.5 for user 3. The levels run from 1 to 6 twice.
  static data::MasterRecord active(int id) {
    data::MasterRecord r = data::new_master_record(id);
    r.name = values::LStr<20>::from("User " + std::to_string(id));
    r.personal_password = values::LStr<9>::from("pw");
    r.sex = values::LStr<1>::from("f");
    r.weight = 120;
    r.age = 30;
    for (int m = 0; m < data::kMonths; ++m) {
      r.points[m] = values::Real6::from_double(10.5 * (m + 1) + id);
      r.calories[m] = values::Real6::from_double(300 + m);
      r.fitness_level[m] = static_cast<std::int16_t>(1 + m % 6);
      // The current points never reach exactly 99, so a month that was not overwritten is noticed.
      r.prev_points[m] = values::Real6::from_double(99);
      r.prev_fitness_level[m] = 6;
    }
    // Each of the three kinds of total gets a value, spread over several codes and two months,
    // because the run has to clear them all.
    r.totals(1).minutes[4] = 120;
    r.totals(1).real_amount[4] = values::Real6::from_double(7.5);
    r.totals(3).whole_amount[4] = 880;
    r.totals(49).minutes[11] = 15;
    r.test_fit_level = 4;
    return r;
  }

  // Users 1 and 3 with histories across three years; user 2 deleted, without a history file.
  void three_users() {
    put_user(active(1));
    put_user(data::deleted_master_record(2));
    put_user(active(3));
    // One entry of 1989, two of 1990 and one of 1991, in date order: a run dated in 1990 keeps
    // only the middle two. Both fall in January, so that month's points have to be divided.
    put_history(1, {entry("891231", 1, 30), entry("900115", 2, 40), entry("900116", 3, 41),
                    entry("910110", 4, 50)});
    put_history(3, {});
  }

  // Answers in the order they are asked: date, history, totals, two confirmations. The blank at
  // the end is for the closing screen's key prompt, which does not come up when neither step was
  // chosen.
  static std::vector<ui::Key> keys(const std::string& date, bool history, bool totals) {
    return ui::script(date + "\r" + (history ? "y" : "n") + "\r" + (totals ? "y" : "n") +
                      "\ry\ry\r" + ((history || totals) ? " " : ""));
  }

  static std::vector<fs::path> backups() {
    std::vector<fs::path> found;
    // directory_iterator throws on a folder that does not exist, so a missing folder is reported
    // as no backups.
    if (!fs::exists("backup")) return found;
    for (const auto& e : fs::directory_iterator("backup")) found.push_back(e.path());
    return found;
  }
};

TEST_F(YearEnd, TheScreenAndThePreviousYearWithItsCentury) {
  struct Case {
    const char* date;
    const char* shown;
    const char* previous;
  };
  // The two-digit year is given its century before 1 is taken off. 78 stands for 1978 and yields
  // 1977, but 77 stands for 2077 and yields 2076; 00 is 2000 and goes back across the century to
  // 1999.
  for (const Case& c : {Case{"052690", "05/26/90", "1989"}, Case{"010126", "01/01/26", "2025"},
                        Case{"123100", "12/31/00", "1999"}, Case{"070178", "07/01/78", "1977"},
                        Case{"030177", "03/01/77", "2076"}}) {
    SCOPED_TRACE(c.date);
    auto& s = run(run_year_end, ui::script(std::string(c.date) + "\r\x1b"));
    const ui::Screen& last = s.shown.back();
    EXPECT_EQ(text_at(last, 30, 1, 20), "KELVORAN PELTRANOVIX");
    EXPECT_EQ(text_at(last, 30, 2, 19), "YEAR END PROCESSING");
    EXPECT_EQ(
        last.row_text(4).substr(0, 58),
        std::string("TODAYS DATE ") + c.shown + " (MMDDYY)           PREVIOUS YEAR " + c.previous);
    EXPECT_EQ(last.row_text(9).substr(0, 30), "DAILY EXERCISE HISTORY (Y) ? N");
    EXPECT_EQ(last.cursor_column, 30);
    EXPECT_EQ(last.cursor_row, 9);
    // Column 55 is the first digit of the previous year: the 54 characters before it are the
    // labels and the date.
    EXPECT_EQ(last.at(55, 4).fg, ui::colour::white);
    EXPECT_EQ(last.at(1, 9).fg, ui::colour::light_grey);
  }
}

TEST_F(YearEnd, ADateIsAskedUntilItIsACalendarDate) {
  auto& s = run(run_year_end,
                ui::script({"023190\r", "1301\r", "052690", Key::Up, "052690\r", Key::Esc}));
  EXPECT_EQ(text_at(s.shown.back(), 13, 4, 8), "05/26/90");
  // Each time the field was asked again it started empty.
  EXPECT_EQ(text_at(s.shown[7], 13, 4, 8), "        ");
}

TEST_F(YearEnd, BothStepsUserByUser) {
  three_users();
  auto& s = run(run_year_end, keys("052690", true, true));
  EXPECT_EQ(s.bell_count(), 2);
  for (int id : {1, 3}) {
    SCOPED_TRACE(id);
    data::MasterRecord before = active(id);
    data::MasterRecord after = user(id);
    if (id == 1) {
      // User 1's January entries of 1990 (4 and 4.1 points, 40 minutes of code 2 and 41 of
      // code 3) stay in this year's January; the rest of it moves. The other months as user 3.
      EXPECT_NEAR(after.prev_points[0].value(), 11.5 - 4 - 4.1, 1e-9);
      // January held 11.5 points. The two entries of 1990 account for 4 + 4.1 = 8.1 of them, which
      // leaves 3.4 for the previous year.
      EXPECT_NEAR(after.points[0].value(), 8.1, 1e-9);
      EXPECT_EQ(after.fitness_level[0], 1);
      EXPECT_EQ(after.totals(2).minutes[0], 40);
      EXPECT_EQ(after.totals(3).minutes[0], 41);
      // User 1's January has now been checked. Setting it to what the other months look like lets
      // the assertions below serve both users.
      before.points[0] = after.prev_points[0];
      after.points[0] = {};
      after.fitness_level[0] = 0;
      after.totals(2).minutes[0] = 0;
      after.totals(3).minutes[0] = 0;
    }
    EXPECT_EQ(after.prev_points, before.points);
    // The levels are not divided like the points: user 1's stored January level goes to the
    // previous year as it was.
    EXPECT_EQ(after.prev_fitness_level, before.fitness_level);
    EXPECT_EQ(after.points, data::Monthly<values::Real6>{});
    EXPECT_EQ(after.calories, data::Monthly<values::Real6>{});
    EXPECT_EQ(after.fitness_level, data::Monthly<std::int16_t>{});
    EXPECT_EQ(after.test_fit_level, 0);
    for (int code = 1; code <= data::kCodes; ++code) {
      EXPECT_EQ(after.totals(code).minutes, data::Monthly<std::int16_t>{}) << code;
      EXPECT_EQ(after.totals(code).real_amount, data::Monthly<values::Real6>{}) << code;
      EXPECT_EQ(after.totals(code).whole_amount, data::Monthly<std::int16_t>{}) << code;
    }
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.personal_password, before.personal_password);
    EXPECT_EQ(after.weight, 120);
    EXPECT_EQ(after.age, 30);
  }
  // The May example: December 1989 and January 1991 go, January 1990 stays, in its order.
  EXPECT_EQ(history_dates(1), (std::vector<std::string>{"900115", "900116"}));
  EXPECT_EQ(history_dates(3), std::vector<std::string>{});
  // The deleted user stays deleted and gets no history file.
  EXPECT_TRUE(data::is_deleted_form(user(2)));
  // The run must not create a history file for a deleted user just because it goes through the IDs
  // in turn.
  EXPECT_FALSE(fs::exists("hist002.dat"));
  EXPECT_FALSE(fs::exists("temp001.dat"));
  EXPECT_EQ(user_count(), 3);
}

// Year end run a few days into January, after runs of both years were logged: the current
// year holds what the new year's entries give, the previous year what the old year's give,
// with the history step and without it.
TEST_F(YearEnd, EntriesOfTheNewYearStayInTheNewYear) {
  struct Logged {
    const char* yymmdd;
    int code;
    double time, amount;
  };
  const Logged old_year[] = {{"260105", 1, 30, 2.1},
                             {"260120", 13, 18, 0},
                             {"260301", 4, 60, 0},
                             {"261230", 1, 45.5, 3.7},
                             {"261231", 2, 90, 20.3}};
  // All three fall in January, where the old year has entries too (260105 and 260120), so that
  // month must be divided while the others move whole. Two share a date, which must not merge
  // them.
  const Logged new_year[] = {{"270102", 1, 40, 3.1}, {"270102", 13, 9, 0}, {"270103", 1, 20, 1.25}};
  // The expected and the logged records use the same scored entries, so a difference can only come
  // from how year end divides them.
  const auto scored = [](const Logged& l) {
    data::HistoryRecord e;
    e.date = values::LStr<6>::from(l.yymmdd);
    e.code = static_cast<std::int16_t>(l.code);
    e.time = values::Real6::from_double(l.time);
    e.amount = values::Real6::from_double(l.amount);
    const scoring::EntryScore score = scoring::score_entry(e.code, e.time, e.amount, {}, 130);
    e.points = score.points;
    e.calories = score.calories;
    return e;
  };
  data::MasterRecord blank = data::new_master_record(1);
  blank.name = values::LStr<20>::from("Ann");
  blank.sex = values::LStr<1>::from("F");
  blank.weight = 130;
  // These hold the expected result: old_only has been given the old year's entries alone and must
  // match the previous year, new_only the new year's alone and must match the current year.
  data::MasterRecord old_only = blank;
  data::MasterRecord new_only = blank;
  for (const Logged& l : old_year) scoring::add_entry(old_only, scored(l));
  for (const Logged& l : new_year) scoring::add_entry(new_only, scored(l));

  for (const bool history : {false, true}) {
    SCOPED_TRACE(history ? "with the history step" : "totals only");
    // Logged as the screen logs them, the new year's runs before year end.
    data::MasterRecord logged = blank;
    std::vector<data::HistoryRecord> entries;
    for (const Logged& l : old_year) entries.push_back(scored(l));
    for (const Logged& l : new_year) entries.push_back(scored(l));
    for (const data::HistoryRecord& e : entries) scoring::add_entry(logged, e);
    // The pass before has already changed the master record, so it and the history are written
    // anew.
    put_user(logged);
    put_history(1, entries);
    // 01/05/27 makes 2026 the previous year, so the entries starting with 27 are those of the
    // current year.
    run(run_year_end, keys("010527", history, true));

    const data::MasterRecord after = user(1);
    EXPECT_EQ(after.points, new_only.points);
    EXPECT_EQ(after.calories, new_only.calories);
    EXPECT_EQ(after.fitness_level, new_only.fitness_level);
    for (int code = 1; code <= data::kCodes; ++code) {
      EXPECT_EQ(after.totals(code).minutes, new_only.totals(code).minutes) << code;
      EXPECT_EQ(after.totals(code).real_amount, new_only.totals(code).real_amount) << code;
      EXPECT_EQ(after.totals(code).whole_amount, new_only.totals(code).whole_amount) << code;
    }
    EXPECT_EQ(after.prev_fitness_level, old_only.fitness_level);
    for (int m = 0; m < data::kMonths; ++m) {
      // A small tolerance is needed here: taking the new points out of January's sum can round
      // differently from adding up the old points alone.
      EXPECT_NEAR(after.prev_points[m].value(), old_only.points[m].value(), 1e-9) << m;
    }
    const std::vector<std::string> kept = {"270102", "270102", "270103"};
    const std::vector<std::string> all = {"260105", "260120", "260301", "261230",
                                          "261231", "270102", "270102", "270103"};
    // Without the history step all eight entries stay in the file, although the totals were still
    // divided by year. With it only the three of 2027 are left.
    EXPECT_EQ(history_dates(1), history ? kept : all);
  }
}

// Record 0 is the header slot whatever it holds: the rebuilt file starts with a header, so the
// first entry kept is not taken for one and lost from every listing.
TEST_F(YearEnd, ARecordZeroThatIsNotAStrictHeaderStillLeavesAHeaderInFront) {
  three_users();
  data::HistoryRecord odd_header = data::history_header();
  odd_header.reserved = 0;  // as another program might have left it
  {
    // The enclosing block ends the life of f before the run works on the same file.
    data::RecordFile f = data::RecordFile::create(data::history_file_name(3), 41);
    data::write_history(f, 0, odd_header);
    data::write_history(f, 1, entry("900110", 5, 30));
    data::write_history(f, 2, entry("900111", 5, 40));
  }
  run(run_year_end, keys("052690", true, false));
  EXPECT_EQ(history_dates(3), (std::vector<std::string>{"900110", "900111"}));
  EXPECT_EQ(history_dates(1), (std::vector<std::string>{"900115", "900116"}));
}

TEST_F(YearEnd, OneStepLeavesTheOtherFilesAlone) {
  three_users();
  const auto master = bytes("kelvmast.dat");
  run(run_year_end, keys("052690", true, false));
  EXPECT_EQ(bytes("kelvmast.dat"), master);
  EXPECT_EQ(history_dates(1), (std::vector<std::string>{"900115", "900116"}));

  // The first run has cut user 1's history, so the files are put back before the totals step is
  // tried alone.
  three_users();
  const auto history1 = bytes("hist001.dat");
  const auto history3 = bytes("hist003.dat");
  run(run_year_end, keys("010191", false, true));
  EXPECT_EQ(bytes("hist001.dat"), history1);
  EXPECT_EQ(bytes("hist003.dat"), history3);
  // The date is in 1991, and user 1 has an entry of 910110 whose points stay in January. User 3
  // has no entries, so the points move whole and can be compared directly.
  EXPECT_EQ(user(3).prev_points, active(3).points);
}

TEST_F(YearEnd, NothingChangesWithoutBothConfirmationsOrWithNeitherStep) {
  three_users();
  const auto before = snapshot();
  // The first five scripts press Esc one question further on each time. The others end the run
  // with their last answer and so need no Esc.
  const char* const scripts[] = {
      "\x1b",
      "052690\r\x1b",
      "052690\ry\r\x1b",
      "052690\ry\ry\r\x1b",
      "052690\ry\ry\ry\r\x1b",
      "052690\ry\ry\r\r",  // the first confirmation defaults to no
      "052690\ry\ry\rn\r",
      "052690\ry\ry\ry\r\r",  // so does the second
      "052690\ry\ry\ry\rn\r",
      "052690\r\r\ry\ry\r",  // neither step
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(testing::readable(script));
    run(run_year_end, ui::script(script));
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(YearEnd, UpGoesBackOneQuestionAndIsNeverAnAnswer) {
  three_users();
  const auto before = snapshot();
  // Up from each question and each confirmation, a typed yes included; then Esc.
  auto& s = run(run_year_end,
                ui::script({"052690\r", "y", Key::Up, "010191\r", "y\r", "y", Key::Up, "\r", "\r",
                            "y", Key::Up, "\r", "y\r", "y", Key::Up, "y\r", Key::Esc}));
  EXPECT_EQ(snapshot(), before);
  const ui::Screen& last = s.shown.back();
  // The first date was followed by y and Up, which led back to the date field, so the second date
  // is the one that counts.
  EXPECT_EQ(text_at(last, 13, 4, 8), "01/01/91");
  EXPECT_EQ(text_at(last, 30, 9, 1), "Y");
  EXPECT_EQ(text_at(last, 52, 14, 1), "Y");
  // A y was typed at both confirmations before an Up, yet N is offered again here. A yes that was
  // not entered must not wait as the default for the next Enter.
  EXPECT_EQ(last.row_text(17).substr(0, 63),
            "   OK (Y) ? N    W A R N I N G: Year End Processing will begin!");
}

TEST_F(YearEnd, TheDataFilesAreCopiedAsideFirst) {
  three_users();
  // The two extra files are treated differently: kelvmast.sum has to be in the copy, while
  // temp001.dat is left out of the list below and so must not be.
  testing::write_bytes("kelvmast.sum", {1, 2, 3});
  testing::write_bytes("temp001.dat", {9});
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> before;
  for (const char* name :
       {"hist001.dat", "hist003.dat", "kelvmast.dat", "kelvmast.sum", "kelvpw.dat"}) {
    before.emplace_back(name, bytes(name));
  }
  auto& s = run(run_year_end, keys("052690", true, true));

  const std::vector<fs::path> found = backups();
  ASSERT_EQ(found.size(), 1u);
  const std::string stamp = found[0].filename().string();
  EXPECT_TRUE(std::regex_match(stamp, std::regex("[0-9]{8}-[0-9]{6}"))) << stamp;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> copied;
  for (const auto& e : fs::directory_iterator(found[0])) {
    copied.emplace_back(e.path().filename().string(), bytes(e.path().string()));
  }
  // A directory is read in no fixed order. Sorting by name brings the copies into the order of the
  // list above.
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, before);

  const ui::Screen& last = s.shown.back();
  EXPECT_EQ(text_at(last, 1, 23, 24), "year end processing done");
  // The folder's name has 8 + 1 + 6 = 15 characters, so the row is 25 for the prompt, 4 blanks, 26
  // for the text up to the slash, 15 and a final slash: 71.
  EXPECT_EQ(last.row_text(24).substr(0, 71),
            "hit any 'key' to continue    old files saved in backup/" + stamp + "/");
  EXPECT_EQ(last.cursor_column, 27);

  // A second run in the same second keeps the first copy.
  run(run_year_end, keys("052690", true, true));
  // The first run has already changed the files, so reusing its folder would overwrite the only
  // copy of the old figures.
  EXPECT_EQ(backups().size(), 2u);
}

TEST_F(YearEnd, ABackupThatFailsStopsBeforeAnythingIsTouched) {
  three_users();
  testing::write_bytes("backup", {0});  // a file where the folder should go
  // Taken after the blocking file is written, so that file is part of the expected state as well.
  const auto before = snapshot();
  auto& s = run(run_year_end, keys("052690", true, true));
  EXPECT_EQ(snapshot(), before);
  const ui::Screen& last = s.shown.back();
  EXPECT_EQ(text_at(last, 1, 21, 53), "*** The data files could not be copied to backup/ ***");
  EXPECT_NE(last.row_text(22).find("backup"), std::string::npos);
  EXPECT_EQ(text_at(last, 1, 24, 25), "hit any 'key' to continue");
  // One bell more than the two of a run that succeeds. The same script fits both, because its last
  // blank answers the key prompt here too.
  EXPECT_EQ(s.bell_count(), 3);
}

TEST_F(YearEnd, WithoutFullAccessTheRefusalScreenOnly) {
  three_users();
  // Passwords are required and the login is that of user 1, not the system one. The single key x
  // closes the refusal, and no date is asked for.
  set_login("sys", 1, "pw", "Y");
  const auto before = snapshot();
  auto& s = run(run_year_end, ui::script("x"));
  ASSERT_EQ(s.shown.size(), 1u);
  EXPECT_EQ(text_at(s.shown[0], 12, 12, 47), "*** User Not Logged On With System Password ***");
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace kelv::maintenance
