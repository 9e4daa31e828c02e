#include "ui/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/transaction.h"
#include "support/temp_folder.h"
#include "ui_fixture.h"

namespace kelv::ui::test {
namespace {

namespace fs = std::filesystem;

using kelv::testing::TempFolder;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using PrinterStream = UiFixture;

TEST_F(PrinterStream, LinesEndWithCrLfAndFormFeedLine) {
  start({});
  print("DATE");
  print_line("   CD");
  print_line();
  print_form_feed();
  EXPECT_EQ(printer.output, "DATE   CD\r\n\r\n\f\r\n");
  EXPECT_EQ(printer.lines(), (std::vector<std::string>{"DATE   CD", "", "\f"}));
}

TEST(FilePrinter, AppendsToTheFile) {
  TempFolder dir;
  const fs::path file = dir.file("kelvprn.txt");
  {
    std::ofstream(file, std::ios::binary) << "old\r\n";
    FilePrinter p(file.string());
    ASSERT_TRUE(p.ready());
    p.write("new\r\n");
  }
  EXPECT_EQ(read_all(file), "old\r\nnew\r\n");
}

// A stream the program creates takes the mode of kelvmast.dat, or 0600 before there is one.
TEST(FilePrinter, ANewStreamTakesTheModeOfTheMasterFile) {
  for (const int master_mode : {-1, 0600, 0660}) {
    SCOPED_TRACE(master_mode);
    TempFolder dir;
    if (master_mode >= 0) {
      std::ofstream(dir.file("kelvmast.dat")).put('x');
      ::chmod(dir.file("kelvmast.dat").c_str(), static_cast<mode_t>(master_mode));
    }
    const mode_t old_mask = ::umask(0);
    {
      FilePrinter p(dir.file("kelvprn.txt"), &data::new_file_mode);
      EXPECT_TRUE(p.ready());
    }
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("kelvprn.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, master_mode >= 0 ? static_cast<mode_t>(master_mode) : 0600u);
  }
}

TEST(FilePrinter, NotReadyCases) {
  TempFolder dir;
  const fs::path folder = dir.file("kelvprn.txt");
  fs::create_directory(folder);
  EXPECT_FALSE(FilePrinter(folder.string()).ready());

  // A pipe nobody reads is a printer that refuses.
  const fs::path pipe = dir.file("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(FilePrinter(pipe.string()).ready());

  EXPECT_FALSE(FilePrinter(dir.file("missing/kelvprn.txt")).ready());
}

// kelvprn.txt in a shared folder may be a link another member planted, to a file someone's shell
// reads: it is followed only to a printer or a pipe, or when it is the running user's own.
TEST(FilePrinter, APlantedLinkIsFollowedOnlyToADeviceOrAPipe) {
  TempFolder dir;
  const fs::path victim = dir.file("profile");
  std::ofstream(victim, std::ios::binary) << "# the victim's shell reads this\n";
  const fs::path stream = dir.file("kelvprn.txt");
  const auto planted = [&](const fs::path& target) {
    fs::remove(stream);
    fs::create_symlink(target, stream);
    if (::geteuid() == 0) return ::lchown(stream.c_str(), 65534, 65534) == 0;
    return false;  // only root can give a link to someone else
  };
  if (planted(victim)) {
    FilePrinter p(stream.string());
    EXPECT_FALSE(p.ready());
    EXPECT_EQ(p.why_not_ready(), stream.string() +
                                     " leads to a file that is no printer and not yours; it is not "
                                     "written");
    EXPECT_EQ(read_all(victim), "# the victim's shell reads this\n");
  }
  if (planted("/dev/null")) {
    EXPECT_TRUE(FilePrinter(stream.string()).ready());
  }
  // A second name of the victim's file, with another owner, is no printer either.
  fs::remove(stream);
  fs::create_hard_link(victim, stream);
  if (::geteuid() == 0 && ::chown(victim.c_str(), 65534, 65534) == 0) {
    EXPECT_FALSE(FilePrinter(stream.string()).ready());
  }
  // The user's own link leads wherever the user wants.
  fs::remove(stream);
  fs::create_symlink(dir.file("printed.txt"), stream);
  FilePrinter own(stream.string());
  ASSERT_TRUE(own.ready());
  own.write("x\r\n");
  EXPECT_EQ(read_all(dir.file("printed.txt")), "x\r\n");
}

TEST(FilePrinter, ReadyOnceTheCauseIsGone) {
  TempFolder dir;
  const fs::path file = dir.file("kelvprn.txt");
  fs::create_directory(file);
  FilePrinter p(file.string());
  EXPECT_FALSE(p.ready());
  fs::remove(file);
  EXPECT_TRUE(p.ready());
}

TEST(FilePrinter, FailedWriteIsTheErrorStop) {
  TempFolder dir;
  EXPECT_EXIT(
      {
        FilePrinter p("/dev/full");
        if (p.ready()) p.write("line\r\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(ENOSPC), "/dev/full: write failed");
}

}  // namespace
}  // namespace kelv::ui::test
