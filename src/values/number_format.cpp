#include "values/number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace kelv::values {

namespace {

constexpr int kSignificant = 12;

// `text` right-aligned in `width` columns at `first`; returns the end.
char* put_right_aligned(char* first, const char* text, std::size_t length, int width) {
  if (static_cast<int>(length) < width) {
    const auto blanks = static_cast<std::size_t>(width) - length;
    std::memset(first, ' ', blanks);
    first += blanks;
  }
  std::memcpy(first, text, length);
  return first + length;
}

constexpr std::uint64_t kPowers[] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000};
// Blanks are stored this many at a time, whatever the width: the room allows it, and most
// widths need no more.
constexpr int kBlanksAtOnce = 16;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Whether a * p is exactly `product` (its rounded value), for a power of ten p up to 10^6 and a
// product of at least 1/2: a splits in two halves whose products with p are exact, and the
// difference of the larger one with `product` is exact too.
bool is_exact_product(double a, double p, double product) {
  const double high =
      std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) & ~((std::uint64_t{1} << 27) - 1));
  const double low = a - high;
  return high * p - product == -(low * p);
}

// Most printed values are of everyday size with a few decimals. For them the 12 significant
// digits come from one exact scaling by a power of ten, rounded to a whole number, and the
// decimals from integer arithmetic; a value whose scaling lands near a tie, or any other, takes
// the general road. Returns nullptr when it did not format.
//
// Below 10^(9 - decimals) the 12 digits move the value by at most half a thousandth of its last
// decimal, so away from a tie on that decimal they cannot change its rounding: such a value is
// rounded straight from one scaling, the commonest case of all. So is an exact tie there (a
// quarter minute, 2.25 miles): it has fewer than 12 digits, which leave it a tie.
char* put_everyday_real(char* first, double v, int width, int decimals) {
  static constexpr double kExact[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                      1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  static constexpr std::int64_t kTen[] = {
      1,        10,        100,        1000,        10000,        100000,        1000000,
      10000000, 100000000, 1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000};
  if (decimals > 6) return nullptr;
  const double a = std::fabs(v);
  std::int64_t rounded = 0;  // the value times 10^decimals, half away from zero
  bool done = false;
  if (a < kExact[9 - decimals]) {
    // Below 2^52, adding 2^52 leaves the nearest whole number in the low bits of the sum:
    // a shorter road to it than a conversion to an integer and back.
    constexpr double kShift = 4503599627370496.0;
    const double scaled = a * kExact[decimals];
    const double shifted = scaled + kShift;
    const auto nearest = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(shifted) -
                                                   std::bit_cast<std::uint64_t>(kShift));
    const double off = scaled - (shifted - kShift);  // exact, from -1/2 to 1/2
    const double from_tie = 0.5 - std::fabs(off);
    if (from_tie >= 1e-3) {
      rounded = nearest;
      done = true;
    } else if (from_tie == 0 && is_exact_product(a, kExact[decimals], scaled)) {
      rounded = nearest + (off > 0 ? 1 : 0);  // the nearest even one may lie either side
      done = true;
    }
  }
  if (!done && a != 0) {
    if (!(a >= 1e-6 && a < 1e15)) return nullptr;
    int e = 0;  // a is about 10^e
    if (a >= 1) {
      while (e < 14 && a >= kExact[e + 1]) ++e;
    } else {
      e = -1;
      while (e > -6 && a * kExact[-e] < 1) --e;
    }
    const int shift = 11 - e;
    const double scaled = shift >= 0 ? a * kExact[shift] : a / kExact[-shift];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-3) return nullptr;
    std::int64_t m = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (m == kTen[12]) {
      m = kTen[11];
      ++e;
    }
    if (m < kTen[11] || m >= kTen[12]) return nullptr;
    const int t = e - 11 + decimals;  // the 12 digits times 10^t
    if (t > 6) return nullptr;        // would not fit 64 bits
    if (t >= 0) {
      rounded = m * kTen[t];
    } else if (-t <= 12) {
      rounded = (m + 5 * kTen[-t - 1]) / kTen[-t];
    }
  }
  // Written where it belongs, from its last digit back: the length comes first.
  auto rest = static_cast<std::uint64_t>(rounded);
  int whole_digits = 1;
  while (decimals + whole_digits < 19 && rest >= kPowers[decimals + whole_digits]) ++whole_digits;
  const bool negative = v < 0 && rounded != 0;
  const int length = (negative ? 1 : 0) + whole_digits + (decimals > 0 ? decimals + 1 : 0);
  const int blanks = width > length ? width - length : 0;
  std::memset(first, ' ', kBlanksAtOnce);
  if (blanks > kBlanksAtOnce) std::memset(first, ' ', static_cast<std::size_t>(blanks));
  char* const end = first + blanks + length;
  char* p = end;
  for (int i = 0; i < decimals; ++i) {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  if (decimals > 0) *--p = '.';
  while (rest >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (rest % 100), 2);
    rest /= 100;
  }
  if (rest >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * rest, 2);
  } else {
    *--p = static_cast<char>('0' + rest);
  }
  if (negative) *--p = '-';
  return end;
}

}  // namespace

