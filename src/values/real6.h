// Real6: the 6-byte real of every data file.
//
//   byte 0     exponent e, biased by 129; e = 0 means the value 0 whatever bytes 1..5 hold
//   bytes 1-5  39-bit fraction f, least significant byte first; bit 7 of byte 5 is the sign
//   value      (-1)^sign * 2^(e-129) * (1 + f / 2^39)
//
// A Real6 holds the double that the format represents exactly, so a value read from a file,
// kept in memory and written back is the same value. Arithmetic is done in double and the
// result becomes a Real6 again when it is stored.
#pragma once

#include <bit>
#include <cstdint>

namespace kelv::values {

class Real6 {
 public:
  static constexpr int kBytes = 6;

  constexpr Real6() = default;

  // Rounds to the nearest 39-bit fraction, ties away from zero; values too small for the
  // format become 0. A value too large or not finite throws std::range_error: it must never
  // reach a file.
  static Real6 from_double(double v);

  // Exact: every 6-byte pattern decodes to a double without loss. Inline: a long report
  // decodes millions.
  static Real6 decode(const std::uint8_t* b) {
    Real6 r;
    if (b[0] == 0) return r;
    const std::uint64_t f = std::uint64_t{b[1]} | std::uint64_t{b[2]} << 8 |
                            std::uint64_t{b[3]} << 16 | std::uint64_t{b[4]} << 24 |
                            std::uint64_t{b[5] & 0x7fu} << 32;
    // Every exponent of the format is a normal double's and the 39 fraction bits fit its 52:
    // the value is put together bit for bit, as exact as scaling and cheaper.
    const std::uint64_t bits =
        std::uint64_t{b[5] & 0x80u} << 56 | std::uint64_t{b[0] - 129u + 1023u} << 52 | f << 13;
    r.value_ = std::bit_cast<double>(bits);
    return r;
  }
  void encode(std::uint8_t* bytes) const;

  constexpr double value() const { return value_; }

  friend constexpr bool operator==(Real6 a, Real6 b) { return a.value_ == b.value_; }

 private:
  double value_ = 0;
};

// The value a decimal takes once stored: compare stored values with constants in this form
// (a typed 26.1 is stored as 26.10000000000582).
inline double stored(double v) {
  return Real6::from_double(v).value();
}

}  // namespace kelv::values
