/*
 * Checks how one measurement reaches a history record: field_filling finds the field of a code
 * that fills a value, take_measurement stores the number or returns a Refusal, and refusal_text
 * words that refusal. The record must have its code set first, since the code decides which values
 * are asked and whether a time of 0 is accepted.
 */
#include "scoring/entry_rules.h"

#include <gtest/gtest.h>

#include <optional>

namespace kelv::scoring {
namespace {

constexpr int kWalking = 1;
constexpr int kGolfCode = 13;
constexpr int kTreadmillCode = 28;

TEST(EntryRules, WhichFieldFillsWhichValue) {
  EXPECT_EQ(field_filling(kWalking, Fills::time)->field, Field::time);
  EXPECT_EQ(field_filling(kWalking, Fills::amount)->field, Field::distance);
  EXPECT_EQ(field_filling(kWalking, Fills::elevation), nullptr);
  EXPECT_EQ(field_filling(kGolfCode, Fills::time)->field, Field::holes);
  EXPECT_EQ(field_filling(kGolfCode, Fills::amount), nullptr);
  EXPECT_EQ(field_filling(kTreadmillCode, Fills::amount)->field, Field::mph);
  EXPECT_EQ(field_filling(kTreadmillCode, Fills::elevation)->field, Field::elev_factor);
  // Codes outside the catalogue give nullptr as well, not the exception that catalogue() throws.
  EXPECT_EQ(field_filling(0, Fills::time), nullptr);
  EXPECT_EQ(field_filling(kLastCode + 1, Fills::time), nullptr);
}

TEST(EntryRules, TakesAMeasurementOrSaysWhyNot) {
  struct Case {
    int code;
    Fills fills;
    double v;
    std::optional<Refusal> refusal;
    double stored;
  };
  const Case kCases[] = {
      {kWalking, Fills::time, 30.5, std::nullopt, 30.5},
      {kWalking, Fills::time, 0, Refusal::not_above_zero, 0},
      {kWalking, Fills::time, -1, Refusal::out_of_range, 7},
      {kGolfCode, Fills::time, 0, std::nullopt, 0},  // no holes: golf may come with 0
      {kWalking, Fills::amount, 2.25, std::nullopt, 2.25},
      {kWalking, Fills::elevation, 0, std::nullopt, 0},  // a value not asked takes 0
      {kWalking, Fills::elevation, 3, Refusal::not_asked, 0},
      {kTreadmillCode, Fills::elevation, 30, std::nullopt, 30},
      {kTreadmillCode, Fills::elevation, 30.01, Refusal::out_of_range, 7},
  };
  for (const Case& c : kCases) {
    data::HistoryRecord entry;
    entry.code = static_cast<std::int16_t>(c.code);
    // The 7 shows what a refusal does to the stored value: out_of_range leaves it, as for a time
    // of -1, while not_above_zero and not_asked leave 0 in its place. A refusal therefore does not
    // mean an unchanged entry.
    value_filled(entry, c.fills) = values::Real6::from_double(7);
    EXPECT_EQ(take_measurement(entry, c.fills, c.v), c.refusal) << c.code << " " << c.v;
    EXPECT_EQ(value_filled(entry, c.fills).value(), c.stored) << c.code << " " << c.v;
  }
}

// The last argument is the caller's own word for the value; the range texts add the field's label
// in brackets after it.
TEST(EntryRules, RefusalsAreSaidOfTheValueNamed) {
  EXPECT_EQ(refusal_text(Refusal::not_asked, kWalking, Fills::elevation, "elevation"),
            "code 1 (walking/jogging/running) takes no elevation");
  EXPECT_EQ(refusal_text(Refusal::out_of_range, kTreadmillCode, Fills::elevation, "elevation"),
            "elevation (ELEV FACTOR) must be in the range 0 to 30");
  EXPECT_EQ(refusal_text(Refusal::out_of_range, kWalking, Fills::amount, "amount"),
            "amount (DISTANCE) must be in the range 0 to 99999999");
  EXPECT_EQ(refusal_text(Refusal::not_above_zero, kWalking, Fills::time, "time"),
            "time must be above 0");
}

}  // namespace
}  // namespace kelv::scoring
