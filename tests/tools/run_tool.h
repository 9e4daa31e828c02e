// What the kelvtool tests share: running a command in-process, and writing data files byte by
// byte at the table offsets as another program would, never through the record codecs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kelvtool.h"

namespace kelv::tools::testing {

using Bytes = std::vector<std::uint8_t>;

struct Result {
  int code;
  std::string out;
  std::string err;
};

// `input` is standard input, which is not a terminal.
inline Result run(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  ToolIo io{in, out, err, false};
  const int code = run_kelvtool(args, io);
  return {code, out.str(), err.str()};
}

// The error lines with `prefix` ("kelvtool CMD: FILE: ", which names the input) taken off
// the front of each line that starts with it.
inline std::string without_prefix(const std::string& err, const std::string& prefix) {
  std::string out;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string_view line(err.data() + at, end - at);
    if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
    out += line;
    at = end;
  }
  return out;
}

inline void put_i16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v & 0xff);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
}
// The length byte as given, which may be above the field, then the characters.
inline void put_text(Bytes& b, std::size_t at, std::uint8_t length, const std::string& chars) {
  b[at] = length;
  std::memcpy(b.data() + at + 1, chars.data(), chars.size());
}
inline void put_real(Bytes& b, std::size_t at, const Bytes& real) {
  std::copy(real.begin(), real.end(), b.begin() + static_cast<long>(at));
}

// Known 6-byte reals.
inline const Bytes kZero = {0, 0, 0, 0, 0, 0};
inline const Bytes kTen = {0x84, 0, 0, 0, 0, 0x20};
inline const Bytes kOne = {0x81, 0, 0, 0, 0, 0};
inline const Bytes kMinusOne = {0x81, 0, 0, 0, 0, 0x80};
inline const Bytes kHalf = {0x80, 0, 0, 0, 0, 0};

constexpr std::size_t kMaster = 2039;
constexpr std::size_t kHistory = 41;

inline Bytes history_record(int reserved, const std::string& date, int code, const Bytes& time,
                            const Bytes& points) {
  Bytes r(kHistory, 0);
  put_i16(r, 0, reserved);
  put_text(r, 2, static_cast<std::uint8_t>(date.size()), date);
  put_i16(r, 9, code);
  put_real(r, 11, time);
  put_real(r, 29, points);
  return r;
}

inline Bytes join(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

}  // namespace kelv::tools::testing
