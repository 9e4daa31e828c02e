/*
 * Feeds small histories built in memory to the award evaluation and compares the credited entries,
 * their notes, the sums and the shortfall line with values worked out by hand. The helpers turn
 * plain numbers into records in the form the data files use, then evaluate them for one sport from
 * a fixed start date. Times and amounts pass through Real6 on the way in, so a decimal expectation
 * must be compared in its stored form. The tests share only constants and can run in any order.
 * Results are read by index, which relies on the evaluation keeping the order of its input.
 */
#include "award/evaluation.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace kelv::award {
namespace {

using data::HistoryRecord;
using values::Real6;

// The default entry date, 910115, falls inside the window that opens here and closes on 910503, so
// a test that gives no date has its entries counted.
constexpr values::Date kStart{1991, 1, 1};

// The date is taken as it stands, without a check, so a damaged one such as "x10101" can be built.
// For golf, `time` carries holes instead of minutes. A number beyond the Real6 range would throw
// here, before the evaluation runs.
HistoryRecord entry(int code, double time, double amount, std::string_view yymmdd = "910115") {
  HistoryRecord e;
  e.date = values::LStr<6>::from(yymmdd);
  e.code = static_cast<std::int16_t>(code);
  e.time = Real6::from_double(time);
  e.amount = Real6::from_double(amount);
  return e;
}

// n entries of the same values.
std::vector<HistoryRecord> repeat(int n, int code, double time, double amount) {
  // All copies share one date. The expected totals therefore depend on daily limits being applied
  // to each entry, not to the sum of a day.
  return std::vector<HistoryRecord>(static_cast<std::size_t>(n), entry(code, time, amount));
}

std::vector<HistoryRecord> join(std::vector<HistoryRecord> a, const std::vector<HistoryRecord>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Evaluation run(int sport, const std::vector<HistoryRecord>& entries) {
  return evaluate(award_sport(sport), kStart, entries);
}

// Award sport numbers, which are not the activity codes given to entry(). Running is sport 33 but
// its entries have code 1; golf is sport 17 with code 13, while code 17 is a badminton entry. Both
// are plain ints, so the compiler does not catch a mix-up.
constexpr int kAerobicDance = 1;
constexpr int kBadminton = 4;
constexpr int kFitnessWalking = 15;
constexpr int kGolf = 17;
constexpr int kMarathon = 26;
constexpr int kRunning = 33;
constexpr int kScubaSkin = 35;
constexpr int kSportsFitness = 41;
constexpr int kSwimming = 43;

TEST(AwardWindow, EndsOneHundredTwentyTwoDaysLater) {
  // From January 1, 30 + 28 + 31 + 30 days reach April 30, and three more make 122. The second
  // case crosses the new year and the leap day of 1992: 29 + 31 + 31 + 29 reach February 29, two
  // more March 2.
  EXPECT_EQ(values::to_display(award_window({1991, 1, 1}).end), "05/03/91");
  EXPECT_EQ(values::to_display(award_window({1991, 11, 1}).end), "03/02/92");
}

TEST(AwardWindow, BothEdgesCountAndTheDaysBeyondDoNot) {
  // The times differ so that the sum tells which entries got in: 20 + 40 = 60. The damaged entry
  // alone would also give 60, which is why the number of entries and their dates are checked
  // first.
  const std::vector<HistoryRecord> entries{
      entry(32, 10, 0, "901231"), entry(32, 20, 0, "910101"), entry(32, 40, 0, "910503"),
      entry(32, 50, 0, "910504"), entry(32, 60, 0, "x10101"),  // a damaged date
  };
  const Evaluation e = run(kAerobicDance, entries);
  ASSERT_EQ(e.entries.size(), 2u);
  EXPECT_EQ(e.entries[0].entry.date, "910101");
  EXPECT_EQ(e.entries[1].entry.date, "910503");
  EXPECT_EQ(e.time_sum.value(), 60);
}

TEST(AwardWindow, AcrossTheCenturyEndDatesCompareAsCalendarDates) {
  // As text, "000105" sorts before "991101", so comparing the six characters would drop it. Read
  // as January 2000 it is inside the window: 10 + 20 = 30, with the 40 of the day before the start
  // left out.
  const std::vector<HistoryRecord> entries{entry(32, 10, 0, "991231"), entry(32, 20, 0, "000105"),
                                           entry(32, 40, 0, "991031")};
  const Evaluation e = evaluate(award_sport(kAerobicDance), {1999, 11, 1}, entries);
  EXPECT_EQ(e.time_sum.value(), 30);
}

TEST(Evaluate, TimeLimitCutsEachEntryByItself) {
  // The three counted entries fall on the same day and still earn 45 + 60 + 60 = 165; a limit on
  // the day's total would give 60. Exactly 60 is not cut and so gets no note.
  const Evaluation e = run(kAerobicDance, {entry(32, 45, 0), entry(32, 60, 0), entry(32, 90, 0),
                                           entry(7, 90, 0)});  // basketball does not count here
  ASSERT_EQ(e.entries.size(), 3u);
  EXPECT_EQ(e.entries[0].time.value(), 45);
  EXPECT_EQ(e.entries[1].time.value(), 60);
  EXPECT_EQ(e.entries[1].note, "");
  EXPECT_EQ(e.entries[2].time.value(), 60);
  EXPECT_EQ(e.entries[2].note, "max 1 hr/day credit");
  EXPECT_EQ(e.time_sum.value(), 165);
}

struct EntryCase {
  double time;
  double amount;
  double credited_amount;
  std::string_view note;
  int qualifying;
};

// Entries are built with code 1, so `sport` must be one that counts it. A failed ASSERT returns
// from this helper only: the remaining cases are skipped, but the calling test goes on.
void expect_entry_cases(int sport, std::span<const EntryCase> cases) {
  for (const auto& c : cases) {
    const Evaluation e = run(sport, {entry(1, c.time, c.amount)});
    ASSERT_EQ(e.entries.size(), 1u);
    const auto& got = e.entries[0];
    const std::string where = "sport " + std::to_string(sport) + " time " + std::to_string(c.time) +
                              " amount " + std::to_string(c.amount);
    EXPECT_EQ(got.amount.value(), values::stored(c.credited_amount)) << where;
    EXPECT_EQ(got.time.value(), values::stored(c.time)) << where;  // time always in full
    EXPECT_EQ(got.note, c.note) << where;
    EXPECT_EQ(e.qualifying_count, c.qualifying) << where;
  }
}

// Pace is judged on the miles run, before the cut to 5: 80 minutes for 10 miles is 8 a mile and
// passes, where 80 / 5 = 16 would not. Exactly 9 a mile and exactly 3 miles still count.
TEST(Evaluate, RunningRule) {
  // clang-format off
  const EntryCase cases[] = {
      // min  miles  credited  note                      outing
      {80,    10,    5,        "max 5 miles/day credit",  1},
      {100,   10,    0,        "no credit, > 9 mins/mi",  0},
      {20,    2.9,   0,        "min 3 miles/day credit",  0},
      {27,    3,     3,        "",                        1},
      {27.9,  3.1,   3.1,      "",                        1},  // 9 minutes a mile once stored
      {45,    5,     5,        "",                        1},
  };
  // clang-format on
  expect_entry_cases(kRunning, cases);
}

// Here too the pace comes before the cut: 45 / 3 = 15 minutes a mile is 4 mph and passes, while 45
// / 2.5 = 18 would fail. Zero miles must end as a failed pace, not as a division problem. Walking
// has no outing count, so even credited rows expect 0.
TEST(Evaluate, WalkingRule) {
  // clang-format off
  const EntryCase cases[] = {
      // min  miles  credited  note                        outing
      {45,    3,     2.5,      "max 2.5 miles/day credit",  0},
      {46,    3,     0,        "no credit, pace < 4 mph",   0},
      {30,    2,     2,        "",                          0},
      {16.2,  1.08,  1.08,     "",                          0},  // 15 minutes a mile once stored
      {30,    0,     0,        "no credit, pace < 4 mph",   0},
  };
  // clang-format on
  expect_entry_cases(kFitnessWalking, cases);
}

// Stored, 26.1 becomes slightly more than the literal 26.1, so a limit not in stored form would
// take the second row for a marathon. A run under 15 miles keeps its credit but is not a training
// run.
TEST(Evaluate, MarathonRule) {
  // clang-format off
  const EntryCase cases[] = {
      // min  miles  credited  note                  training run
      {240,   26.2,  26.2,     "marathon completed",  1},
      {240,   26.1,  26.1,     "",                    1},  // a typed 26.1 is not above 26.1
      {120,   15,    15,       "",                    1},
      {120,   14.9,  14.9,     "",                    0},
  };
  // clang-format on
  expect_entry_cases(kMarathon, cases);
  // The table helper checks the note and the count but not this flag.
  EXPECT_TRUE(run(kMarathon, {entry(1, 240, 26.2)}).marathon_done);
  EXPECT_FALSE(run(kMarathon, {entry(1, 240, 26.1)}).marathon_done);
}

// `what` is printed when a case fails. `shortfall` is empty exactly when `met` is true.
struct OutcomeCase {
  const char* what;
  int sport;
  std::vector<HistoryRecord> entries;
  bool met;
  std::string_view shortfall;
};

// The rows sit on either side of each limit. 49 * 60 + 59 = 2999 minutes fails, yet 2999.5 passes,
// so anything above 2999 is enough; 50 * 59.98 must behave like an exact 2999. The marathon fills
// one of the six training runs: four runs and a marathon leave 1 to go. Where two requirements are
// missed only one is named: 39 outings of 5 miles make 195 of 200 miles, but the line asks for the
// outing.
TEST(Evaluate, RequirementsAndShortfallLines) {
  // Scuba dives are cut to 180 minutes: 16 * 180 + 119 = 2999. Missing hours round up, so 1 minute
  // reads as 1 hour and 47.5 hours as 48. Other lines treat a half differently: 43999.5 yards left
  // reads 44000, but 1239.5 targets reads 1239 and 47.5 miles reads 47. Rifle credits 50 of the 60
  // rounds, hence 2450.
  const OutcomeCase cases[] = {
      {"nothing logged",
       kAerobicDance,
       {},
       false,
       "You need 3000 more minutes to achieve the 50 hour minimum in your sport."},
      {"exactly 2999 minutes", kAerobicDance, join(repeat(49, 32, 60, 0), {entry(32, 59, 0)}),
       false, "You need 1 more minutes to achieve the 50 hour minimum in your sport."},
      {"2999 minutes from decimals", kAerobicDance, repeat(50, 32, 59.98, 0), false,
       "You need 1 more minutes to achieve the 50 hour minimum in your sport."},
      {"above 2999 by a fraction", kAerobicDance, join(repeat(49, 32, 60, 0), {entry(32, 59.5, 0)}),
       true, ""},
      {"541 holes", kGolf, join(repeat(30, 13, 18, 0), {entry(13, 1, 0)}), true, ""},
      {"540 holes", kGolf, repeat(30, 13, 18, 0), true, ""},
      {"539 holes", kGolf, join(repeat(29, 13, 18, 0), {entry(13, 17, 0)}), false,
       "You need 1 more holes to achieve the 60 nine-hole rounds of Golf minimum."},
      {"holes above 18 a day", kGolf, repeat(29, 13, 36, 0), false,
       "You need 18 more holes to achieve the 60 nine-hole rounds of Golf minimum."},
      {"badminton, matches short", kBadminton, join(repeat(34, 17, 90, 0), {entry(18, 40, 20)}),
       false, "You need 5 more matches to achieve the 25 match minimum in Badminton."},
      {"badminton, minutes short", kBadminton, join(repeat(33, 17, 90, 0), {entry(18, 29, 25)}),
       false, "You need 1 more minutes to achieve the 50 hour minimum in Badminton."},
      {"badminton met", kBadminton, join(repeat(34, 17, 90, 0), {entry(18, 40, 25)}), true, ""},
      {"five training runs and the marathon", kMarathon,
       join(repeat(4, 1, 120, 15), {entry(1, 240, 26.2)}), false,
       "You need 1 more 15 mile training runs to meet the Marathon requirements."},
      {"six training runs, no marathon", kMarathon, repeat(6, 1, 120, 15), false,
       "You need to run a 26.2 mile Marathon to achieve your Presidential Sports Award."},
      {"marathon met", kMarathon, join(repeat(5, 1, 120, 15), {entry(1, 240, 26.2)}), true, ""},
      {"39 outings", kRunning, repeat(39, 1, 40, 5), false,
       "You need 1 more outings to achieve the 40 outing minimum in Running."},
      {"40 outings, 120 miles", kRunning, repeat(40, 1, 27, 3), false,
       "You need 80 more miles to achieve the 200 mile minimum in Running."},
      {"41 outings", kRunning, repeat(41, 1, 40, 5), true, ""},
      {"14 dives", kScubaSkin, repeat(14, 47, 240, 0), false,
       "You need 1 more dives to achieve the 15 dive minimum in Scuba-Skin Diving."},
      {"17 dives, one minute short", kScubaSkin, join(repeat(16, 47, 240, 0), {entry(47, 119, 0)}),
       false, "You need 1 more hours to achieve the 50 hour minimum in Scuba-Skin Diving."},
      {"15 short dives", kScubaSkin, repeat(15, 47, 10, 0), false,
       "You need 48 more hours to achieve the 50 hour minimum in Scuba-Skin Diving."},
      {"half a yard",
       kSwimming,
       {entry(3, 10, 0.5)},
       false,
       "You need to Swim 44000 more yards to achieve the 44000 yard minimum."},
      {"rifle",
       29,
       {entry(45, 10, 60)},
       false,
       "You need to fire 2450 more rounds to achieve the 2500 round Rifle minimum."},
      {"skeet",
       36,
       {entry(48, 10, 10.5)},
       false,
       "You need to fire at 1239 more targets to achieve the 1250 target minimum."},
      {"rowing",
       31,
       {entry(14, 10, 2.5)},
       false,
       "You need to row 47 more miles to achieve the 50 mile minimum in Rowing."},
  };
  for (const auto& c : cases) {
    const Evaluation e = run(c.sport, c.entries);
    EXPECT_EQ(e.met, c.met) << c.what;
    EXPECT_EQ(e.shortfall, c.shortfall) << c.what;
  }
}

TEST(Evaluate, SportsFitnessCountsEveryCodeAndListsGolfOutsideTheSums) {
  // Golf's 18 are holes, and adding them to minutes would be meaningless, so the entry is listed
  // but left out: 30 + 20 + 30 = 80, and 3000 - 80 = 2920.
  const Evaluation e =
      run(kSportsFitness, {entry(1, 45, 3), entry(13, 18, 0), entry(49, 20, 0), entry(35, 30, 90)});
  ASSERT_EQ(e.entries.size(), 4u);
  EXPECT_EQ(e.entries[0].time.value(), 30);
  EXPECT_EQ(e.entries[0].note, "max 30 mins/day credit");
  EXPECT_FALSE(e.entries[1].in_sums);
  EXPECT_EQ(e.entries[1].time.value(), 18);
  EXPECT_EQ(e.entries[1].note, "");
  EXPECT_EQ(e.entries[3].note, "");
  EXPECT_EQ(e.time_sum.value(), 80);
  EXPECT_EQ(e.amount_sum.value(), 93);
  EXPECT_EQ(e.shortfall,
            "You need 2920 more minutes to achieve the 50 hour minimum in your sport.");
}

TEST(Evaluate, AmountLimitAndSwimmingNote) {
  const Evaluation e = run(kSwimming, {entry(3, 40, 2000), entry(3, 40, 1320)});
  EXPECT_EQ(e.entries[0].amount.value(), 1320);
  EXPECT_EQ(e.entries[0].note, "max 1320 yrds/day credit");
  EXPECT_EQ(e.entries[1].note, "");
  EXPECT_EQ(e.amount_sum.value(), 2640);
  // The one note longer than 24 characters keeps its whole text.
  const Evaluation skeet = run(36, {entry(48, 30, 40)});
  EXPECT_EQ(skeet.entries[0].note, "max 25 targets/day credit");
}

TEST(Evaluate, ValuesNearTheFormatLimitFromADamagedFileDoNotStopTheReport) {
  // SPORTS/FITNESS sums the amount uncut; badminton's matches line rounds a huge sum.
  const std::vector<HistoryRecord> huge{entry(35, 30, 1.7e38), entry(35, 30, 1.7e38)};
  // 1.7e38 is just under the Real6 maximum of about 1.7014e38. Each entry can be stored, but the
  // sum of two cannot, and from_double would throw on it. The check below is deliberately loose:
  // it asks for a huge sum, not a particular one.
  Evaluation e;
  ASSERT_NO_THROW(e = run(kSportsFitness, huge));
  EXPECT_GT(e.amount_sum.value(), 1e37);
  const std::vector<HistoryRecord> matches{entry(17, 30, 1.7e38), entry(18, 30, 1.7e38)};
  // The huge match count meets its minimum, so the line is about minutes: 3000 - (30 + 30) = 2940.
  ASSERT_NO_THROW(e = run(kBadminton, matches));
  EXPECT_EQ(e.shortfall, "You need 2940 more minutes to achieve the 50 hour minimum in Badminton.");
}

TEST(AwardSports, TableIsComplete) {
  std::set<std::string_view> names;
  for (const auto& s : award_sports()) {
    names.insert(s.name);
    if (s.codes[0] != kEveryCode) {
      EXPECT_TRUE(s.codes[0] >= 1 && s.codes[0] <= 49) << s.name;
      // The second code may be 0, unlike the first, which must be a real code.
      EXPECT_TRUE(s.codes[1] >= 0 && s.codes[1] <= 49) << s.name;
    }
    // Nothing logged never meets a requirement, and always has a line to say why.
    const Evaluation e = evaluate(s, kStart, {});
    EXPECT_FALSE(e.met) << s.name;
    EXPECT_FALSE(e.shortfall.empty()) << s.name;
  }
  // The set drops duplicates, so two sports with the same name would make this fall short.
  EXPECT_EQ(names.size(), 49u);
  EXPECT_EQ(award_sport(1).name, "AEROBIC DANCE");
  EXPECT_EQ(award_sport(49).name, "WEIGHT TRAINING");
  // A sport open to every code still refuses 0. Sport numbers start at 1, and one past the last
  // throws.
  EXPECT_TRUE(counts_code(award_sport(49), 30));
  EXPECT_FALSE(counts_code(award_sport(49), 0));
  EXPECT_THROW(award_sport(50), std::out_of_range);
}

}  // namespace
}  // namespace kelv::award
