#include "data/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace kelv::data {
namespace {

using Bytes = std::vector<std::uint8_t>;

int i16_at(const Bytes& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | b[at + 1] << 8));
}
double real_at(const Bytes& b, std::size_t at) {
  return values::Real6::decode(b.data() + at).value();
}
std::string text_at(const Bytes& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), b[at]);
}

TEST(PasswordRecord, BytesFollowTheTable) {
  PasswordRecord r;
  r.system_password = values::LStr<9>::from("Secret1");
  r.login_id = -2;
  r.login_password = values::LStr<9>::from("abc");
  r.require_passwords = values::LStr<1>::from("Y");
  Bytes b(PasswordRecord::kSize, 0xee);
  encode(r, b.data());
  const Bytes expected = {7,    'S',  'e', 'c', 'r', 'e', 't', '1', 0, 0,  // 0 system_password
                          0xfe, 0xff,                                      // 10 login_id
                          3,    'a',  'b', 'c', 0,   0,   0,   0,   0, 0,  // 12 login_password
                          1,    'Y'};                                      // 22 require_passwords
  EXPECT_EQ(b, expected);
  Bytes again(PasswordRecord::kSize);
  encode(decode_password(b.data()), again.data());
  EXPECT_EQ(again, b);
}

TEST(HistoryRecord, BytesFollowTheTable) {
  HistoryRecord r;
  r.reserved = 0xbeef;
  r.date = values::LStr<6>::from("910503");
  r.code = 28;
  r.time = values::Real6::from_double(45);
  r.amount = values::Real6::from_double(3.5);
  r.elevation = values::Real6::from_double(0.125);
  r.points = values::Real6::from_double(12.75);
  r.calories = values::Real6::from_double(-1);
  Bytes b(HistoryRecord::kSize);
  encode(r, b.data());
  EXPECT_EQ(b[0], 0xef);
  EXPECT_EQ(b[1], 0xbe);
  EXPECT_EQ(text_at(b, 2), "910503");
  EXPECT_EQ(i16_at(b, 9), 28);
  EXPECT_EQ(real_at(b, 11), 45);
  EXPECT_EQ(real_at(b, 17), 3.5);
  EXPECT_EQ(real_at(b, 23), 0.125);
  EXPECT_EQ(real_at(b, 29), 12.75);
  EXPECT_EQ(real_at(b, 35), -1);

  const HistoryRecord back = decode_history(b.data());
  EXPECT_EQ(back.reserved, 0xbeef);
  EXPECT_EQ(back.date, "910503");
  EXPECT_EQ(back.code, 28);
  EXPECT_EQ(back.calories.value(), -1);
}

TEST(HistoryRecord, HeaderForm) {
  Bytes b(HistoryRecord::kSize, 0xff);
  encode(history_header(), b.data());
  Bytes expected(HistoryRecord::kSize, 0);
  expected[0] = 1;
  EXPECT_EQ(b, expected);

  // Bytes past the date's length and behind a zero exponent do not count; the fields do.
  Bytes field = expected;
  for (std::size_t at : {3, 8, 12, 16, 40}) field[at] = 0xa5;
  EXPECT_TRUE(is_history_header(decode_history(field.data())));
  for (std::size_t at : {0, 2, 9, 11, 35}) {
    Bytes changed = expected;
    changed[at] = 2;
    EXPECT_FALSE(is_history_header(decode_history(changed.data()))) << "byte " << at;
  }
}

