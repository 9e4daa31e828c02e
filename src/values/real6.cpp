#include "values/real6.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace kelv::values {

namespace {
constexpr double kFractionScale = 549755813888.0;  // 2^39
}

Real6 Real6::from_double(double v) {
  if (!std::isfinite(v)) throw std::range_error("Real6: value is not finite");
  Real6 r;
  if (v == 0) return r;
  int k = 0;
  const double m = std::frexp(std::fabs(v), &k);  // |v| = m * 2^k, m in [0.5, 1)
  // (2m - 1) * 2^39 is exact in a double; adding 0.5 is exact too, so floor rounds half up.
  double f = std::floor((2 * m - 1) * kFractionScale + 0.5);
  int e = k + 128;
  if (f >= kFractionScale) {
    f = 0;
    ++e;
  }
  if (e < 1) return r;  // below the smallest exponent: stored as 0
  if (e > 255) throw std::range_error("Real6: value too large for the format");
  r.value_ = std::ldexp(1 + f / kFractionScale, e - 129);
  if (v < 0) r.value_ = -r.value_;
  return r;
}

void Real6::encode(std::uint8_t* b) const {
  for (int i = 0; i < kBytes; ++i) b[i] = 0;
  if (value_ == 0) return;
  int k = 0;
  const double m = std::frexp(std::fabs(value_), &k);
  // value_ is exactly representable, so this product is a whole number below 2^39.
  const auto f = static_cast<std::uint64_t>((2 * m - 1) * kFractionScale);
  b[0] = static_cast<std::uint8_t>(k + 128);
  for (int i = 0; i < 5; ++i) b[1 + i] = static_cast<std::uint8_t>(f >> (8 * i));
  if (value_ < 0) b[5] |= 0x80u;
}

}  // namespace kelv::values
