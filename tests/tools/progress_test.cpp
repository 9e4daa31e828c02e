// The progress line of long commands: on a terminal only, never with -q, and never a byte of a
// file name that a terminal would take as a command.
#include "tools/progress.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/kelvtool_binary.h"
#include "support/temp_folder.h"
#include "tools/run_tool.h"

namespace kelv::tools {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Messages and progress are caught in separate streams, so a test can tell a closing message from
// the updating line.
struct ToolRun {
  int code;
  std::string err;
  std::string progress;  // what reached the terminal raw
};

// Runs the tool in-process; setting io.progress to a string stream is what stands for a terminal
// here. The flag -q goes right after the command name, before the file names.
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
  // ESC ] 0 ; up to BEL is the sequence with which a terminal sets its window title, so a raw copy
  // of this name on the progress line would change the title.
  const std::string stream = dir.file("bad\x1b]0;owned\x07.txt");
  std::string sheets;
  // Each turn adds 8 bytes of line and 3 of form feed line, 33 bytes in all, which is why the
  // sizes show as 0.0 MB. The last form feed starts no sheet, so the count is 3 pages and not 4.
  for (int i = 0; i < 3; ++i) sheets += "a line\r\n\f\r\n";
  kelv::testing::write_bytes(stream, std::vector<std::uint8_t>(sheets.begin(), sheets.end()));
  const std::vector<std::string> args = {stream, dir.file("out.pdf")};

  const ToolRun shown = pdf_with_terminal(args, false);
  ASSERT_EQ(shown.code, kExitOk) << shown.err;
  EXPECT_THAT(shown.progress,
              StartsWith("\rkelvtool pdf: bad\\x1b]0;owned\\x07.txt 100% (0.0 of 0.0 MB), page 3"));
  // The start of the line was compared above; these two look through the whole output, later
  // redraws included, for the raw bytes.
  EXPECT_THAT(shown.progress, Not(HasSubstr("\x1b")));
  EXPECT_THAT(shown.progress, Not(HasSubstr("\x07")));
  // The line is blanked before the closing message.
  EXPECT_THAT(shown.progress, EndsWith(" \r"));
  // Compared whole, so a piece of the progress line that strayed into the messages would fail
  // here.
  EXPECT_EQ(shown.err, "kelvtool pdf: wrote 3 pages to " + dir.file("out.pdf") + "\n");

  const ToolRun quiet = pdf_with_terminal(args, true);
  ASSERT_EQ(quiet.code, kExitOk);
  EXPECT_EQ(quiet.progress, "");
  EXPECT_EQ(quiet.err, "");
}

// Both terminal and quiet hand the tool a progress stream; pipe leaves it unset.
enum class Stderr { terminal, pipe, quiet };

struct Seen {
  int code;
  std::string out;
  std::string err;
  std::string progress;
};

// The default delay of zero makes the line due at once, so that even tiny jobs draw it; a test of
// quick work passes a long delay instead.
Seen run_with(std::vector<std::string> args, Stderr to, bool out_is_terminal = false,
              std::chrono::milliseconds after = std::chrono::milliseconds(0)) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  std::ostringstream terminal_err;
  ToolIo io{in, out, err, false};
  io.out_is_terminal = out_is_terminal;
  io.progress_after = after;
  // A quiet run gets the stream as well, so an empty progress text shows that -q silenced the line
  // and not a lack of somewhere to draw it.
  if (to != Stderr::pipe) io.progress = &terminal_err;
  if (to == Stderr::quiet) args.push_back("-q");
  const int code = run_kelvtool(args, io);
  return {code, out.str(), err.str(), terminal_err.str()};
}

// A club of two members with a few entries, made anew at the same path for every run so that
// each run finds the same folder.
class ProgressOf : public ::testing::Test {
 protected:
  void SetUp() override {
    write("users.csv",
          "name,sex,weight,age,address\nAnna Berg,F,130,34,1 Lane\nBo,M,180,41,2 Lane\n");
    write("entries.csv",
          "user_id,date,code,time,amount,elevation\n1,2026-03-02,1,30,4,\n1,2026-03-03,1,40,4,\n"
          "2,2026-03-09,32,45,,\n");
    write("more.csv", "user_id,date,code,time,amount,elevation\n2,2026-03-10,1,20,2,\n");
    write("new.csv", "name,sex,weight,age,address\nCy,F,120,30,3 Lane\n");
    // Repeats the second row of entries.csv, so that delete has an entry to match.
    write("gone.csv", "user_id,date,code,time,amount,elevation\n1,2026-03-03,1,40,4,\n");
  }
  // On the first call there is no folder yet, which remove_all accepts. Users go in before
  // entries, whose rows refer to users 1 and 2. A failed ASSERT_EQ returns from this helper only,
  // not from the calling test.
  void fresh_club() {
    std::filesystem::remove_all(club);
    ASSERT_EQ(testing::run({"init", club}, "secret\n").code, kExitOk);
    ASSERT_EQ(testing::run({"import", "users", root.file("users.csv"), club}).code, kExitOk);
    ASSERT_EQ(testing::run({"import", root.file("entries.csv"), club}).code, kExitOk);
  }
  void write(const std::string& name, const std::string& text) {
    kelv::testing::write_bytes(root.file(name), {text.begin(), text.end()});
  }

  kelv::testing::TempFolder root;
  // Built from root, so it must stay declared after it: members are initialised in the order of
  // declaration. This is only a path; fresh_club() makes the folder.
  std::string club = root.file("club");
};

