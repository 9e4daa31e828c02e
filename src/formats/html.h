// Text for HTML pages: every text from the data files reaches a page through here.
#pragma once

#include <string>
#include <string_view>

namespace kelv::formats {

// UTF-8 text as HTML character data or a quoted attribute value: & < > " ' become
// references, and control characters that a page may not hold (NUL among them) become
// U+FFFD. Appends to `out`.
void append_html(std::string& out, std::string_view utf8);
std::string html_text(std::string_view utf8);

// A stored text (code page 437 bytes) the same way.
std::string html_stored(std::string_view bytes);

}  // namespace kelv::formats
