/*
 * Quotes and escapes single values for CSV and JSON, and turns stored bytes and dates into the
 * text that goes into them.
 */
#include "formats/text_out.h"

#include <cstdio>

#include "values/cp437.h"
#include "values/date.h"

namespace kelv::formats {

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    // A quote inside is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_field(fields[i]);
  }
  line += "\r\n";
  return line;
}

std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string stored_text(std::string_view bytes) {
  return values::cp437_to_utf8(bytes);
}

std::string stored_date_text(std::string_view stored) {
  return values::is_six_digits(stored) ? values::iso_from_yymmdd(stored) : stored_text(stored);
}

}  // namespace kelv::formats