// Runs each command with a terminal, with a pipe and with -q, and compares the results. Imports
// and deletes change the club, so it is made anew before each run; otherwise the second run would
// start from other data.
TEST_F(ProgressOf, EachLongCommandOnATerminalOnlyAndNeverInItsResults) {
  const std::string fixtures = std::string(KELV_SOURCE_DIR) + "/tests/tools/fixtures/";
  struct Case {
    std::string line;  // how the line starts
    std::vector<std::string> args;
  };
  // The www folder, club.db and club.sum lie outside the club and outlast fresh_club(), so the
  // later runs meet them again; those commands carry --force.
  const std::vector<Case> cases = {
      {"site: ", {"site", "--force", "--data", club, "--date", "2026-03-11", root.file("www")}},
      {"export: ", {"export", "users", club}},
      {"export: ", {"export", "entries", club}},
      {"export: ", {"export", "entries", "--format", "json", club}},
      {"export sqlite: ", {"export", "sqlite", "--force", root.file("club.db"), club}},
      {"import: ", {"import", root.file("more.csv"), club}},
      {"import: ", {"import", "--dry-run", root.file("more.csv"), club}},
      {"import users: ", {"import", "users", root.file("new.csv"), club}},
      {"import activities: file 1, ",
       {"import", "activities", "--user", "1", "--data", club, fixtures + "run.gpx"}},
      {"summary: 0 of 1, folder ", {"summary", "--force", root.file("club.sum"), club}},
      {"delete: 0 of 1, user 1", {"delete", root.file("gone.csv"), club}},
  };
  for (const auto& [line, args] : cases) {
    const std::string line_start = "\rkelvtool " + line;
    // Drops the leading carriage return, which would garble the trace message.
    SCOPED_TRACE(line_start.substr(1));
    fresh_club();
    const Seen shown = run_with(args, Stderr::terminal);
    ASSERT_EQ(shown.code, kExitOk) << shown.err;
    EXPECT_THAT(shown.progress, StartsWith(line_start));
    EXPECT_THAT(shown.progress, EndsWith(" \r"));  // taken away again

    fresh_club();
    const Seen piped = run_with(args, Stderr::pipe);
    EXPECT_EQ(piped.code, kExitOk);
    // Equal output and messages show that the line went to the progress stream alone.
    EXPECT_EQ(piped.out, shown.out);
    EXPECT_EQ(piped.err, shown.err);

    fresh_club();
    const Seen quiet = run_with(args, Stderr::quiet);
    EXPECT_EQ(quiet.code, kExitOk);
    EXPECT_EQ(quiet.progress, "");
    // Messages are not compared here, since -q can drop them, as it does with the closing one of
    // pdf.
    EXPECT_EQ(quiet.out, shown.out);
  }
}

TEST_F(ProgressOf, NoLineBesideRowsOnTheSameTerminalNorForQuickWork) {
  fresh_club();
  const std::vector<std::string> export_entries = {"export", "entries", club};
  // Rows and line would share one screen here, and redrawing the line would break into the rows.
  const Seen beside_rows = run_with(export_entries, Stderr::terminal, true);
  EXPECT_EQ(beside_rows.progress, "");
  EXPECT_EQ(beside_rows.out, run_with(export_entries, Stderr::pipe).out);
  // A file written, not rows: the line stays.
  EXPECT_THAT(run_with({"site", "--data", club, "--date", "2026-03-11", root.file("www")},
                       Stderr::terminal, true)
                  .progress,
              StartsWith("\rkelvtool site: 1 of 2, user "));
  // Work done before the line is due draws none.
  const Seen quick = run_with(export_entries, Stderr::terminal, false, std::chrono::hours(1));
  EXPECT_EQ(quick.code, kExitOk);
  EXPECT_EQ(quick.progress, "");
}

// The program itself, with a terminal as standard error: work that ends before the line is due
// leaves only its messages there, and its results are those it writes beside a file.
TEST_F(ProgressOf, QuickWorkOfTheProgramDrawsNoLine) {
  fresh_club();
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The program is given the terminal by path and opens it itself. The name is copied because
  // ttyname may reuse its buffer.
  const std::string terminal = ::ttyname(slave);
  const std::vector<std::string> args = {"summary", "--force", root.file("club.sum"), club};
  // This run gives the expected messages and results for the one on the terminal.
  const kelv::testing::BinaryRun beside_file = kelv::testing::run_kelvtool_binary(args);
  ASSERT_EQ(beside_file.code, kExitOk) << beside_file.err;
  ASSERT_EQ(kelv::testing::wait_exit(kelv::testing::start_kelvtool(
                args, {"/dev/null", root.file("out"), terminal})),
            kExitOk);
  std::string shown;
  char buffer[512];
  pollfd p{master, POLLIN, 0};
  // The program has exited, so all it wrote is already waiting. The zero timeout ends the loop
  // once nothing is left; a bare read would block, as the test still holds the slave end open.
  for (ssize_t n = 0; ::poll(&p, 1, 0) > 0 && (n = ::read(master, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  ::close(slave);
  std::string said;  // the terminal ends each line with a carriage return too
  for (const char c : beside_file.err) {
    said += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  // Even a line drawn and blanked again would leave carriage returns and blanks behind, so
  // equality shows that none was drawn.
  EXPECT_EQ(shown, said);
  EXPECT_EQ(kelv::testing::file_text(root.file("out")), beside_file.out);
}

}  // namespace
}  // namespace kelv::tools
