/*
 * Pins down how two text-escaping functions render bytes, using tables of input and expected
 * output. Bytes that are not shown as they are become a backslash, an x and two lowercase hex
 * digits.
 */
#include "values/terminal_safe.h"

#include <gtest/gtest.h>

#include <string>

namespace kelv::values {
namespace {

// Valid UTF-8 passes unless it encodes a control: c2 a0 stays, but c2 9b is escaped byte by byte.
// The overlong c0 9b would decode to ESC if accepted.
TEST(TerminalSafe, ControlCharactersAreShownEscaped) {
  const struct {
    const char* name;
    // A std::string with an explicit length carries the embedded NUL; a plain literal would end
    // there.
    std::string text;
    std::string shown;
    // Differs from shown only for line feed and tab; CR stays escaped as \x0d.
    std::string shown_keeping_lines;
  } cases[] = {
      {"plain", "kelvmast.dat", "kelvmast.dat", "kelvmast.dat"},
      {"clear the screen", "a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb"},
      {"retitle", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07"},
      {"nul, CR, backspace, DEL", std::string("x\0\r\b\x7f", 5), "x\\x00\\x0d\\x08\\x7f",
       "x\\x00\\x0d\\x08\\x7f"},
      {"line feed and tab", "a\nb\tc", "a\\x0ab\\x09c", "a\nb\tc"},
      {"C1 CSI as a raw byte", "a\x9b" "2J", "a\\x9b2J", "a\\x9b2J"},
      {"C1 CSI in UTF-8", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J", "a\\xc2\\x9b2J"},
      {"UTF-8 letters stay", "J\xc3\xb6rg \xe2\x82\xac \xf0\x9f\x8f\x83",
       "J\xc3\xb6rg \xe2\x82\xac \xf0\x9f\x8f\x83", "J\xc3\xb6rg \xe2\x82\xac \xf0\x9f\x8f\x83"},
      {"no-break space is a letter", "a\xc2\xa0" "b", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"a cut sequence", "ab\xe2\x82", "ab\\xe2\\x82", "ab\\xe2\\x82"},
      {"overlong ESC", "\xc0\x9b", "\\xc0\\x9b", "\\xc0\\x9b"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
      {"code page 437 bytes", "M\x81ller", "M\\x81ller", "M\\x81ller"},
      {"backslash stays", "C:\\kelv", "C:\\kelv", "C:\\kelv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_safe(c.text), c.shown) << c.name;
    EXPECT_EQ(terminal_safe(c.text, true), c.shown_keeping_lines) << c.name;
  }
}

// Here the backslash itself becomes \x5c, so literal text resembling an escape cannot be mistaken
// for one.
TEST(AsciiShown, KeepsPrintableAsciiAndWritesEveryOtherByteAsHex) {
  const struct {
    const char* name;
    std::string bytes;
    // Extra characters to escape: listing the quote turns it into \x22.
    std::string also;
    std::string shown;
  } cases[] = {
      {"plain", "1999-12-31", "", "1999-12-31"},
      {"control and high bytes", std::string("a\0\x1b\x7f\xc3\xb6", 6), "",
       "a\\x00\\x1b\\x7f\\xc3\\xb6"},
      {"the backslash always", "C:\\kelv", "", "C:\\x5ckelv"},
      {"a quote only when asked", "say \"hi\"", "\"", "say \\x22hi\\x22"},
      {"a quote kept otherwise", "say \"hi\"", "", "say \"hi\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_shown(c.bytes, c.also), c.shown) << c.name;
}

}  // namespace
}  // namespace kelv::values