// The master file table's exercise_totals rows: code, array, byte offset.
enum Kind { kMinutes, kReal, kWhole };
struct TotalsRow {
  int code;
  Kind kind;
  std::size_t offset;
};
constexpr TotalsRow kTotalsTable[] = {
    {1, kMinutes, 381},    // code 1 minutes
    {1, kReal, 405},       // code 1 miles
    {2, kMinutes, 477},    // code 2 minutes
    {2, kReal, 501},       // code 2 miles
    {3, kMinutes, 573},    // code 3 minutes
    {3, kWhole, 597},      // code 3 yards
    {4, kMinutes, 621},    // code 4 minutes
    {5, kMinutes, 645},    // code 5 minutes
    {6, kMinutes, 669},    // code 6 minutes
    {6, kWhole, 693},      // code 6 games/sets/matches
    {7, kMinutes, 717},    // code 7 minutes
    {8, kMinutes, 741},    // code 8 minutes
    {9, kMinutes, 765},    // code 9 minutes
    {10, kMinutes, 789},   // code 10 minutes
    {11, kMinutes, 813},   // code 11 minutes
    {12, kMinutes, 837},   // code 12 minutes
    {13, kMinutes, 861},   // code 13 holes
    {14, kMinutes, 885},   // code 14 minutes
    {14, kWhole, 909},     // code 14 miles (whole)
    {15, kMinutes, 933},   // code 15 minutes
    {15, kWhole, 957},     // code 15 games/sets/matches
    {16, kMinutes, 981},   // code 16 minutes
    {16, kWhole, 1005},    // code 16 games/sets/matches
    {17, kMinutes, 1029},  // code 17 minutes
    {17, kWhole, 1053},    // code 17 games/sets/matches
    {18, kMinutes, 1077},  // code 18 minutes
    {18, kWhole, 1101},    // code 18 games/sets/matches
    {19, kMinutes, 1125},  // code 19 minutes
    {20, kMinutes, 1149},  // code 20 minutes
    {21, kMinutes, 1173},  // code 21 minutes
    {21, kWhole, 1197},    // code 21 miles (whole)
    {22, kMinutes, 1221},  // code 22 minutes
    {22, kWhole, 1245},    // code 22 miles (whole)
    {23, kMinutes, 1269},  // code 23 minutes
    {24, kMinutes, 1293},  // code 24 minutes
    {25, kMinutes, 1317},  // code 25 minutes
    {26, kMinutes, 1341},  // code 26 minutes
    {27, kMinutes, 1365},  // code 27 minutes
    {28, kMinutes, 1389},  // code 28 minutes
    {29, kMinutes, 1413},  // code 29 minutes
    {30, kMinutes, 1437},  // code 30 minutes
    {31, kMinutes, 1461},  // code 31 minutes
    {32, kMinutes, 1485},  // code 32 minutes
    {33, kMinutes, 1509},  // code 33 minutes
    {34, kMinutes, 1533},  // code 34 minutes
    {35, kMinutes, 1557},  // code 35 minutes
    {35, kWhole, 1581},    // code 35 arrows/rounds/targets
    {36, kMinutes, 1605},  // code 36 minutes
    {37, kMinutes, 1629},  // code 37 minutes
    {38, kMinutes, 1653},  // code 38 minutes
    {38, kWhole, 1677},    // code 38 games/sets/matches
    {39, kMinutes, 1701},  // code 39 minutes
    {39, kWhole, 1725},    // code 39 miles (whole)
    {40, kMinutes, 1749},  // code 40 minutes
    {41, kMinutes, 1773},  // code 41 minutes
    {42, kMinutes, 1797},  // code 42 minutes
    {43, kMinutes, 1821},  // code 43 minutes
    {44, kMinutes, 1845},  // code 44 minutes
    {45, kMinutes, 1869},  // code 45 minutes
    {45, kWhole, 1893},    // code 45 arrows/rounds/targets
    {46, kMinutes, 1917},  // code 46 minutes
    {47, kMinutes, 1941},  // code 47 minutes
    {48, kMinutes, 1965},  // code 48 minutes
    {48, kWhole, 1989},    // code 48 arrows/rounds/targets
    {49, kMinutes, 2013},  // code 49 minutes
};

int minutes_of(int code, int m) {
  return code * 100 + m;
}
int whole_of(int code, int m) {
  return -(code * 100 + m);
}
double real_of(int code, int m) {
  return code + m / 16.0;
}

