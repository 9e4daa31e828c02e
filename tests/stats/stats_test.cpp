/*
 * Checks the statistics drawn from a training log: week boundaries, streaks, records, the
 * Eddington number and award progress. Most tests pass one shared list of entries together with a
 * day to judge it from, so the same log gives different answers as that day moves. Entries after
 * that day, and entries whose date cannot be read, must leave every result untouched. The expected
 * values are worked out by hand from that list, so changing an entry there shifts the numbers in
 * several tests.
 */
#include "stats/stats.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kelv::stats {
namespace {

using data::HistoryRecord;
using values::Date;
using values::Real6;

// The date text goes in unchecked, which lets a test build an undated entry. The unit of the
// amount follows the code: miles for running, yards for swimming.
HistoryRecord entry(std::string_view yymmdd, int code, double time, double amount, double points) {
  HistoryRecord e;
  e.date = values::LStr<6>::from(yymmdd);
  e.code = static_cast<std::int16_t>(code);
  e.time = Real6::from_double(time);
  e.amount = Real6::from_double(amount);
  e.points = Real6::from_double(points);
  return e;
}

// Wednesday 11 March 2026; the weeks start on Mondays 16 February, 2 and 9 March.
constexpr Date kAsOf{2026, 3, 11};

// The last two entries are traps. The April one would beat every code 1 record, and the undated
// one has 999 minutes, so counting either by mistake changes the expected maxima.
const std::vector<HistoryRecord> kEntries = {
    entry("260216", 3, 30, 1000, 6),  entry("260217", 3, 20, 1200, 5),
    entry("260302", 1, 30, 4, 9),     entry("260303", 1, 40, 4, 12),
    entry("260303", 2, 60, 12, 8),    entry("260304", 1, 20, 2, 5),
    entry("260304", 1, 10, 2, 3),     entry("260310", 1, 50, 5, 15),
    entry("260311", 2, 45, 10, 7),    entry("260401", 1, 100, 10, 30),  // after the day asked
    entry("26x3aa", 1, 999, 99, 99),                                    // no date
};

TEST(Weeks, StartOnMonday) {
  EXPECT_EQ(week_start(kAsOf), (Date{2026, 3, 9}));
  EXPECT_EQ(week_start(Date{2026, 3, 9}), (Date{2026, 3, 9}));
  EXPECT_EQ(week_start(Date{2026, 3, 8}), (Date{2026, 3, 2}));
  EXPECT_EQ(week_start(Date{1970, 1, 1}), (Date{1969, 12, 29}));
  // Counted from 1 January 1970, this Sunday is day -4 and the Monday day -3. A division that
  // truncates toward zero would put both in week 0, as (-4 + 3) / 7 and (-3 + 3) / 7 are both 0.
  EXPECT_EQ(week_number(Date{1969, 12, 28}) + 1, week_number(Date{1969, 12, 29}));
}

TEST(Streaks, CurrentRunsReachTheDayOrTheOneBefore) {
  // Days: 16-17 Feb, 2-4 Mar, 10-11 Mar. Weeks: 16 Feb, 2 Mar, 9 Mar.
  struct Case {
    Date as_of;
    Streaks expected;
  };
  // Expected values run current days, longest days, current weeks, longest weeks. The longest week
  // run is 2 because the week of 23 February has no entry.
  const Case cases[] = {
      {kAsOf, {2, 3, 2, 2}},
      {{2026, 3, 12}, {2, 3, 2, 2}},  // nothing yet today: yesterday's run goes on
      {{2026, 3, 13}, {0, 3, 2, 2}},
      {{2026, 3, 16}, {0, 3, 2, 2}},  // the week before still counts
      {{2026, 3, 23}, {0, 3, 0, 2}},
      {{2026, 3, 3}, {2, 2, 1, 1}},  // later entries are left out
      {{2026, 1, 1}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Streaks s = streaks(kEntries, c.as_of);
    SCOPED_TRACE(values::to_display(c.as_of));
    EXPECT_EQ(s.current_days, c.expected.current_days);
    EXPECT_EQ(s.longest_days, c.expected.longest_days);
    EXPECT_EQ(s.current_weeks, c.expected.current_weeks);
    EXPECT_EQ(s.longest_weeks, c.expected.longest_weeks);
  }
}

TEST(Records, PerCodeAndBestWeekAndMonth) {
  const Records r = records(kEntries, kAsOf);
  // Stops the test here on a wrong count, since the loop below indexes three codes.
  ASSERT_EQ(r.codes.size(), 3u);
  struct Row {
    int code;
    int entries;
    double distance;
    Date distance_date;
    double time;
    Date time_date;
    double points;
    Date points_date;
  };
  const Row rows[] = {
      // Equal distances of 2 and 3 March: the first stands.
      {1, 5, 5, {2026, 3, 10}, 50, {2026, 3, 10}, 15, {2026, 3, 10}},
      {2, 2, 12, {2026, 3, 3}, 60, {2026, 3, 3}, 8, {2026, 3, 3}},
      {3, 2, 1200, {2026, 2, 17}, 30, {2026, 2, 16}, 6, {2026, 2, 16}},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const CodeRecords& c = r.codes[i];
    const Row& w = rows[i];
    SCOPED_TRACE(w.code);
    EXPECT_EQ(c.code, w.code);
    EXPECT_EQ(c.entries, w.entries);
    ASSERT_TRUE(c.longest_distance);
    EXPECT_EQ(c.longest_distance->value, w.distance);
    EXPECT_EQ(c.longest_distance->date, w.distance_date);
    EXPECT_EQ(c.longest_time.value, w.time);
    EXPECT_EQ(c.longest_time.date, w.time_date);
    EXPECT_EQ(c.most_points.value, w.points);
    EXPECT_EQ(c.most_points.date, w.points_date);
  }
  ASSERT_TRUE(r.best_week && r.best_month);
  EXPECT_EQ(r.best_week->value, 37);  // 9 + 12 + 8 + 5 + 3
  EXPECT_EQ(r.best_week->date, (Date{2026, 3, 2}));
  // March up to the 11th: the 37 of the best week plus 15 and 7. A month is dated by its first
  // day, a week by its Monday.
  EXPECT_EQ(r.best_month->value, 59);
  EXPECT_EQ(r.best_month->date, (Date{2026, 3, 1}));
}

// An amount of 0 must give an empty distance record, not a record of zero, while the time still
// counts.
TEST(Records, CodesWithoutADistanceHaveNone) {
  const std::vector<HistoryRecord> golf = {entry("260301", 13, 18, 0, 4),
                                           entry("260302", 32, 45, 0, 9)};
  const Records r = records(golf, kAsOf);
  ASSERT_EQ(r.codes.size(), 2u);
  EXPECT_FALSE(r.codes[0].longest_distance);
  EXPECT_EQ(r.codes[0].longest_time.value, 18);  // holes
  EXPECT_FALSE(r.codes[1].longest_distance);
  EXPECT_FALSE(records({}, kAsOf).best_week);
}

TEST(Eddington, AddsTheDaysEntries) {
  // Running days of 4, 4, 2 + 2 and 5 miles: four days of at least 4. Counted one by one the
  // entries would give 3.
  EXPECT_EQ(eddington(kEntries, kRunningCode, kAsOf), 4);
  // Two cycling days, of 12 and 10 miles: the number of days is the limit here, not the distance.
  EXPECT_EQ(eddington(kEntries, kCyclingCode, kAsOf), 2);
  EXPECT_EQ(eddington(kEntries, kRunningCode, Date{2026, 3, 3}), 2);
  EXPECT_EQ(eddington({}, kRunningCode, kAsOf), 0);
  const std::vector<HistoryRecord> short_days = {entry("260301", 1, 5, 0.5, 1)};
  EXPECT_EQ(eddington(short_days, kRunningCode, kAsOf), 0);
}

TEST(AwardProgress, TheSportsOfTheLoggedCodesOverTheWindowEndingOnTheDay) {
  EXPECT_EQ(award_window_start(kAsOf), (Date{2025, 11, 9}));
  const std::vector<SportProgress> p = award_progress(kEntries, kAsOf);
  std::vector<int> sports;
  for (const SportProgress& s : p) sports.push_back(s.sport);
  // Bicycling, fitness walking, jogging, marathon, running, sports/fitness, swimming.
  EXPECT_EQ(sports, (std::vector<int>{7, 15, 23, 26, 33, 41, 43}));
  // A sport missing from the list yields a default evaluation.
  const auto sport = [&](int n) {
    for (const SportProgress& s : p) {
      if (s.sport == n) return s.evaluation;
    }
    return award::Evaluation{};
  };
  EXPECT_EQ(sport(7).amount_sum.value(), 22);
  // Nine entries count, whatever their code: 30 + 20 + 30 + 30 + 30 + 20 + 10 + 30 + 30, with 40,
  // 60, 50 and 45 cut to 30.
  EXPECT_EQ(sport(41).time_sum.value(), 230);  // each entry at most 30 minutes
  EXPECT_EQ(sport(43).amount_sum.value(), 2200);
  EXPECT_FALSE(sport(43).met);
  EXPECT_EQ(sport(43).shortfall, "You need to Swim 41800 more yards to achieve the 44000 yard minimum.");
  // Nothing in the window: no sport.
  EXPECT_TRUE(award_progress(kEntries, Date{2026, 12, 31}).empty());
}

}  // namespace
}  // namespace kelv::stats
