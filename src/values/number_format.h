// The one way numbers become text on screens, reports and exports, and typed text numbers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "values/real6.h"

namespace kelv::values {

// The highest value of a number field whose upper end is open: eight digits.
constexpr int kNoUpperLimit = 99999999;

// v taken to 12 significant digits, then rounded half away from zero to `decimals` on its
// decimal digits (2.25 with one decimal is "2.3"), right-aligned in `width`. A value wider than
// `width` takes the room it needs.
std::string format_real(double v, int width, int decimals);
// The same text written at `first`, which has room for real_room(width, decimals) characters
// (all of which it may use); returns its end. For long outputs made without a string per
// number.
char* put_real(char* first, double v, int width, int decimals);
// The widest double has 309 digits before the point.
constexpr std::size_t real_room(int width, int decimals) {
  return static_cast<std::size_t>((width > 0 ? width : 0) + 320 + (decimals > 0 ? decimals : 0));
}

// v as format_real prints it with `decimals`, read back as a typed number: the value of one
// who typed what is printed. A value that is not finite stays as it is.
double printed_real(double v, int decimals);

std::string format_int(long v, int width);  // right-aligned
// The same text at `first`, which has room for int_room(width) characters; returns its end.
char* put_int(char* first, long v, int width);
constexpr std::size_t int_room(int width) {
  return static_cast<std::size_t>((width > 0 ? width : 0) + 24);
}

// The shortest text that reads back to the same double.
std::string shortest_real(double v);

// A stored real as the member would have typed it: the shortest decimal that a number field or
// an import reads back as the same Real6, so a typed 36.9 (stored as 36.90000000002328) is
// "36.9" again. The notation is shortest_real's (an exponent only where that is shorter).
std::string stored_real_text(Real6 r);
// The same characters written at `first`, which has room for kShortestRealRoom; returns the
// end. For exports, where an allocation per number would cost more than the digits.
constexpr std::size_t kShortestRealRoom = 32;
char* put_stored_real(char* first, Real6 r);
// The double that stored_real_text reads as: for a database column, which shows it as typed.
double stored_real_decimal(Real6 r);

// What a number field takes: an optional sign, digits, and for a real one decimal point; no
// exponent, no blanks. Independent of the locale.
bool is_decimal(std::string_view text, bool allow_point);
std::optional<double> parse_decimal(std::string_view text);
// A whole number; one too long for any field's range reads as a large number of its sign.
std::optional<long> parse_whole(std::string_view text);

}  // namespace kelv::values