// Distinct values in every field, so a field at the wrong offset shows.
MasterRecord distinct_master() {
  MasterRecord r;
  r.user_id = 321;
  r.personal_password = values::LStr<9>::from("pw");
  r.name = values::LStr<20>::from("Ada Lovelace");
  r.address = values::LStr<25>::from("12 Hollin Mill Road");
  r.city_state = values::LStr<25>::from("Carrowfield ST");
  r.zip = values::LStr<25>::from("00017");
  r.sex = values::LStr<1>::from("F");
  r.weight = 142;
  r.age = 37;
  for (int m = 0; m < kMonths; ++m) {
    r.fitness_level[m] = static_cast<std::int16_t>(m % 6 + 1);
    r.points[m] = values::Real6::from_double(100 + m + 0.25);
    r.calories[m] = values::Real6::from_double(2000 + m + 0.5);
    r.prev_fitness_level[m] = static_cast<std::int16_t>(10 + m);
    r.prev_points[m] = values::Real6::from_double(300 + m + 0.75);
  }
  for (int code = 1; code <= kCodes; ++code) {
    for (int m = 0; m < kMonths; ++m) {
      r.totals(code).minutes[m] = static_cast<std::int16_t>(minutes_of(code, m));
      r.totals(code).real_amount[m] = values::Real6::from_double(real_of(code, m));
      r.totals(code).whole_amount[m] = static_cast<std::int16_t>(whole_of(code, m));
    }
  }
  r.test_fit_level = -7;
  return r;
}

// Any stored bytes, the unread ones and length bytes above the field included.
TEST(HistoryRecord, ReencodeIsDecodeThenEncode) {
  std::uint32_t r = 12345;
  const auto next = [&r] {
    return static_cast<std::uint8_t>((r = r * 1664525u + 1013904223u) >> 24);
  };
  for (int trial = 0; trial < 5000; ++trial) {
    Bytes stored(HistoryRecord::kSize);
    for (std::uint8_t& b : stored) b = next();
    if (trial % 3 == 0) stored[2] = next() % 8;  // lengths 0..7
    for (std::size_t at = 11; at < HistoryRecord::kSize; at += 6) {
      if (next() % 3 == 0) stored[at] = 0;  // zero exponents
    }
    Bytes want(HistoryRecord::kSize);
    encode(decode_history(stored.data()), want.data());
    Bytes got(HistoryRecord::kSize, 0xee);
    reencode_history(stored.data(), got.data());
    ASSERT_EQ(got, want) << "trial " << trial;
  }
}

TEST(MasterRecord, FieldsSitAtTheTableOffsets) {
  Bytes b(MasterRecord::kSize);
  encode(distinct_master(), b.data());
  EXPECT_EQ(i16_at(b, 0), 321);
  EXPECT_EQ(text_at(b, 2), "pw");
  EXPECT_EQ(text_at(b, 12), "Ada Lovelace");
  EXPECT_EQ(text_at(b, 33), "12 Hollin Mill Road");
  EXPECT_EQ(text_at(b, 59), "Carrowfield ST");
  EXPECT_EQ(text_at(b, 85), "00017");
  EXPECT_EQ(text_at(b, 111), "F");
  EXPECT_EQ(i16_at(b, 113), 142);
  EXPECT_EQ(i16_at(b, 115), 37);
  for (int m = 0; m < kMonths; ++m) {
    SCOPED_TRACE("month index " + std::to_string(m));
    EXPECT_EQ(i16_at(b, 117 + 2 * m), m % 6 + 1);
    EXPECT_EQ(real_at(b, 141 + 6 * m), 100 + m + 0.25);
    EXPECT_EQ(real_at(b, 213 + 6 * m), 2000 + m + 0.5);
    EXPECT_EQ(i16_at(b, 285 + 2 * m), 10 + m);
    EXPECT_EQ(real_at(b, 309 + 6 * m), 300 + m + 0.75);
  }
  EXPECT_EQ(i16_at(b, 2037), -7);
}

