// make install and make uninstall into a staging folder, and the man pages they install.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/temp_folder.h"
#include "version.h"

namespace kelv::tools {
namespace {

using kelv::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

using kelv::testing::output_of;

// Paths come back relative to root, so the expectations need not name the temporary folder.
// Folders themselves are left out: an empty tree gives an empty list even when directories remain.
// The iterator promises no order, which is why the result is compared unordered.
std::vector<std::string> files_under(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.push_back(std::filesystem::relative(e.path(), root).string());
  }
  return files;
}

// make from the source folder, on the programs of this build; -o tools keeps make from
// configuring and rebuilding them while the tests run.
std::string make(const std::string& target, const std::string& stage) {
  // DESTDIR goes in front of PREFIX, so with a stage of /tmp/x the files land under
  // /tmp/x/opt/kelv. The closing 2>&1 puts make's error messages into the text the test prints on
  // failure.
  return "make -s -C '" KELV_SOURCE_DIR "' -o tools " + target +
         " PLAIN='" KELV_BINARY_DIR "' DESTDIR='" + stage + "' PREFIX=/opt/kelv 2>&1";
}

TEST(MakeInstall, InstallsTheProgramsAndManPagesAndUninstallRemovesThem) {
  if (std::system("command -v make >/dev/null 2>&1") != 0) GTEST_SKIP() << "make is missing";
  TempFolder stage;
  int status = -1;
  const std::string log = output_of(make("install", stage.path()), &status);
  ASSERT_EQ(status, 0) << log;
  const std::string root = stage.path() + "/opt/kelv";
  EXPECT_THAT(
      files_under(stage.path()),
      UnorderedElementsAre("opt/kelv/bin/kelv", "opt/kelv/bin/kelvtool",
                           "opt/kelv/share/man/man1/kelv.1", "opt/kelv/share/man/man1/kelvtool.1"));
  EXPECT_EQ(output_of("'" + root + "/bin/kelvtool' --version"), "kelvtool " KELV_VERSION "\n");
  EXPECT_EQ(output_of("'" + root + "/bin/kelv' --version"), "kelv " KELV_VERSION "\n");
  for (const char* program : {"kelv", "kelvtool"}) {
    // The section table of a stripped program has no .symtab entry.
    EXPECT_THAT(output_of("readelf -S '" + root + "/bin/" + program + "'"),
                Not(HasSubstr(".symtab")))
        << program << " was installed with its symbols";
  }

  // Without man only the page checks fall away; the uninstall step below still runs.
  if (std::system("command -v man >/dev/null 2>&1") == 0) {
    // Installed, and as the build leaves them for reading from the checkout.
    for (const std::string& page :
         {root + "/share/man/man1/kelv.1", root + "/share/man/man1/kelvtool.1",
          std::string(KELV_BINARY_DIR "/man/kelv.1"),
          std::string(KELV_BINARY_DIR "/man/kelvtool.1")}) {
      SCOPED_TRACE(page);
      const std::string& path = page;
      // The order of the redirections matters: standard error first takes over the captured pipe,
      // then standard output is thrown away, so what remains is the warnings alone.
      const std::string warnings =
          output_of("MANWIDTH=80 man --warnings -l '" + path + "' 2>&1 >/dev/null");
      EXPECT_EQ(warnings, "");
      const std::string text = output_of("MANWIDTH=80 man -l '" + path + "' 2>/dev/null");
      EXPECT_THAT(text, HasSubstr(KELV_VERSION));
      EXPECT_THAT(text, HasSubstr("EXIT STATUS"));
      EXPECT_THAT(text, HasSubstr("kelvtool pdf"));
      EXPECT_THAT(text, HasSubstr("kelvprn.txt"));
    }
    const std::string tool =
        output_of("MANWIDTH=80 man -l '" + root + "/share/man/man1/kelvtool.1' 2>/dev/null");
    // The line breaks around the name demand a line holding nothing but the command, indented by
    // three spaces as man sets a subheading; a mention in running text does not match.
    for (const char* command : {"init", "export", "check", "import", "pdf", "chart"}) {
      EXPECT_THAT(tool, HasSubstr(std::string("\n   ") + command + "\n")) << command;
    }
  }

  const std::string removed = output_of(make("uninstall", stage.path()), &status);
  ASSERT_EQ(status, 0) << removed;
  // Since files_under skips directories, this asks that no file is left, not that the folders are
  // gone.
  EXPECT_THAT(files_under(stage.path()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace kelv::tools
