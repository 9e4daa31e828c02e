// The one way numbers become text on screens, reports and exports, and typed text numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelv::data {

// v taken to 12 significant digits, then rounded half away from zero to `decimals` on its
// decimal digits (2.25 with one decimal is "2.3"), right-aligned in `width`. A value wider than
// `width` takes the room it needs.
std::string format_real(double v, int width, int decimals);
// The texts of format_real and format_int appended to `out`, for long outputs made without a
// string per number.
void append_real(std::string& out, double v, int width, int decimals);
void append_int(std::string& out, long v, int width);

std::string format_int(long v, int width);  // right-aligned

// The shortest text that reads back to the same double.
std::string shortest_real(double v);

// What a number field takes: an optional sign, digits, and for a real one decimal point; no
// exponent, no blanks. Independent of the locale.
bool is_decimal(std::string_view text, bool allow_point);
std::optional<double> parse_decimal(std::string_view text);
// A whole number; one too long for any field's range reads as a large number of its sign.
std::optional<long> parse_whole(std::string_view text);

}  // namespace kelv::data