TEST(MasterRecord, AllSixtyFiveTotalsArraysAtTheTableOffsets) {
  ASSERT_EQ(std::size(kTotalsTable), 65u);
  Bytes b(MasterRecord::kSize);
  encode(distinct_master(), b.data());
  for (const TotalsRow& row : kTotalsTable) {
    for (int m = 0; m < kMonths; ++m) {
      SCOPED_TRACE("code " + std::to_string(row.code) + " offset " + std::to_string(row.offset) +
                   " month index " + std::to_string(m));
      switch (row.kind) {
        case kMinutes:
          EXPECT_EQ(i16_at(b, row.offset + 2 * m), minutes_of(row.code, m));
          break;
        case kWhole:
          EXPECT_EQ(i16_at(b, row.offset + 2 * m), whole_of(row.code, m));
          break;
        case kReal:
          EXPECT_EQ(real_at(b, row.offset + 6 * m), real_of(row.code, m));
          break;
      }
    }
  }
  // The table's kinds are the layout rule that stored_amount tells callers.
  for (const TotalsRow& row : kTotalsTable) {
    if (row.kind == kMinutes) continue;
    EXPECT_EQ(stored_amount(row.code), row.kind == kReal ? StoredAmount::real : StoredAmount::whole)
        << "code " << row.code;
  }
}

TEST(MasterRecord, DecodeReadsTheTableOffsets) {
  // Built by hand at the offsets, not by the encoder.
  Bytes b(MasterRecord::kSize, 0);
  b[0] = 0x39;  // user_id 0x0539 = 1337
  b[1] = 0x05;
  b[12] = 3;
  b[13] = 'B';
  b[14] = 'o';
  b[15] = 'b';
  b[113] = 200;                                                     // weight
  values::Real6::from_double(7.5).encode(b.data() + 141 + 6 * 11);  // December points
  b[2013 + 2 * 11] = 9;                                             // code 49, December minutes
  b[1989] = 0xff;                                                   // code 48, January amount -1
  b[1990] = 0xff;
  values::Real6::from_double(1.25).encode(b.data() + 501 + 6 * 2);  // code 2, March miles
  const MasterRecord r = decode_master(b.data());
  EXPECT_EQ(r.user_id, 1337);
  EXPECT_EQ(r.name, "Bob");
  EXPECT_EQ(r.weight, 200);
  EXPECT_EQ(r.points[11].value(), 7.5);
  EXPECT_EQ(r.totals(49).minutes[11], 9);
  EXPECT_EQ(r.totals(48).whole_amount[0], -1);
  EXPECT_EQ(r.totals(2).real_amount[2].value(), 1.25);
}

TEST(MasterRecord, RoundTripKeepsEveryByte) {
  Bytes b(MasterRecord::kSize);
  encode(distinct_master(), b.data());
  Bytes again(MasterRecord::kSize);
  encode(decode_master(b.data()), again.data());
  EXPECT_EQ(again, b);
}

TEST(MasterRecord, LengthByteAboveItsFieldIsReadAsTheField) {
  Bytes b(MasterRecord::kSize, 0);
  b[12] = 200;  // name claims 200 characters; its field holds 20
  for (int i = 0; i < 20; ++i) b[13 + i] = static_cast<std::uint8_t>('a' + i);
  b[33] = 1;  // address
  b[34] = 'X';
  const MasterRecord r = decode_master(b.data());
  EXPECT_EQ(r.name, "abcdefghijklmnopqrst");
  EXPECT_EQ(r.address, "X");
}

