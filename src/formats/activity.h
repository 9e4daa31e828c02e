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
  // Seconds east of UTC where the activity happened, when the file says (a FIT local_timestamp,
  // an XML time with an offset); otherwise the machine's zone applies.
  std::optional<long> utc_offset;
  // The local wall-clock start (as seconds counted like `start`) of a file whose times count
  // from the device's start, so that only its local_timestamp makes a date; `start` is empty.
  std::optional<double> local_start;
  double moving_seconds = 0;  // the timer's time, without pauses
  double meters = 0;          // the distance covered
  std::string name;           // the name an export gives it (Strava's "Activity Name")
};

// A file that cannot be read or decoded; what() is the reason, without the file's name.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file refused by one of the limits below.
struct LimitError : DecodeError {
  using DecodeError::DecodeError;
};

// How much of a file is read before it is refused: memory and time follow these, never what a
// file announces. Every one is far above what a recording of several days holds.
namespace limits {
constexpr std::uint64_t kDecodedBytes = 128u << 20;  // a file's bytes after gzip or zip
constexpr std::size_t kActivities = 10000;           // FIT sessions, GPX tracks, TCX activities
constexpr std::size_t kLaps = 100000;
constexpr std::size_t kTrackPoints = 2000000;  // FIT records, GPX and TCX track points
constexpr std::size_t kFitMessages = 8000000;
constexpr std::size_t kXmlDepth = 64;
constexpr std::size_t kXmlAttribute = 64u << 10;  // one attribute's value
constexpr std::size_t kXmlText = 1u << 20;        // one run of text inside an element
constexpr std::size_t kXmlToken = 1u << 20;       // a tag, comment or declaration
}  // namespace limits

// Counts one more of `what` and refuses the file past `most` (LimitError "more than MOST WHAT").
void count_up(std::size_t& n, std::size_t most, const char* what);

// The bytes of a file, read in blocks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into `to`; 0 only at the end. Throws DecodeError.
  virtual std::size_t read(std::uint8_t* to, std::size_t n) = 0;
};

// An XML dateTime ("2026-03-01T07:15:02Z", "...02.250+01:00", "+0100", a lower-case z; no zone
// is UTC) as seconds since 1970-01-01 00:00 UTC, or nothing when it is not one.
std::optional<double> parse_xml_time(std::string_view text);
// The offset the dateTime names, in seconds east of UTC; nothing for "Z" or no zone.
std::optional<long> xml_time_offset(std::string_view text);

}  // namespace kelv::formats
