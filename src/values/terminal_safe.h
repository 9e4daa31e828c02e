// Texts from files and names given, as they may stand on a terminal: a file name or a user name
// holding escape sequences must not clear, retitle or answer for the terminal it is shown on.
#pragma once

#include <string>
#include <string_view>

namespace kelv::values {

// `text` with every control character written as \xNN: the C0 codes, DEL, and the C1 codes
// both as raw bytes and in their UTF-8 form; so is every byte that is not part of valid UTF-8.
// Everything else, UTF-8 letters too, stays as it is. With `keep_lines`, line feeds and tabs
// stay too (for whole messages and tables; a single name never keeps them).
std::string terminal_safe(std::string_view text, bool keep_lines = false);

// Stored bytes as a line about a damaged file shows them: printable ASCII as is, the backslash,
// every byte of `also` and every other byte as \xhh.
std::string ascii_shown(std::string_view bytes, std::string_view also = {});

}  // namespace kelv::values
