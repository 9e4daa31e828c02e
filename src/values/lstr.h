// LStr<N>: a text of at most N 8-bit characters in N + 1 bytes.
//
//   byte 0       length L
//   bytes 1..N   the characters; bytes after the first L are not significant
//
// A length byte above N comes from a damaged or foreign file: it is read as N characters,
// never past the field. Bytes beyond the length are written as 0.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kelv::values {

template <std::size_t N>
struct LStr {
  static_assert(N >= 1 && N <= 255);
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kBytes = N + 1;

  std::uint8_t length = 0;
  std::array<char, N> chars{};

  // Texts longer than N keep their first N characters (fields never let more through).
  static LStr from(std::string_view s) {
    LStr r;
    r.length = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::copy_n(s.begin(), r.length, r.chars.begin());
    return r;
  }

  std::string_view view() const { return {chars.data(), length}; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return length == 0; }

  static LStr decode(const std::uint8_t* p) {
    LStr r;
    r.decode_from(p);
    return r;
  }
  // The same in place, for records decoded field by field: no text is built and copied. All N
  // bytes are copied at once and the ones past the length cleared, cheaper than a byte loop.
  void decode_from(const std::uint8_t* p) {
    length = static_cast<std::uint8_t>(std::min<std::size_t>(p[0], N));
    std::memcpy(chars.data(), p + 1, N);
    std::fill(chars.begin() + length, chars.end(), '\0');
  }

  void encode(std::uint8_t* p) const {
    p[0] = length;
    std::fill_n(p + 1, N, 0);
    std::copy_n(chars.begin(), length, p + 1);
  }

  // Length and characters; letter case counts; bytes past the length do not.
  friend bool operator==(const LStr& a, const LStr& b) { return a.view() == b.view(); }
  friend bool operator==(const LStr& a, std::string_view b) { return a.view() == b; }
};

}  // namespace kelv::values