std::string format_real(double v, int width, int decimals) {
  std::string text;
  char stack[real_room(8, 6)];
  if (real_room(width, decimals) <= sizeof stack) {
    text.assign(stack, put_real(stack, v, width, decimals));
  } else {
    text.resize(real_room(width, decimals));
    text.resize(static_cast<std::size_t>(put_real(text.data(), v, width, decimals) - text.data()));
  }
  return text;
}

double printed_real(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  return parse_decimal(format_real(v, 0, decimals)).value_or(v);
}

char* put_real(char* first, double v, int width, int decimals) {
  if (!std::isfinite(v)) {
    const std::string_view name = std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
    return put_right_aligned(first, name.data(), name.size(), width);
  }
  if (decimals < 0) decimals = 0;
  if (char* end = put_everyday_real(first, v, width, decimals)) return end;

  // d.ddddddddddde+XX: the 12 significant digits and the decimal exponent. to_chars rounds the
  // exact binary value as printf does, without its cost.
  char sci[48];
  const auto printed = std::to_chars(sci, sci + sizeof sci, std::fabs(v),
                                     std::chars_format::scientific, kSignificant - 1);
  const char* e = std::find(sci, printed.ptr, 'e');
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), printed.ptr, exponent);

  // Lay the digits out around the decimal point: `point` digits before it. Reports print a few
  // decimals of values far below 1e300; anything wider takes the slow road of a string.
  int point = exponent + 1;
  const int leading_zeros = point < 1 ? 1 - point : 0;
  if (point < 1) point = 1;
  const int keep = point + decimals;
  std::string heap;
  char stack[160];
  char* digits = stack;
  if (keep + 2 > static_cast<int>(sizeof stack)) {
    heap.resize(static_cast<std::size_t>(keep + 2));
    digits = heap.data();
  }
  int n = 0;
  for (int i = 0; i < leading_zeros && n <= keep; ++i) digits[n++] = '0';
  for (int i = 0; i < kSignificant && n <= keep; ++i) digits[n++] = sci[i == 0 ? 0 : i + 1];
  while (n <= keep) digits[n++] = '0';

  // Half away from zero on the last decimal kept; a carry out of the first digit adds one.
  int start = 1;  // digits[0] is room for that carry
  std::memmove(digits + 1, digits, static_cast<std::size_t>(keep + 1));
  digits[0] = '0';
  int end = keep + 1;
  if (digits[end] >= '5') {
    int i = end - 1;
    while (i >= start && digits[i] == '9') digits[i--] = '0';
    if (i >= start) {
      ++digits[i];
    } else {
      digits[--start] = '1';
    }
  }

  const int fraction_begin = end - decimals;
  int whole_begin = start;
  while (whole_begin < fraction_begin - 1 && digits[whole_begin] == '0') ++whole_begin;
  bool zero = true;
  for (int i = start; i < end && zero; ++i) zero = digits[i] == '0';
  const bool negative = v < 0 && !zero;

  const int length =
      (negative ? 1 : 0) + (fraction_begin - whole_begin) + (decimals > 0 ? decimals + 1 : 0);
  char* text = first;
  if (length < width) {
    std::memset(text, ' ', static_cast<std::size_t>(width - length));
    text += width - length;
  }
  if (negative) *text++ = '-';
  text = std::copy(digits + whole_begin, digits + fraction_begin, text);
  if (decimals > 0) {
    *text++ = '.';
    text = std::copy(digits + fraction_begin, digits + end, text);
  }
  return text;
}

