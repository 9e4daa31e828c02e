/*
 * Holds the exercise catalogue to its table: the names of each code, the ordered fields it asks
 * for, and the limits of those fields. A code leads to a sequence of fields, and field_spec then
 * tells the range, the decimals and which stored value a field fills. Some tests walk the whole
 * table or code range, others pin chosen codes and the ones just outside, 0 and 50.
 */
#include "scoring/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

namespace kelv::scoring {
namespace {

TEST(Catalogue, NamesFitAndListNamesDifferOnlyWhereTheListShortensThem) {
  // The check against this set runs both ways: a listed code whose two names match fails, and so
  // does an unlisted one whose names differ.
  const std::set<int> differ{2, 6, 9, 10, 19, 29, 30, 32, 34};
  for (const auto& e : catalogue_table()) {
    EXPECT_LE(e.name.size(), static_cast<std::size_t>(kNameWidth)) << "code " << e.code;
    EXPECT_EQ(padded_name(e).size(), static_cast<std::size_t>(kNameWidth)) << "code " << e.code;
    EXPECT_EQ(e.name != e.list_name, differ.count(e.code) == 1) << "code " << e.code;
  }
  EXPECT_EQ(padded_name(catalogue(13)), "golf                      ");
  EXPECT_EQ(catalogue(34).list_name, "Air-Dyne Ergometer arms/legs");
}

// Codes 0 and 50 answer false to both questions, where catalogue() throws for them.
TEST(Catalogue, WhatACodesEntriesMeanAndCodesOutsideIt) {
  struct Case {
    int code;
    bool holes;
    bool yards;
  } cases[] = {{13, true, false}, {3, false, true}, {1, false, false},
               {0, false, false}, {kLastCode + 1, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(counts_holes(c.code), c.holes) << "code " << c.code;
    EXPECT_EQ(distance_in_yards(c.code), c.yards) << "code " << c.code;
  }
  EXPECT_EQ(code_range_text(), "1 to 49");
  EXPECT_EQ(code_range_text(".."), "1..49");
}

struct SequenceCase {
  int code;
  std::vector<Field> fields;
};

TEST(Catalogue, FieldSequences) {
  using enum Field;
  // clang-format off
  const SequenceCase cases[] = {
      {1, {time, distance}},
      {3, {time, distance}},
      {4, {time}},
      {6, {time, games_sets_matches}},
      {8, {time, steps_per_min}},
      {9, {time, mph}},
      {10, {time, load}},
      {11, {time, total_steps}},
      {13, {holes}},  // golf: no TIME; the holes go into time
      {28, {time, mph, elev_factor}},
      {33, {time, load}},
      {35, {time, arrows_rounds_targets}},
      {49, {time}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(field_sequence(c.code), c.fields) << "code " << c.code;
  EXPECT_EQ(field_spec(holes).fills, Fills::time);
}

TEST(Catalogue, OnlyTheTreadmillAsksTheElevation) {
  for (int code = kFirstCode; code <= kLastCode; ++code) {
    const auto seq = field_sequence(code);
    const bool asks = std::find(seq.begin(), seq.end(), Field::elev_factor) != seq.end();
    EXPECT_EQ(asks, code == 28) << "code " << code;
    // Code 28 asks time, mph and elev_factor, hence three; a third field on another code fails
    // here even when FieldSequences does not list that code.
    EXPECT_LE(seq.size(), code == 28 ? 3u : 2u) << "code " << code;
  }
}

// The rows and labels of these fields are the logging screen's: see its tests.
TEST(FieldTable, Limits) {
  for (const auto& f : field_table()) {
    EXPECT_EQ(f.lowest, 0) << f.name;  // LOAD and ELEV FACTOR accept 0 despite "1.."
  }
  EXPECT_EQ(field_spec(Field::load).highest, 10);
  EXPECT_EQ(field_spec(Field::elev_factor).highest, 30);
  EXPECT_EQ(field_spec(Field::time).highest, kNoUpperLimit);
  EXPECT_EQ(field_spec(Field::steps_per_min).decimals, 0);
  EXPECT_EQ(field_spec(Field::mph).decimals, 2);
}

// The two functions throw different types, and EXPECT_THROW accepts only the one named: a handler
// for out_of_range would not catch what Field::none raises.
TEST(Catalogue, CodesOutsideTheCatalogueThrow) {
  EXPECT_THROW(catalogue(0), std::out_of_range);
  EXPECT_THROW(catalogue(50), std::out_of_range);
  EXPECT_THROW(field_spec(Field::none), std::invalid_argument);
}

}  // namespace
}  // namespace kelv::scoring
