// CSV (RFC 4180) and JSON text for the exports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelv::formats {

// One field, quoted when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view text);
// The fields joined by commas, ended by CR LF.
std::string csv_line(const std::vector<std::string>& fields);

// A JSON string literal, quotes included; `utf8` must be valid UTF-8.
std::string json_string(std::string_view utf8);

// A stored text (code page 437 bytes) as UTF-8.
std::string stored_text(std::string_view bytes);
// A stored date as the exports write it: six digits YYMMDD as YYYY-MM-DD, any other text as
// stored (stored_text).
std::string stored_date_text(std::string_view stored);

}  // namespace kelv::formats
