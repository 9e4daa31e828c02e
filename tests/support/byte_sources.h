// Bytes handed to the decoders as a file would hand them: from memory, or made on the fly so
// that a file of any size costs no memory in the test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/activity.h"

namespace kelv::testing {

class BytesSource : public formats::ByteSource {
 public:
  explicit BytesSource(std::vector<std::uint8_t> b) : b_(std::move(b)) {}
  explicit BytesSource(const std::string& s) : b_(s.begin(), s.end()) {}
  std::size_t read(std::uint8_t* to, std::size_t n) override {
    const std::size_t k = std::min(n, b_.size() - at_);
    std::copy_n(b_.begin() + static_cast<long>(at_), k, to);
    at_ += k;
    return k;
  }

 private:
  std::vector<std::uint8_t> b_;
  std::size_t at_ = 0;
};

// `head`, then `middle` `times` times, then `tail`.
class RepeatSource : public formats::ByteSource {
 public:
  RepeatSource(std::string head, std::string middle, std::uint64_t times, std::string tail)
      : parts_{std::move(head), std::move(middle), std::move(tail)}, times_(times) {}
  std::size_t read(std::uint8_t* to, std::size_t n) override {
    std::size_t done = 0;
    while (done < n && part_ < 3) {
      const std::string& p = parts_[part_];
      const std::size_t k = std::min(n - done, p.size() - at_);
      std::copy_n(p.begin() + static_cast<long>(at_), k, to + done);
      done += k;
      at_ += k;
      if (at_ == p.size()) {
        at_ = 0;
        if (part_ != 1 || ++count_ >= times_) ++part_;
      }
    }
    return done;
  }

 private:
  std::string parts_[3];
  std::uint64_t times_;
  std::uint64_t count_ = 0;
  std::size_t part_ = 0;
  std::size_t at_ = 0;
};

}  // namespace kelv::testing
