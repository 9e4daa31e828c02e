#include "data/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace kelv::data {

namespace {

constexpr int kSignificant = 12;

std::string pad_left(std::string s, int width) {
  if (static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// Adds one unit in the last place of a string of decimal digits; may grow by one digit.
void increment(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string format_real(double v, int width, int decimals) {
  if (!std::isfinite(v)) return pad_left(std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf", width);
  if (decimals < 0) decimals = 0;

  // d.ddddddddddde+XX: the 12 significant digits and the decimal exponent.
  char sci[40];
  std::snprintf(sci, sizeof sci, "%.*e", kSignificant - 1, std::fabs(v));
  std::string digits;
  digits += sci[0];
  digits.append(sci + 2, kSignificant - 1);
  const int exponent = std::atoi(sci + kSignificant + 2);

  // Lay the digits out around the decimal point: `point` digits before it.
  int point = exponent + 1;
  if (point < 1) {
    digits.insert(0, static_cast<std::size_t>(1 - point), '0');
    point = 1;
  }
  const std::size_t keep = static_cast<std::size_t>(point + decimals);
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  const bool round_up = digits[keep] >= '5';
  digits.resize(keep);
  if (round_up) increment(digits);

  std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  const std::string fraction = digits.substr(whole.size());
  const std::size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);

  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  std::string text = (v < 0 && !zero) ? "-" : "";
  text += whole;
  if (decimals > 0) text += "." + fraction;
  return pad_left(std::move(text), width);
}

std::string format_int(long v, int width) {
  return pad_left(std::to_string(v), width);
}

std::string shortest_real(double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  if (result.ec != std::errc{}) return "nan";
  return std::string(text, result.ptr);
}

char* put_shortest_real(char* first, double v) {
  // Whole numbers of up to five digits read the same in fixed and shortest notation, and
  // minutes, holes and zeros are most of what the files hold; larger ones may be shorter as
  // 1e+05, so they take the general path.
  // -0 keeps its sign in the general path; NaN fails the range test.
  if (v > -100000 && v < 100000 && !(v == 0 && std::signbit(v))) {
    const auto whole = static_cast<long>(v);
    if (static_cast<double>(whole) == v) {
      return std::to_chars(first, first + kShortestRealRoom, whole).ptr;
    }
  }
  const auto result = std::to_chars(first, first + kShortestRealRoom, v);
  if (result.ec != std::errc{}) return std::copy_n("nan", 3, first);
  return result.ptr;
}

bool is_decimal(std::string_view t, bool allow_point) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  bool digits = false;
  bool point = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && allow_point && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

std::optional<double> parse_decimal(std::string_view t) {
  if (!is_decimal(t, true)) return std::nullopt;
  const bool negative = t[0] == '-';
  if (t[0] == '+' || t[0] == '-') t.remove_prefix(1);
  double v = 0;
  const auto [end, ec] =
      std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return negative ? -v : v;
}

std::optional<long> parse_whole(std::string_view t) {
  if (!is_decimal(t, false)) return std::nullopt;
  const bool negative = t[0] == '-';
  if (t[0] == '+' || t[0] == '-') t.remove_prefix(1);
  t.remove_prefix(std::min(t.find_first_not_of('0'), t.size()));
  if (t.size() > 9) return negative ? -1000000000L : 1000000000L;
  long v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return negative ? -v : v;
}

}  // namespace kelv::data
