// A workout as a watch, a bike computer or a phone recorded it, read from one of their export
// files (gpx.h, tcx.h, fit.h), before it becomes an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelv::formats {

struct Activity {
  std::string sport;            // the file's own name: FIT's sport, TCX's Sport, GPX's <type>
  std::string sub_sport;        // FIT only; empty elsewhere
  std::optional<double> start;  // seconds since 1970-01-01 00:00 UTC
  double moving_seconds = 0;    // the timer's time, without pauses
  double meters = 0;            // the distance covered
};

// A file that cannot be read or decoded; what() is the reason, without the file's name.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of a file, read in blocks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into `to`; 0 only at the end. Throws DecodeError.
  virtual std::size_t read(std::uint8_t* to, std::size_t n) = 0;
};

// An XML dateTime ("2026-03-01T07:15:02Z", "...02.250+01:00"; no zone is UTC) as seconds
// since 1970-01-01 00:00 UTC, or nothing when it is not one.
std::optional<double> parse_xml_time(std::string_view text);

}  // namespace kelv::formats
