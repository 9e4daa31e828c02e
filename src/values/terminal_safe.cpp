/*
 * Rewrites bytes so that control codes and broken UTF-8 show up as visible \xNN. terminal_safe
 * walks the text once, judging ASCII itself and asking utf8_sequence about the rest, which answers
 * with a length and code point or with 0. ascii_shown is stricter: it goes byte by byte, so
 * letters beyond ASCII are escaped too.
 */
#include "values/terminal_safe.h"

#include <cstdint>
#include <cstdio>

namespace kelv::values {

namespace {

bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of `text` and its code point; 0 when
// there is none (overlong forms and surrogates included).
std::size_t utf8_sequence(std::string_view text, char32_t& code) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    lowest = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, so b(i) never reads past the end of a sequence cut short.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(b(i))) return 0;
    code = (code << 6) | (b(i) & 0x3F);
  }
  // E0 80 80 has the right shape but gives code 0, below 0x800, so it is overlong; F4 90 80 80
  // gives 0x110000, above the last code point.
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string terminal_safe(std::string_view text, bool keep_lines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      const bool control = c < 0x20 || c == 0x7F;
      if (control && !(keep_lines && (c == '\n' || c == '\t'))) {
        escape(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++at;
      continue;
    }
    char32_t code = 0;
    const std::size_t length = utf8_sequence(text.substr(at), code);
    // One byte is escaped and the scan resumes at the next: in C3 41 the C3 becomes \xc3 and the A
    // stays.
    if (length == 0) {
      escape(out, c);
      ++at;
      continue;
    }
    const bool c1 = code >= 0x80 && code <= 0x9F;
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text[at + i]);
      if (c1) {
        escape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
    }
    at += length;
  }
  return out;
}

std::string ascii_shown(std::string_view bytes, std::string_view also) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // With the backslash escaped as well, each one in the result starts an escape, so the stored
    // bytes can be told from it.
    if (u >= 0x20 && u < 0x7f && c != '\\' && also.find(c) == also.npos) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    }
  }
  return out;
}

}  // namespace kelv::values
