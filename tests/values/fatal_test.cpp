/*
 * Checks how a fatal file error ends the program: the text on stderr and the exit code. Each
 * EXPECT_EXIT runs its statement in a child process, so the test program itself survives.
 */
#include "values/fatal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace kelv::values {
namespace {

void restore() {
  std::fputs("terminal restored\n", stderr);
}

TEST(FatalFileErrorDeathTest, ExitsWithTheErrorNumberAfterRestoring) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Set before the statement so that the child has the hook; the pattern requires its line ahead
  // of the error message.
  set_restore_hook(&restore);
  EXPECT_EXIT(fatal_file_error("kelvmast.dat", "open", ENOENT), ::testing::ExitedWithCode(ENOENT),
              "terminal restored\n.*kelvmast.dat: open failed");
  // The child's exit leaves the hook set in this process, so it is cleared here.
  set_restore_hook(nullptr);
}

TEST(FatalFileErrorDeathTest, ExitCodesBesideTheSystemsNumbers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fatal_file_error("hist001.dat", "read", kReadPastEnd), ::testing::ExitedWithCode(100),
              "hist001.dat: read failed: read past end");
  EXPECT_EXIT(fatal_file_error("hist001.dat", "write", kShortWrite), ::testing::ExitedWithCode(101),
              "short write");
}

TEST(FatalFileErrorDeathTest, NoErrorNumberNeverExitsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fatal_file_error("x.dat", "read", 0), ::testing::ExitedWithCode(kUnknownError),
              "unknown error");
  // An exit status keeps the low eight bits, so 256 would arrive as 0 and look like success.
  EXPECT_EXIT(fatal_file_error("x.dat", "read", 256), ::testing::ExitedWithCode(kUnknownError), "");
}

TEST(FatalFileErrorDeathTest, AToolWithItsOwnExitCodesKeepsThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_error_stop_exit("kelvtool", 1);
        fatal_file_error("hist001.dat", "write", ENOSPC);
      },
      ::testing::ExitedWithCode(1), "kelvtool: hist001.dat: write failed: .*\\(error 28\\)");
}

}  // namespace
}  // namespace kelv::values
