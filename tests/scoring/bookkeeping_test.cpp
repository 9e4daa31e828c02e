/*
 * Checks how a logged entry is scored and then added to or taken out of the monthly sums of a
 * master record. Two helpers build the inputs: one makes an entry and scores it through
 * score_entry(), the other makes a user whose months start at zero. The tests pass both to
 * add_entry() and remove_entry() and read back the slot of the entry's month: points, calories,
 * fitness level and the totals of the entry's code. Removal also depends on the caller saying
 * whether entries remain in the month, so each removal passes that state along with the entry.
 */
#include "scoring/bookkeeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "scoring/calories.h"
#include "scoring/points.h"

namespace kelv::scoring {
namespace {

using data::HistoryRecord;
using data::MasterRecord;
using values::Real6;

HistoryRecord entry(std::string_view yymmdd, int code, double time, double amount,
                    double elevation = 0, std::int16_t weight = 150) {
  HistoryRecord e;
  e.date = values::LStr<6>::from(yymmdd);
  e.code = static_cast<std::int16_t>(code);
  e.time = Real6::from_double(time);
  e.amount = Real6::from_double(amount);
  e.elevation = Real6::from_double(elevation);
  // Scoring takes the Real6 values, already rounded to the stored precision, and not the doubles
  // passed in. The points and calories therefore belong to the time and amount the record really
  // holds.
  const EntryScore s = score_entry(code, e.time, e.amount, e.elevation, weight);
  e.points = s.points;
  e.calories = s.calories;
  return e;
}

// The sex picks the column of level thresholds. The levels expected below, such as 3 from 93
// points in March, hold for the default "M".
MasterRecord master(std::string_view sex = "M") {
  MasterRecord m;
  m.sex = values::LStr<1>::from(sex);
  m.weight = 150;
  return m;
}

// The month arrays count from 0, so month digits 03 land in slot 2. The entries checked through
// this slot need 03 in the middle of their yymmdd date.
constexpr std::size_t kMarch = 2;

TEST(ScoreEntry, StoresWhatTheRulesGive) {
  const Real6 t = Real6::from_double(16);
  const Real6 a = Real6::from_double(2);
  const EntryScore s = score_entry(1, t, a, Real6{}, 150);
  EXPECT_EQ(s.points.value(), 11);
  // 2 miles in 16 minutes is 7.5 mph, which takes the factor 0.092: 150 x 0.092 x 16 = 220.8. The
  // expected value goes through stored() because the score is kept with less precision than a
  // double.
  EXPECT_EQ(s.calories.value(), values::stored(150 * 0.092 * 16));
  // The code 10 chart takes the same weight as a real.
  const EntryScore c = score_entry(10, Real6::from_double(30), Real6::from_double(3), Real6{}, 130);
  EXPECT_EQ(c.points.value(), values::stored(points(10, {30, 3, 0}, 130.0)));
  EXPECT_EQ(c.calories.value(), values::stored(calories(10, {30, 3, 0}, 130)));
}

TEST(ScoreEntry, ExtremeInputsStayStorable) {
  // 1e8 miles in a tiny time would be past the format's range.
  EXPECT_NO_THROW(
      score_entry(2, Real6::from_double(1e-30), Real6::from_double(99999999), Real6{}, 150));
  // A time of zero gives no speed to rate, so the entry scores 0 points.
  EXPECT_EQ(score_entry(2, Real6{}, Real6::from_double(5), Real6{}, 150).points.value(), 0);
}

TEST(AddEntry, GrowsTheMonthAndRatesItAgain) {
  MasterRecord m = master();
  // Starting at 90 points, just short of the 93 needed for level 3, makes the new level depend on
  // the sum and not on the entry alone.
  m.points[kMarch] = Real6::from_double(90);
  m.fitness_level[kMarch] = 2;
  const HistoryRecord e = entry("910315", 1, 30.5, 2.25);  // any year lands in its month slot
  add_entry(m, e);
  EXPECT_EQ(m.points[kMarch].value(), values::stored(90 + e.points.value()));
  EXPECT_EQ(m.calories[kMarch], e.calories);
  EXPECT_EQ(m.fitness_level[kMarch], 3);  // 93 needed in a 31-day month
  // 30.5 minutes count as 31: a half goes up, not to the even neighbour 30.
  EXPECT_EQ(m.totals(1).minutes[kMarch], 31);
  EXPECT_EQ(m.totals(1).real_amount[kMarch].value(), 2.25);
  EXPECT_EQ(m.fitness_level[kMarch + 1], 0);  // other months untouched
}

// Each code feeds its own kind of total: minutes for the time, and either a real or a whole
// amount, or neither. 24.5 becoming 25 shows again that a half goes up. The amount column not used
// by a code must stay 0, so a value landing in the wrong one is caught.
TEST(AddEntry, TotalsByCode) {
  struct Case {
    int code;
    double time;
    double amount;
    std::int16_t minutes;
    double real_amount;
    std::int16_t whole_amount;
  };
  // clang-format off
  const Case cases[] = {
      {2, 60, 20.3, 60, 20.3, 0},
      {3, 20.49, 600.5, 20, 0, 601},  // yards rounded, a half going up
      {13, 18.9, 0, 18, 0, 0},        // holes lose their fraction
      {8, 10, 120, 10, 0, 0},         // the step rate is not accumulated
      {28, 30, 3.5, 30, 0, 0},
      {48, 45, 24.5, 45, 0, 25},
  };
  // clang-format on
  for (const auto& c : cases) {
    MasterRecord m = master();
    add_entry(m, entry("050301", c.code, c.time, c.amount));
    const auto& t = m.totals(c.code);
    EXPECT_EQ(t.minutes[kMarch], c.minutes) << "code " << c.code;
    EXPECT_EQ(t.real_amount[kMarch].value(), values::stored(c.real_amount)) << "code " << c.code;
    EXPECT_EQ(t.whole_amount[kMarch], c.whole_amount) << "code " << c.code;
  }
}

// The totals are 16 bits wide. 32700 + 100 = 32800 and 32000 + 1000 = 33000 both pass 32767 and
// are held there; a wrap would turn them negative.
TEST(AddEntry, SixteenBitTotalsSaturateInsteadOfWrapping) {
  MasterRecord m = master();
  m.totals(3).minutes[kMarch] = 32700;
  m.totals(3).whole_amount[kMarch] = 32000;
  add_entry(m, entry("050301", 3, 100, 1000));
  EXPECT_EQ(m.totals(3).minutes[kMarch], 32767);
  EXPECT_EQ(m.totals(3).whole_amount[kMarch], 32767);

  // The lower end is held in the same way: -32700 - 100 = -32800 stops at -32768.
  m.totals(3).minutes[kMarch] = -32700;
  ASSERT_TRUE(remove_entry(m, entry("050301", 3, 100, 0), MonthAfterDeletion::has_entries));
  EXPECT_EQ(m.totals(3).minutes[kMarch], -32768);
}

TEST(AddEntry, RefusesAnEntryWithoutMonthOrCode) {
  MasterRecord m = master();
  EXPECT_THROW(add_entry(m, entry("051301", 1, 30, 2)), std::invalid_argument);
  // Built with a valid code and altered afterwards, so that the entry is scored normally and only
  // add_entry() meets code 50, one past the last code.
  HistoryRecord bad = entry("050301", 1, 30, 2);
  bad.code = 50;
  EXPECT_THROW(add_entry(m, bad), std::invalid_argument);
}

// Level 0 marks a month without points. It is not what fitness_level() returns for 0 points, which
// is 1, so the removal has to set it apart from the ordinary rating.
TEST(RemoveEntry, TheOnlyEntryOfAMonthLeavesZerosAndLevelZero) {
  MasterRecord m = master("F");
  const HistoryRecord e = entry("050312", 1, 30.5, 2.25);
  add_entry(m, e);
  ASSERT_TRUE(remove_entry(m, e, MonthAfterDeletion::empty));
  EXPECT_EQ(m.points[kMarch].value(), 0);
  EXPECT_EQ(m.calories[kMarch].value(), 0);
  EXPECT_EQ(m.fitness_level[kMarch], 0);
  EXPECT_EQ(m.totals(1).minutes[kMarch], 0);
  EXPECT_EQ(m.totals(1).real_amount[kMarch].value(), 0);
}

// Adding and subtracting rounded reals in turn can leave a tiny remainder, yet the checks at the
// end ask for exactly 0. Passing MonthAfterDeletion::empty with the last entry is what allows the
// sums to be cleared outright. The codes cycle through 1, 2 and 3, so several totals are in play.
TEST(RemoveEntry, AMonthOfManyEntriesTakenOutOneByOneEndsAtExactlyZero) {
  MasterRecord m = master();
  std::vector<HistoryRecord> entries;
  for (int i = 0; i < 12; ++i) {
    entries.push_back(entry("050301", 1 + i % 3, 20.3 + i * 1.7, 2.1 + i * 0.37));
    add_entry(m, entries.back());
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool last = i + 1 == entries.size();
    ASSERT_TRUE(remove_entry(m, entries[i],
                             last ? MonthAfterDeletion::empty : MonthAfterDeletion::has_entries));
    if (!last) {
      // While entries remain the month still holds points, so its level may not drop to 0 early.
      EXPECT_GT(m.fitness_level[kMarch], 0) << i;
    }
  }
  EXPECT_EQ(m.points[kMarch].value(), 0);
  EXPECT_EQ(m.calories[kMarch].value(), 0);
  EXPECT_EQ(m.fitness_level[kMarch], 0);
  for (int code = 1; code <= 3; ++code) EXPECT_EQ(m.totals(code).minutes[kMarch], 0) << code;
}

TEST(RemoveEntry, ATinyRemainderOfRealEntriesIsKept) {
  // 198.5 points of cycling beside a walk of 0.0000667 points: taking the cycling out leaves
  // the walk, however small it is beside the month's former total.
  MasterRecord m = master();
  constexpr std::size_t kAugust = 7;
  const HistoryRecord bike = entry("050801", 2, 300, 100);
  const HistoryRecord walk = entry("050802", 1, 29.999, 1);
  ASSERT_EQ(bike.points.value(), 198.5);
  ASSERT_NEAR(walk.points.value(), 0.0000667, 1e-7);
  add_entry(m, bike);
  add_entry(m, walk);
  ASSERT_TRUE(remove_entry(m, bike, MonthAfterDeletion::has_entries));
  // The stored sums keep about 12 significant digits of 198.5.
  EXPECT_NEAR(m.points[kAugust].value(), walk.points.value(), 1e-9);
  // The walk is about 3.4e-7 of the former total. Treating so small a rest as rounding noise would
  // lose a real entry, hence has_entries must keep it; with points above 0 the month rates 1, not
  // 0.
  EXPECT_GT(m.points[kAugust].value(), 0);
  EXPECT_NEAR(m.calories[kAugust].value(), walk.calories.value(), 1e-9);
  EXPECT_EQ(m.fitness_level[kAugust], 1);
}

TEST(RemoveEntry, OneOfSeveralRatesTheMonthAgain) {
  MasterRecord m = master();
  const HistoryRecord run = entry("050301", 1, 60, 4);    // 11 points
  const HistoryRecord bike = entry("050302", 2, 60, 30);  // 88.5 points
  add_entry(m, run);
  add_entry(m, bike);
  // 11 + 88.5 = 99.5 points, above the 93 for level 3. Without the ride 11 are left, below the
  // 44.29 for level 2, so the month falls to 1.
  ASSERT_EQ(m.fitness_level[kMarch], 3);
  ASSERT_TRUE(remove_entry(m, bike, MonthAfterDeletion::has_entries));
  EXPECT_EQ(m.fitness_level[kMarch], 1);
  EXPECT_NEAR(m.points[kMarch].value(), run.points.value(), 1e-9);
  EXPECT_EQ(m.totals(2).minutes[kMarch], 0);
  EXPECT_EQ(m.totals(1).minutes[kMarch], 60);
}

// The month as logging only the remaining entries would leave it, within the stored precision.
void expect_month_as_logged(const MasterRecord& m, const std::vector<HistoryRecord>& remaining) {
  // The expected month is built by add_entry() alone, which makes adding the yardstick for
  // removing. An empty list leaves a fresh record, so the same check covers a month whose last
  // entry is gone.
  MasterRecord logged = master();
  logged.weight = m.weight;
  for (const HistoryRecord& e : remaining) add_entry(logged, e);
  EXPECT_NEAR(m.points[kMarch].value(), logged.points[kMarch].value(), 1e-9);
  EXPECT_NEAR(m.calories[kMarch].value(), logged.calories[kMarch].value(), 1e-9);
  EXPECT_EQ(m.fitness_level[kMarch], logged.fitness_level[kMarch]);
  // Codes 1 and 2 are the ones the calling test logs. Minutes are whole numbers and must match
  // exactly; the real amounts may differ by rounding.
  for (int code = 1; code <= 2; ++code) {
    EXPECT_EQ(m.totals(code).minutes[kMarch], logged.totals(code).minutes[kMarch]) << code;
    EXPECT_NEAR(m.totals(code).real_amount[kMarch].value(),
                logged.totals(code).real_amount[kMarch].value(), 1e-9)
        << code;
  }
}

TEST(RemoveEntry, LeavesTheMonthAsLoggingTheRemainingEntriesWouldForAnyWeight) {
  // At weight 0 the entries have points but no calories, so a calorie sum of 0 must not be taken
  // for an empty month.
  for (const std::int16_t weight : {0, 150}) {
    SCOPED_TRACE(testing::Message() << "weight " << weight);
    const HistoryRecord run = entry("050301", 1, 60, 4, 0, weight);    // 11 points
    const HistoryRecord bike = entry("050302", 2, 60, 30, 0, weight);  // 88.5 points
    if (weight == 0) {
      ASSERT_EQ(run.calories.value(), 0);
      ASSERT_EQ(bike.calories.value(), 0);
    }
    MasterRecord m = master();
    m.weight = weight;
    add_entry(m, run);
    add_entry(m, bike);
    ASSERT_EQ(m.fitness_level[kMarch], 3);

    ASSERT_TRUE(remove_entry(m, bike, MonthAfterDeletion::has_entries));
    expect_month_as_logged(m, {run});
    EXPECT_EQ(m.fitness_level[kMarch], 1);
    EXPECT_EQ(m.totals(1).minutes[kMarch], 60);
    EXPECT_EQ(m.totals(2).minutes[kMarch], 0);

    ASSERT_TRUE(remove_entry(m, run, MonthAfterDeletion::empty));
    expect_month_as_logged(m, {});
    EXPECT_EQ(m.points[kMarch].value(), 0);
    EXPECT_EQ(m.calories[kMarch].value(), 0);
    EXPECT_EQ(m.fitness_level[kMarch], 0);
  }
}

// A removal is refused only when points, calories and the code's total are all 0; any one of them
// above 0 is enough to go ahead.
TEST(RemoveEntry, ChangesAMonthThatHoldsPointsCaloriesOrTheCodesTotals) {
  // Golf, 18 holes: 3 points and 1215 calories at 150 lb.
  const HistoryRecord e = entry("050301", 13, 18, 0);
  struct Case {
    double points;
    double calories;
    std::int16_t holes;
    bool changed;
  };
  // clang-format off
  const Case cases[] = {
      {0,  0,    0,  false},  // cleared by year end: nothing of the entry is left in it
      {0,  2000, 18, true},
      {40, 0,    18, true},   // a user of weight 0 logs points without calories
      {40, 2000, 18, true},
      {0,  0,    18, true},   // weight 0 and a code that scores no points: only the holes show
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "points " << c.points << ", calories " << c.calories << ", holes " << c.holes);
    MasterRecord m = master();
    m.points[kMarch] = Real6::from_double(c.points);
    m.calories[kMarch] = Real6::from_double(c.calories);
    // Level 2 is none of the results a removal gives here (1 or 0), so finding it afterwards
    // proves that the month was not rated again.
    m.fitness_level[kMarch] = 2;
    // Golf keeps its holes in the minutes total, since the holes are entered as the time.
    m.totals(13).minutes[kMarch] = c.holes;
    const MasterRecord before = m;
    EXPECT_EQ(remove_entry(m, e, MonthAfterDeletion::has_entries), c.changed);
    if (!c.changed) {
      EXPECT_EQ(m.points[kMarch], before.points[kMarch]);
      EXPECT_EQ(m.calories[kMarch], before.calories[kMarch]);
      EXPECT_EQ(m.fitness_level[kMarch], 2);
      EXPECT_EQ(m.totals(13).minutes[kMarch], c.holes);
      continue;
    }
    // The sums are floored at 0: 0 - 3 stays 0, while 2000 - 1215 leaves 785 calories.
    EXPECT_NEAR(m.points[kMarch].value(), std::max(c.points - 3, 0.0), 1e-9);
    EXPECT_NEAR(m.calories[kMarch].value(), std::max(c.calories - 1215, 0.0), 1e-9);
    EXPECT_EQ(m.fitness_level[kMarch], c.points > 0 ? 1 : 0);  // 37 points rate 1 in March
    EXPECT_EQ(m.totals(13).minutes[kMarch], 0);
  }
}

TEST(RemoveEntry, GuardsAndFloors) {
  const HistoryRecord e = entry("050301", 13, 18, 0);
  {
    MasterRecord m = master();  // sums below the entry's: held at 0; the holes total goes negative
    m.points[kMarch] = Real6::from_double(1);
    m.calories[kMarch] = Real6::from_double(10);
    m.fitness_level[kMarch] = 1;
    ASSERT_TRUE(remove_entry(m, e, MonthAfterDeletion::has_entries));
    EXPECT_EQ(m.points[kMarch].value(), 0);
    EXPECT_EQ(m.calories[kMarch].value(), 0);
    EXPECT_EQ(m.fitness_level[kMarch], 0);
    // Only the points and calories are floored. The holes total is a plain signed difference, 0 -
    // 18 = -18.
    EXPECT_EQ(m.totals(13).minutes[kMarch], -18);
  }
  {
    MasterRecord m = master();  // a damaged date is left alone
    m.calories[kMarch] = Real6::from_double(10);
    HistoryRecord bad = e;
    // The month digits become "x3", which name no month. Removal answers false and changes
    // nothing, even with MonthAfterDeletion::empty, whereas add_entry() throws for an entry
    // without a month.
    bad.date = values::LStr<6>::from("05x301");
    EXPECT_FALSE(remove_entry(m, bad, MonthAfterDeletion::empty));
    EXPECT_EQ(m.calories[kMarch].value(), 10);
  }
}

// 0 stands for no month. "0001" has 01 where the month belongs but is shorter than six characters,
// so it gives 0 as well.
TEST(EntryMonth, FromTheMonthDigits) {
  EXPECT_EQ(entry_month(entry("991231", 4, 1, 0)), 12);
  EXPECT_EQ(entry_month(entry("000101", 4, 1, 0)), 1);
  EXPECT_EQ(entry_month(entry("000001", 4, 1, 0)), 0);
  EXPECT_EQ(entry_month(entry("0001", 4, 1, 0)), 0);
}

}  // namespace
}  // namespace kelv::scoring
