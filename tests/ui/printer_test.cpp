#include "ui/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/transaction.h"
#include "support/change_harness.h"
#include "support/screen_recorder.h"
#include "support/temp_folder.h"
#include "ui/report_frame.h"
#include "ui_fixture.h"

namespace kelv::ui::test {
namespace {

namespace fs = std::filesystem;

using kelv::testing::file_text;
using kelv::testing::TempFolder;

constexpr uid_t kMember = 65534;  // another member of the folder's group
constexpr const char* kVictimText = "# the victim's shell reads this\n";
constexpr const char* kNotYours =
    " leads to a file that is no printer and not yours; it is not written";
constexpr const char* kNoPrinter = " leads to no printer; it is not written";

bool root() {
  return ::geteuid() == 0;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs `body` in a child process and gives back what it returned: empty when everything held,
// else what did not.
std::string in_child(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    std::string result;
    try {
      result = body();
    } catch (const std::exception& e) {
      result = e.what();
    }
    if (::write(ends[1], result.data(), result.size()) < 0) std::_Exit(98);
    std::_Exit(0);
  }
  ::close(ends[1]);
  std::string result;
  char block[512];
  ssize_t n = 0;
  while ((n = ::read(ends[0], block, sizeof block)) > 0) result.append(block, n);
  ::close(ends[0]);
  const int code = kelv::testing::wait_exit(pid);
  if (code != 0) result += " (the child ended with " + std::to_string(code) + ")";
  return result;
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
    write_file(file, "old\r\n");
    FilePrinter p(file.string());
    ASSERT_TRUE(p.ready());
    p.write("new\r\n");
  }
  EXPECT_EQ(file_text(file), "old\r\nnew\r\n");
}

// A stream the program creates takes the mode of kelvmast.dat, or 0600 before there is one,
// whether the folder is named by its path or by a descriptor.
TEST(FilePrinter, ANewStreamTakesTheModeOfTheMasterFile) {
  for (const bool by_descriptor : {false, true}) {
    for (const int master_mode : {-1, 0600, 0660}) {
      SCOPED_TRACE(std::to_string(master_mode) + (by_descriptor ? " by descriptor" : ""));
      TempFolder dir;
      if (master_mode >= 0) {
        write_file(dir.file("kelvmast.dat"), "x");
        ::chmod(dir.file("kelvmast.dat").c_str(), static_cast<mode_t>(master_mode));
      }
      const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const mode_t old_mask = ::umask(0);
      {
        FilePrinter p(by_descriptor ? "kelvprn.txt" : dir.file("kelvprn.txt"),
                      &data::new_file_mode, by_descriptor ? folder : AT_FDCWD);
        EXPECT_TRUE(p.ready());
      }
      ::umask(old_mask);
      ::close(folder);
      struct stat st {};
      ASSERT_EQ(::stat(dir.file("kelvprn.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, master_mode >= 0 ? static_cast<mode_t>(master_mode) : 0600u);
    }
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

TEST(FilePrinter, ReadyOnceTheCauseIsGone) {
  TempFolder dir;
  const fs::path file = dir.file("kelvprn.txt");
  fs::create_directory(file);
  FilePrinter p(file.string());
  EXPECT_FALSE(p.ready());
  fs::remove(file);
  EXPECT_TRUE(p.ready());
}

// A program that runs with a group the stream must not be opened with sets it aside in the
// hooks: every opening, the refused ones too, stands between the two.
TEST(FilePrinter, OpensInItsFolderBetweenTheHooks) {
  TempFolder dir;
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> calls;
  const auto note = [&](const char* when) {
    return [&calls, &dir, when] {
      calls.push_back(std::string(when) + (fs::exists(dir.file("kelvprn.txt")) ? " there" : ""));
    };
  };
  const FilePrinter::OpenHooks hooks{note("before"), note("after")};
  {
    FilePrinter p("kelvprn.txt", nullptr, folder, hooks);
    ASSERT_TRUE(p.ready());
    EXPECT_TRUE(p.ready());  // already open: no second opening
    p.write("x\r\n");
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after there"}));
  EXPECT_EQ(file_text(dir.file("kelvprn.txt")), "x\r\n");

  calls.clear();
  EXPECT_FALSE(FilePrinter("missing/kelvprn.txt", nullptr, folder, hooks).ready());
  EXPECT_EQ(calls, (std::vector<std::string>{"before there", "after there"}));
  ::close(folder);
}

TEST(FilePrinter, PrinterDevicesAreTheParallelPortsAndUsbPrinters) {
  const struct {
    unsigned major, minor;
    bool printer;
  } cases[] = {
      {6, 0, true},   {6, 2, true},   {180, 0, true}, {180, 15, true},
      {180, 16, false},  // a USB device of another kind
      {5, 0, false},     // /dev/tty
      {136, 3, false},   // /dev/pts/3
      {4, 64, false},    // a serial terminal
      {1, 3, false},     // /dev/null
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_printer_device(::makedev(c.major, c.minor)), c.printer)
        << c.major << "," << c.minor;
  }
}

// What a row of the table below plants at kelvprn.txt, in a folder of its own.
struct Planting {
  TempFolder dir;
  std::string stream = dir.file("kelvprn.txt");
  std::string victim = dir.file("profile");
  std::vector<int> fds;  // held while the row runs (a pipe's reader, a terminal's master)
  std::string read_back;  // what a pipe's reader got

  Planting() { write_file(victim, kVictimText); }
  ~Planting() {
    for (int fd : fds) ::close(fd);
  }
  void link_to(const std::string& target, uid_t owner = ::geteuid()) {
    fs::create_symlink(target, stream);
    if (owner != ::geteuid() && ::lchown(stream.c_str(), owner, owner) != 0) {
      throw std::runtime_error("lchown failed");
    }
  }
  // A pipe with a reader, owned by `owner`.
  std::string pipe(uid_t owner) {
    const std::string path = dir.file("spool");
    if (::mkfifo(path.c_str(), 0666) != 0 || ::chown(path.c_str(), owner, owner) != 0) {
      throw std::runtime_error("mkfifo failed");
    }
    fds.push_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return path;
  }
  // The slave side of a new pseudo-terminal, as /dev/pts/N.
  std::string terminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);  // read back without waiting
    fds.push_back(master);
    return ::ptsname(master);
  }
};

struct LinkCase {
  const char* name;
  std::function<void(Planting&)> plant;
  bool ready;
  const char* why;  // after the stream's name; nullptr for none
};

void run_link_cases(const std::vector<LinkCase>& cases) {
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    Planting p;
    c.plant(p);
    FilePrinter printer(p.stream);
    EXPECT_EQ(printer.ready(), c.ready);
    EXPECT_EQ(printer.why_not_ready(), c.why ? p.stream + c.why : "");
    if (c.ready) printer.write("report\r\n");
    EXPECT_EQ(file_text(p.victim), kVictimText);
    if (!p.fds.empty()) {
      char block[64];
      const ssize_t n = ::read(p.fds.front(), block, sizeof block);
      EXPECT_EQ(std::string(block, n > 0 ? n : 0), c.ready ? "report\r\n" : "");
    }
  }
}

// A link of the user's own is followed to a printer or to the user's own pipe, nowhere else: not
// to a file, not to a terminal, not to another device.
TEST(FilePrinter, OwnLinksLeadOnlyToAPrinterOrTheUsersPipe) {
  const uid_t me = ::geteuid();
  run_link_cases({
      {"to the user's pipe", [me](Planting& p) { p.link_to(p.pipe(me)); }, true, nullptr},
      {"to a file", [](Planting& p) { p.link_to(p.victim); }, false, kNoPrinter},
      {"to a file not there", [](Planting& p) { p.link_to(p.dir.file("new")); }, false,
       kNoPrinter},
      {"to a terminal", [](Planting& p) { p.link_to(p.terminal()); }, false, kNoPrinter},
      {"to the controlling terminal", [](Planting& p) { p.link_to("/dev/tty"); }, false,
       kNoPrinter},
      {"to /dev/null", [](Planting& p) { p.link_to("/dev/null"); }, false, kNoPrinter},
      {"relative, to the user's pipe", [me](Planting& p) { p.pipe(me), p.link_to("spool"); }, true,
       nullptr},
      {"through a second link to the user's pipe",
       [me](Planting& p) {
         fs::create_symlink(p.pipe(me), p.dir.file("second"));
         p.link_to(p.dir.file("second"));
       },
       false, kNoPrinter},
  });
}

// What another member of a shared folder plants is never followed.
TEST(FilePrinter, WhatAnotherMemberPlantsIsNotFollowed) {
  if (!root()) GTEST_SKIP() << "only root can give a link or a pipe to another user";
  run_link_cases({
      {"their link to a file", [](Planting& p) { p.link_to(p.victim, kMember); }, false,
       kNotYours},
      {"their link to /dev/null", [](Planting& p) { p.link_to("/dev/null", kMember); }, false,
       kNotYours},
      {"their link to a terminal", [](Planting& p) { p.link_to(p.terminal(), kMember); }, false,
       kNotYours},
      {"their link to their pipe",
       [](Planting& p) { p.link_to(p.pipe(kMember), kMember); }, false, kNotYours},
      {"the user's link to their pipe", [](Planting& p) { p.link_to(p.pipe(kMember)); }, false,
       kNotYours},
      {"a second name of their file",
       [](Planting& p) {
         fs::create_hard_link(p.victim, p.stream);
         if (::chown(p.victim.c_str(), kMember, kMember) != 0) throw std::runtime_error("chown");
       },
       false, kNotYours},
  });
}

// A member swaps kelvprn.txt between a link to the victim's file and a folder as fast as the
// system lets them, while the stream is opened again and again: no opening may follow the link.
TEST(FilePrinter, ALinkSwappedWithAFolderNeverWins) {
  TempFolder dir;
  ::chmod(dir.path().c_str(), 0777);
  const std::string stream = dir.file("kelvprn.txt");
  const std::string aside = dir.file("aside");
  const std::string victim = dir.file("profile");
  write_file(victim, kVictimText);

  auto* swaps = static_cast<std::atomic<long>*>(::mmap(nullptr, sizeof(std::atomic<long>),
                                                       PROT_READ | PROT_WRITE,
                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(swaps, MAP_FAILED);
  new (swaps) std::atomic<long>(0);
  const pid_t member = ::fork();
  if (member == 0) {
    if (root() && (::setgid(kMember) != 0 || ::setuid(kMember) != 0)) std::_Exit(97);
    if (::symlink(victim.c_str(), stream.c_str()) != 0 || ::mkdir(aside.c_str(), 0777) != 0) {
      std::_Exit(96);
    }
    for (;;) {
      if (::renameat2(AT_FDCWD, stream.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE) != 0) {
        std::_Exit(errno == EINVAL ? 95 : 94);
      }
      swaps->fetch_add(1);
    }
  }
  constexpr long kTries = 2000;
  long opened = 0;
  long tries = 0;
  int ended = -1;
  while (tries < kTries || swaps->load() < kTries) {
    int status = 0;
    if (::waitpid(member, &status, WNOHANG) == member) {
      ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      break;
    }
    if (swaps->load() == 0) {
      sched_yield();  // the member has not begun
      continue;
    }
    FilePrinter p(stream);
    if (p.ready()) {
      ++opened;
      p.write("report\r\n");
    }
    ++tries;
  }
  if (ended < 0) {
    ::kill(member, SIGKILL);
    kelv::testing::wait_exit(member);
  }
  const long swapped = swaps->load();
  ::munmap(swaps, sizeof(std::atomic<long>));
  if (ended == 95) GTEST_SKIP() << "this file system cannot exchange two names";
  ASSERT_EQ(ended, -1) << "the member's loop ended";
  EXPECT_GE(swapped, kTries);
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(file_text(victim) == kVictimText) << "the victim's file was written";
  EXPECT_TRUE(fs::is_empty(fs::is_directory(stream) ? stream : aside));
}

// A spooler that goes away while a report is printed is the run-time error stop.
TEST(FilePrinter, AWriteThatFailsIsTheErrorStop) {
  TempFolder dir;
  const std::string pipe = dir.file("kelvprn.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        FilePrinter p(pipe);
        if (!p.ready()) std::exit(0);
        ::close(reader);
        p.write_whole("line\r\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(EPIPE), "kelvprn.txt: write failed");
}

// Prints onto a stream that has no room for the report: the print is taken back, the screen
// says so and asks again, and a print that fits goes on the stream after what was there.
std::string print_onto_a_full_stream(const std::string& dir, const char* reason) {
  std::string failed;
  const auto check = [&](bool held, const std::string& what) {
    if (!held) failed += what + "; ";
  };
  const std::string stream = dir + "/kelvprn.txt";
  write_file(stream, "old\r\n");
  kelv::testing::RecordingConsole console(script("\r\x1b\r"));
  FilePrinter printer(stream);
  install(console, printer);
  const ConfirmLayout layout{4, 24, 13, 17, 24, "OK (Y) ?"};
  const std::string report(256 * 1024, 'x');
  const PrintAnswer first = confirm_print(layout, [&] {
    show_progress(17, 24, "printing report...");
    print_line(report);
  });
  check(first == PrintAnswer::leave, "the question was not asked again");
  check(kelv::testing::text_at(screen(), 17, 24, 18) == "printer error...  ", "row 24: " + screen().row_text(24));
  check(screen().at(17, 24).blink, "the message does not blink");
  const std::string why = stream + ": " + reason + "; the report is not printed";
  check(screen().row_text(25).starts_with(why.substr(0, kColumns - 1)),
        "row 25: " + screen().row_text(25));
  check(console.bell_count() == 1, "bells: " + std::to_string(console.bell_count()));
  check(file_text(stream) == "old\r\n",
        "the stream holds " + std::to_string(file_text(stream).size()) + " bytes");
  const PrintAnswer second = confirm_print(layout, [] { print_line("small"); });
  check(second == PrintAnswer::print, "the small print was not printed");
  check(file_text(stream) == "old\r\nsmall\r\n", "then the stream holds " + file_text(stream));
  return failed;
}

TEST(FilePrinter, AFullDiskTakesThePrintBack) {
  TempFolder dir;
  const std::string folder = dir.path();
  EXPECT_EQ(in_child([&] {
              struct rlimit limit {64 * 1024, 64 * 1024};
              std::signal(SIGXFSZ, SIG_IGN);  // as the programs set it at start
              if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no file size limit");
              return print_onto_a_full_stream(folder, "File too large");
            }),
            "")
      << "a file size limit";

  if (!root()) GTEST_SKIP() << "only root can mount a small file system";
  const std::string result = in_child([&] {
    // A private mount namespace: the small file system is gone with the child.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return std::string("skip");
    }
    return print_onto_a_full_stream(folder, "No space left on device");
  });
  if (result == "skip") GTEST_SKIP() << "no mount namespace here for a small file system";
  EXPECT_EQ(result, "") << "a full file system";
}

}  // namespace
}  // namespace kelv::ui::test
