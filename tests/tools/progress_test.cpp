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
using ::testing::StartsWith;

struct ToolRun {
  int code;
  std::string err;
  std::string progress;  // what reached the terminal raw
};

ToolRun pdf_with_terminal(const std::vector<std::string>& args, bool quiet) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  std::ostringstream terminal_err;
  ToolIo io{in, out, err, false};
  io.progress = &terminal_err;
  std::vector<std::string> all = {"pdf"};
  if (quiet) all.push_back("-q");
  all.insert(all.end(), args.begin(), args.end());
  const int code = run_kelvtool(all, io);
  return {code, err.str(), terminal_err.str()};
}

TEST(Progress, OneUpdatingLineOnATerminalOnly) {
  kelv::testing::TempFolder dir;
  const std::string stream = dir.file("bad\x1b]0;owned\x07.txt");
  std::string sheets;
  for (int i = 0; i < 3; ++i) sheets += "a line\r\n\f\r\n";
  kelv::testing::write_bytes(stream, std::vector<std::uint8_t>(sheets.begin(), sheets.end()));
  const std::vector<std::string> args = {stream, dir.file("out.pdf")};

  const ToolRun shown = pdf_with_terminal(args, false);
  ASSERT_EQ(shown.code, kExitOk) << shown.err;
  EXPECT_THAT(shown.progress,
              StartsWith("\rkelvtool pdf: bad\\x1b]0;owned\\x07.txt 100% (0.0 of 0.0 MB), page 3"));
  EXPECT_THAT(shown.progress, Not(HasSubstr("\x1b")));
  EXPECT_THAT(shown.progress, Not(HasSubstr("\x07")));
  // The line is blanked before the closing message.
  EXPECT_THAT(shown.progress, EndsWith(" \r"));
  EXPECT_EQ(shown.err, "kelvtool pdf: wrote 3 pages to " + dir.file("out.pdf") + "\n");

  const ToolRun quiet = pdf_with_terminal(args, true);
  ASSERT_EQ(quiet.code, kExitOk);
  EXPECT_EQ(quiet.progress, "");
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace kelv::tools
