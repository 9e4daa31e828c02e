/*
 * Turns the text of an XML dateTime into seconds since 1970 UTC, and holds the counter check
 * behind the limits. One parser does the work: it trims blanks, checks the fixed 19 characters up
 * to the seconds, then the optional fraction and zone, and refuses text left over. The two public
 * time functions each run it and hand out one half of its result; nothing is kept between calls.
 */
#include "formats/activity.h"

#include <string>

#include "values/date.h"

namespace kelv::formats {

namespace {

bool digits(std::string_view t, std::size_t at, std::size_t n, int& out) {
  if (at + n > t.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

struct XmlTime {
  double utc;
  std::optional<long> offset;  // named in the text; nothing for Z or no zone
};

std::optional<XmlTime> parse(std::string_view t) {
  while (!t.empty() &&
         (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r')) {
    t.remove_prefix(1);
  }
  while (!t.empty() &&
         (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) {
    t.remove_suffix(1);
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size test has to stand before the direct indexing; digits checks its own range.
  if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) ||
      t[7] != '-' || !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != ' ') ||
      !digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
      !digits(t, 17, 2, second)) {
    return std::nullopt;
  }
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Hour 24 and second 60 pass and carry over in the sum below: 24:00:00 becomes the next day's
  // midnight.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 24 || minute > 59 ||
      second > 60) {
    return std::nullopt;
  }
  std::size_t at = 19;
  double fraction = 0;
  if (at < t.size() && t[at] == '.') {
    double scale = 0.1;
    ++at;
    const std::size_t first = at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
      fraction += (t[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  std::optional<long> offset;
  if (at < t.size()) {
    if ((t[at] == 'Z' || t[at] == 'z') && at + 1 == t.size()) {
      ++at;
    } else if (t[at] == '+' || t[at] == '-') {
      // +HH:MM, or +HHMM as some devices write it.
      const bool colon = t.size() == at + 6 && t[at + 3] == ':';
      int oh = 0, om = 0;
      if ((!colon && t.size() != at + 5) || !digits(t, at + 1, 2, oh) ||
          !digits(t, at + (colon ? 4 : 3), 2, om) || oh > 14 || om > 59) {
        return std::nullopt;
      }
      // The sign covers the minutes too: -05:30 is -(18000 + 1800) = -19800. The offset is
      // subtracted below, so 07:15 at +01:00 is 06:15 UTC.
      offset = (t[at] == '+' ? 1 : -1) * (oh * 3600L + om * 60L);
    } else {
      return std::nullopt;
    }
  }
  const long days = values::days_from_civil(year, month, day);
  return XmlTime{static_cast<double>(days * 86400L + hour * 3600L + minute * 60L + second -
                                     offset.value_or(0)) +
                     fraction,
                 offset};
}

}  // namespace

// Counts before it compares, so exactly `most` items pass and the next one throws.
void count_up(std::size_t& n, std::size_t most, const char* what) {
  if (++n > most) throw LimitError("more than " + std::to_string(most) + " " + what);
}

std::optional<double> parse_xml_time(std::string_view t) {
  const std::optional<XmlTime> x = parse(t);
  if (!x) return std::nullopt;
  return x->utc;
}

// "+00:00" gives 0, unlike "Z"; text that is no dateTime gives nothing as well.
std::optional<long> xml_time_offset(std::string_view t) {
  const std::optional<XmlTime> x = parse(t);
  if (!x) return std::nullopt;
  return x->offset;
}

}  // namespace kelv::formats
