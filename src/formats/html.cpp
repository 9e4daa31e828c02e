/*
 * Escapes text for HTML byte by byte, which suits UTF-8 because the bytes of its multibyte
 * characters are all 0x80 or above and match no case here.
 */
#include "formats/html.h"

#include "formats/text_out.h"

namespace kelv::formats {

void append_html(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
      case '\n':
        out += c;
        break;
      default:
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would count
        // as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
}

std::string html_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  append_html(out, utf8);
  return out;
}

std::string html_stored(std::string_view bytes) {
  return html_text(stored_text(bytes));
}

}  // namespace kelv::formats