std::string format_int(long v, int width) {
  char text[int_room(16)];
  if (int_room(width) <= sizeof text) return std::string(text, put_int(text, v, width));
  std::string wide(int_room(width), ' ');
  wide.resize(static_cast<std::size_t>(put_int(wide.data(), v, width) - wide.data()));
  return wide;
}

char* put_int(char* first, long v, int width) {
  char text[24];
  const auto printed = std::to_chars(text, text + sizeof text, v);
  return put_right_aligned(first, text, static_cast<std::size_t>(printed.ptr - text), width);
}

std::string shortest_real(double v) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  if (result.ec != std::errc{}) return "nan";
  return std::string(text, result.ptr);
}

namespace {

// The value rounded to `digits` significant digits, read back as parse_decimal and an import's
// from_chars read it; whether Real6::from_double stores that as r itself.
bool reads_back(Real6 r, int digits, double& back) {
  char text[40];
  const auto written =
      std::to_chars(text, text + sizeof text, r.value(), std::chars_format::scientific, digits - 1);
  std::from_chars(text, written.ptr, back);
  // Rounded up past the format's largest value, the digits cannot be stored at all.
  return std::fabs(back) < 1.7e38 && Real6::from_double(back) == r;
}

// The fewest significant digits of r's value that read back to r; the double they read as.
// Seventeen give the exact double, which always reads back. More digits come nearer, so once
// a count reads back the larger ones do too (but on the rare edge of a power of two, where a
// longer text is still right): the count is searched for by halves, after 12 and 11, where a
// worked-out value (points, calories) mostly ends.
double shortest_decimal(Real6 r) {
  if (r.value() == 0) return 0;
  double back = 0;
  if (!reads_back(r, 12, back)) {
    for (int digits = 13; digits < 17; ++digits) {
      if (reads_back(r, digits, back)) return back;
    }
    return r.value();
  }
  double found = back;
  if (!reads_back(r, 11, back)) return found;
  found = back;
  int fails = 0;  // none up to it reads back
  int works = 11;
  while (works - fails > 1) {
    const int mid = (fails + works) / 2;
    if (reads_back(r, mid, back)) {
      works = mid;
      found = back;
    } else {
      fails = mid;
    }
  }
  return found;
}

}  // namespace

std::string stored_real_text(Real6 r) {
  char text[kShortestRealRoom];
  return std::string(text, put_stored_real(text, r));
}

char* put_stored_real(char* first, Real6 r) {
  // Whole numbers of up to five digits have no shorter decimal, and minutes, holes and zeros
  // are most of what the files hold.
  const double v = r.value();
  if (v > -100000 && v < 100000) {
    const auto whole = static_cast<long>(v);
    if (static_cast<double>(whole) == v) {
      return std::to_chars(first, first + kShortestRealRoom, whole).ptr;
    }
  }
  return std::to_chars(first, first + kShortestRealRoom, shortest_decimal(r)).ptr;
}

double stored_real_decimal(Real6 r) {
  return shortest_decimal(r);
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

}  // namespace kelv::values
