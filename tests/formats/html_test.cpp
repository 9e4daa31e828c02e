#include "formats/html.h"

#include <gtest/gtest.h>

#include <string>

namespace kelv::formats {
namespace {

TEST(Html, EscapesMarkupAndControls) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Anna Berg", "Anna Berg"},
      {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
      {"a&b \"q\" 'p'", "a&amp;b &quot;q&quot; &#39;p&#39;"},
      {std::string("a\0b\x01", 4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},  // UTF-8 passes through
  };
  for (const Case& c : cases) EXPECT_EQ(html_text(c.in), c.out);
}

TEST(Html, StoredTextsComeFromCodePage437) {
  // 0x89 is e with diaeresis; 0x01 the smiling face the screen shows; 0 is no character.
  EXPECT_EQ(html_stored("Zo\x89 <&>"), "Zo\xC3\xAB &lt;&amp;&gt;");
  EXPECT_EQ(html_stored(std::string("\x01\0", 2)), "\xE2\x98\xBA\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kelv::formats
