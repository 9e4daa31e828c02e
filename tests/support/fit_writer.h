// FIT files written field by field, the way various devices write them, for the decoder's tests.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "formats/fit.h"

namespace kelv::testing {

struct FitField {
  std::uint8_t number;
  std::uint8_t size;
  std::uint8_t base_type;
};

class FitWriter {
 public:
  // A definition of `local`; `developer` holds the sizes of developer fields.
  void define(int local, int global, std::vector<FitField> fields, bool big_endian,
              std::vector<std::uint8_t> developer = {}) {
    data_.push_back(static_cast<std::uint8_t>(0x40 | (developer.empty() ? 0 : 0x20) | local));
    data_.push_back(0);
    data_.push_back(big_endian ? 1 : 0);
    put(global, 2, big_endian);
    data_.push_back(static_cast<std::uint8_t>(fields.size()));
    for (const FitField& f : fields) data_.insert(data_.end(), {f.number, f.size, f.base_type});
    if (!developer.empty()) {
      data_.push_back(static_cast<std::uint8_t>(developer.size()));
      for (std::size_t i = 0; i < developer.size(); ++i) {
        data_.insert(data_.end(), {static_cast<std::uint8_t>(i), developer[i], 0});
      }
    }
    big_[local] = big_endian;
  }
  // A data message: each value written in its field's width.
  void message(int local, std::vector<std::pair<std::uint64_t, int>> values) {
    data_.push_back(static_cast<std::uint8_t>(local));
    for (const auto& [v, width] : values) put(v, width, big_[local]);
  }
  // A data message with a compressed timestamp of `seconds` (its low five bits).
  void compressed(int local, std::uint32_t seconds,
                  std::vector<std::pair<std::uint64_t, int>> values) {
    data_.push_back(static_cast<std::uint8_t>(0x80 | (local << 5) | (seconds & 0x1F)));
    for (const auto& [v, width] : values) put(v, width, big_[local]);
  }
  std::vector<std::uint8_t> file() const {
    std::vector<std::uint8_t> f = {14, 0x20, 0x52, 0x08, 0, 0, 0, 0, '.', 'F', 'I', 'T', 0, 0};
    const std::uint32_t n = static_cast<std::uint32_t>(data_.size());
    for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    const std::uint16_t header_crc = formats::fit_crc(f.data(), 12);
    f[12] = static_cast<std::uint8_t>(header_crc);
    f[13] = static_cast<std::uint8_t>(header_crc >> 8);
    f.insert(f.end(), data_.begin(), data_.end());
    const std::uint16_t crc = formats::fit_crc(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
  }

 private:
  void put(std::uint64_t v, int width, bool big) {
    for (int i = 0; i < width; ++i) {
      const int shift = 8 * (big ? width - 1 - i : i);
      data_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  std::vector<std::uint8_t> data_;
  std::array<bool, 16> big_{};
};

// Base types as definitions write them.
constexpr std::uint8_t kEnum = 0x00, kUint8 = 0x02, kUint16 = 0x84, kUint32 = 0x86;

}  // namespace kelv::testing
