// The progress line of long commands: on a terminal only, never with -q, and never a byte of a
// file name that a terminal would take as a command.
#include "tools/progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/run_tool.h"

namespace kelv::tools {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(TerminalSafe, ControlBytesAndBrokenUtf8AreShownEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"kelvprn.txt", "kelvprn.txt"},
      {"Müller ░▒▓.txt", "Müller ░▒▓.txt"},
      {"a\x1b]0;owned\x07", "a\\x1B]0;owned\\x07"},
      {"cr\rlf\n\x7f", "cr\\x0Dlf\\x0A\\x7F"},
      {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},  // C1 control sequence introducer as UTF-8
      {"\x9b" "2J", "\\x9B2J"},          // and as a lone byte
      {"\xc3", "\\xC3"},                // cut short
      {"\xc0\xaf", "\\xC0\\xAF"},       // overlong
      {"back\\slash", "back\\x5Cslash"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(terminal_safe(text), shown) << shown;
}

struct ToolRun {
  int code;
  std::string err;
};

ToolRun pdf_with_terminal(const std::vector<std::string>& args, bool terminal, bool quiet) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  ToolIo io{in, out, err, false};
  io.err_is_terminal = terminal;
  std::vector<std::string> all = {"pdf"};
  if (quiet) all.push_back("-q");
  all.insert(all.end(), args.begin(), args.end());
  const int code = run_kelvtool(all, io);
  return {code, err.str()};
}

TEST(Progress, OneUpdatingLineOnATerminalOnly) {
  kelv::testing::TempFolder dir;
  const std::string stream = dir.file("bad\x1b]0;owned\x07.txt");
  std::string sheets;
  for (int i = 0; i < 3; ++i) sheets += "a line\r\n\f\r\n";
  kelv::testing::write_bytes(stream, std::vector<std::uint8_t>(sheets.begin(), sheets.end()));
  const std::vector<std::string> args = {stream, dir.file("out.pdf")};

  const ToolRun shown = pdf_with_terminal(args, true, false);
  ASSERT_EQ(shown.code, kExitOk) << shown.err;
  EXPECT_THAT(shown.err, HasSubstr("\rkelvtool pdf: "));
  EXPECT_THAT(shown.err, HasSubstr("bad\\x1B]0;owned\\x07.txt 100% (0.0 of 0.0 MB), page 3"));
  EXPECT_THAT(shown.err, Not(HasSubstr("\x1b")));
  EXPECT_THAT(shown.err, Not(HasSubstr("\x07")));
  // The line is blanked before the closing message, which then stands alone.
  EXPECT_THAT(shown.err, EndsWith(" \rkelvtool pdf: wrote 3 pages to " + dir.file("out.pdf") + "\n"));

  const ToolRun redirected = pdf_with_terminal(args, false, false);
  ASSERT_EQ(redirected.code, kExitOk);
  EXPECT_THAT(redirected.err, Not(HasSubstr("\r")));
  const ToolRun quiet = pdf_with_terminal(args, true, true);
  ASSERT_EQ(quiet.code, kExitOk);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace kelv::tools
