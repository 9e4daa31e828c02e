// A stored real is written as the member typed it: the shortest decimal that reads back to the
// same 6-byte real.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "values/number_format.h"
#include "values/real6.h"

namespace kelv::values {
namespace {

// How a typed number or an import reads the text back.
Real6 read_back(const std::string& text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(ec == std::errc{} && end == text.data() + text.size()) << text;
  return Real6::from_double(v);
}

TEST(StoredRealText, WritesWhatWasTyped) {
  const char* typed[] = {"36.9",  "26.1", "2.6",  "0.37",  "9.75",     "1234.5", "0.001",  "4.5",
                         "0.1",   "-2.5", "30",   "0",     "99999",    "12.25",  "880.5",  "60.25",
                         "1e+05", "3.1",  "18.7", "1e-07", "123456.7", "0.3333", "999.99", "7.1"};
  for (const char* t : typed) {
    EXPECT_EQ(stored_real_text(read_back(t)), t);
  }
  // The form a database is given reads as the same text.
  EXPECT_EQ(stored_real_decimal(read_back("36.9")), 36.9);
  EXPECT_EQ(stored_real_decimal(Real6{}), 0);
}

// Every number of up to four decimals a field takes, and random ones of up to ten digits, come
// back as their own shortest text.
TEST(StoredRealText, EveryTypedNumberComesBackAsTyped) {
  const auto shortest = [](double v) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
  };
  for (long i = 0; i <= 200000; ++i) {
    for (const double scale : {10.0, 100.0, 10000.0}) {
      const double typed = static_cast<double>(i) / scale;
      ASSERT_EQ(stored_real_text(Real6::from_double(typed)), shortest(typed)) << typed;
    }
  }
  std::mt19937_64 random(20270103);
  for (int i = 0; i < 200000; ++i) {
    const auto digits = static_cast<long>(random() % 10000000000);
    const int decimals = static_cast<int>(random() % 10);
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, digits).ptr;
    std::string t(text, end);
    if (decimals > 0) {
      t.insert(0, static_cast<std::size_t>(std::max(0, decimals + 1 - static_cast<int>(t.size()))),
               '0');
      t.insert(t.size() - static_cast<std::size_t>(decimals), ".");
    }
    const double typed = std::stod(t);
    ASSERT_EQ(stored_real_text(Real6::from_double(typed)), shortest(typed)) << t;
  }
}

// Any stored real, also one no one typed (points, calories, a file's odd bytes), reads back
// to its own bytes, never in more characters than the double's own shortest text.
TEST(StoredRealText, AnyStoredRealReadsBackToItsBytes) {
  std::mt19937_64 random(20270104);
  for (int i = 0; i < 300000; ++i) {
    std::uint8_t bytes[Real6::kBytes];
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    if (i % 2) bytes[0] = static_cast<std::uint8_t>(129 + random() % 20);    // around 1..10^6
    if (i % 7 == 0) bytes[0] = static_cast<std::uint8_t>(i % 14 ? 1 : 255);  // the ends
    const Real6 r = Real6::decode(bytes);
    const std::string text = stored_real_text(r);
    ASSERT_EQ(read_back(text), r) << text;
    ASSERT_LE(text.size(), shortest_real(r.value()).size()) << text;
    ASSERT_EQ(Real6::from_double(stored_real_decimal(r)), r) << text;
    char room[kShortestRealRoom];
    ASSERT_EQ(std::string(room, put_stored_real(room, r)), text);
  }
}

}  // namespace
}  // namespace kelv::values