TEST(MasterRecord, BlankForms) {
  const MasterRecord fresh = new_master_record(5);
  EXPECT_EQ(fresh.user_id, 5);
  EXPECT_TRUE(fresh.name.empty());
  EXPECT_EQ(fresh.sex, " ");
  EXPECT_FALSE(is_deleted_form(fresh));

  const MasterRecord deleted = deleted_master_record(5);
  EXPECT_EQ(deleted.user_id, 5);
  EXPECT_EQ(deleted.name, " ");
  EXPECT_EQ(deleted.zip, " ");
  EXPECT_EQ(deleted.personal_password, " ");
  EXPECT_TRUE(is_deleted_form(deleted));

  MasterRecord with_points = deleted;
  with_points.points[3] = values::Real6::from_double(1);
  EXPECT_FALSE(is_deleted_form(with_points));
  MasterRecord named = deleted;
  named.name = values::LStr<20>::from("Eve");
  EXPECT_FALSE(is_deleted_form(named));
}

// ---- the field lists ------------------------------------------------------------------------

template <class T>
void mark(T& v) {
  if constexpr (std::is_integral_v<T>) {
    v = 0x0101;
  } else if constexpr (std::is_same_v<T, values::Real6>) {
    v = values::Real6::from_double(-1.5);
  } else if constexpr (IsText<T>::value) {
    v = T::from("x");
  } else if constexpr (std::is_same_v<T, ExerciseTotals>) {
    mark(v[0].minutes);  // code 1's minutes come first
  } else {
    mark(v[0]);
  }
}

// Each field set alone on a blank record: the codec writes it at the offset the field list
// gives and nowhere else, so the offsets read on raw bytes (kMasterTexts...) are the codec's.
template <class Record, class Layout>
void expect_codec_at_layout_offsets(const Layout& layout) {
  std::apply(
      [&](const auto&... f) {
        const auto one = [&](const auto& g) {
          SCOPED_TRACE(std::string(g.name));
          using T = typename std::remove_cvref_t<decltype(g)>::Type;
          Record r{};
          mark(r.*g.member);
          Bytes b(Record::kSize);
          encode(r, b.data());
          const std::size_t from = offset_of(layout, g.name);
          const std::size_t to = from + stored_width<T>();
          ASSERT_LT(from, Record::kSize);
          EXPECT_NE(b[from], 0);
          for (std::size_t i = 0; i < b.size(); ++i) {
            EXPECT_TRUE(b[i] == 0 || (from <= i && i < to)) << "byte " << i;
          }
        };
        (one(f), ...);
      },
      layout);
}

TEST(Layouts, EveryFieldIsCodedAtItsOffset) {
  expect_codec_at_layout_offsets<PasswordRecord>(kPasswordLayout);
  expect_codec_at_layout_offsets<MasterRecord>(kMasterLayout);
  expect_codec_at_layout_offsets<HistoryRecord>(kHistoryLayout);
}

// The texts as the file tables have them.
TEST(Layouts, TextFieldsAtTheTableOffsets) {
  struct Row {
    std::string_view name;
    std::size_t offset;
    std::size_t capacity;
  };
  const auto same = [](const auto& got, std::initializer_list<Row> want) {
    ASSERT_EQ(got.size(), want.size());
    std::size_t i = 0;
    for (const Row& w : want) {
      SCOPED_TRACE(std::string(w.name));
      EXPECT_EQ(got[i].name, w.name);
      EXPECT_EQ(got[i].offset, w.offset);
      EXPECT_EQ(got[i].capacity, w.capacity);
      ++i;
    }
  };
  same(kPasswordTexts,
       {{"system_password", 0, 9}, {"login_password", 12, 9}, {"require_passwords", 22, 1}});
  same(kMasterTexts, {{"personal_password", 2, 9},
                      {"name", 12, 20},
                      {"address", 33, 25},
                      {"city_state", 59, 25},
                      {"zip", 85, 25},
                      {"sex", 111, 1}});
  same(kHistoryTexts, {{"date", 2, 6}});
  EXPECT_EQ(offset_of(kMasterLayout, "exercise_totals"), 381u);
  EXPECT_EQ(offset_of(kMasterLayout, "test_fit_level"), 2037u);
  EXPECT_EQ(offset_of(kHistoryLayout, "calories"), 35u);
}

}  // namespace
}  // namespace kelv::data
