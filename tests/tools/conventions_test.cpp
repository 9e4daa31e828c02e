// The command-line habits every kelvtool command shares, held against the real program: - for
// standard input and output, results on standard output and messages on standard error, -q,
// a failed write to standard output, and error lines that name the file and the reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/kelvtool_binary.h"
#include "support/temp_folder.h"

namespace kelv::tools {
namespace {

using kelv::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// `line` after "kelvtool", run by the shell in `dir`, which holds the fixture's files. A
// redirection in `line` comes after ours and wins.
Ran kelvtool(const TempFolder& dir, const std::string& line) {
  const std::string command = "cd '" + dir.path() + "' && " + kelv::testing::kelvtool_shell_word() +
                              " >.out 2>.err " + line;
  const int s = std::system(command.c_str());
  Ran r;
  if (WIFEXITED(s)) r.status = WEXITSTATUS(s);
  r.out = text_of(dir.file(".out"));
  r.err = text_of(dir.file(".err"));
  return r;
}

// A folder d with one user, and the inputs the cases read.
struct Fixture {
  TempFolder dir;
  Fixture() {
    write("pw.txt", "secret\n");
    write("users.csv", "name,sex\nBea,F\n");
    write("rows.csv", "user_id,date,code,time,amount,elevation\n1,1991-01-05,4,30,,\n");
    write("bad.csv", "user_id,date,code,time,amount,elevation\n1,1991-02-30,4,30,,\n");
    write("prn.txt", "HELLO\r\n");
    std::filesystem::create_directory(dir.file("empty"));
    kelvtool(dir, "init d <pw.txt");
    kelvtool(dir, "import users - d <users.csv");
    kelvtool(dir, "export entries d >entries.csv");
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name), std::ios::binary) << text;
  }
};

TEST(KelvtoolConventions, StreamsQuietAndErrorLines) {
  struct Case {
    const char* line;
    int status;
    const char* out;  // what standard output starts with; "" for nothing at all
    const char* err;  // what standard error holds; "" for nothing at all
  };
  const Case cases[] = {
      // - as standard input, results on standard output, messages on standard error.
      {"import --dry-run - d <rows.csv", 0, "line,user_id,date,code",
       "kelvtool import: standard input: line 2: 1991-01-05 is of neither this year nor last "
       "year: it adds to January of the current year's totals\n"},
      {"import - d <rows.csv", 0, "", "kelvtool import: imported 1 entry for 1 user\n"},
      // The same rows again, logged on purpose.
      {"-q import --again - d <rows.csv", 0, "", ""},
      {"import - -q --again d <rows.csv", 0, "", ""},
      // Bea is there already: a second one on purpose.
      {"import users --allow-same-name --dry-run - d <users.csv", 0,
       "line,user_id,action,name\r\n2,2,add,Bea", ""},
      {"import users --allow-same-name - d <users.csv", 0, "",
       "kelvtool import users: 1 added, 0 changed, 0 deleted\n"},
      {"import - --as-stored --dry-run d <entries.csv", 0, "line,user_id,date", ""},
      {"--quiet import - --as-stored d <entries.csv", 0, "", ""},
      {"export users d", 0, "user_id,", ""},
      {"chart --user 1 d", 0, "Bea (ID 1)", ""},
      {"check d", 0, "", "all holds\n"},
      {"check -q d", 0, "", ""},
      {"summary s.sum d", 0, "",
       "kelvtool summary: 2 records from d\nkelvtool summary: 2 records written to s.sum\n"},
      {"chart --user 1 --svg c.svg d", 0, "",
       "kelvtool chart: wrote an SVG drawing of user 1 to c.svg\n"},
      {"-q chart --user 1 --png c.png d", 0, "", ""},
      {"export sqlite x.db d", 0, "", "kelvtool export sqlite: wrote x.db\n"},
      {"-q export sqlite --force x.db d", 0, "", ""},
      {"export sqlite y.db empty", 1, "",
       "kelvtool export sqlite: cannot open empty/kelvmast.dat: No such file or directory\n"},
      {"init new <pw.txt", 0, "", "kelvtool init: created new/kelvpw.dat and new/kelvmast.dat\n"},
      {"init -q new2 <pw.txt", 0, "", ""},
      // - as the PDF: standard output.
      {"pdf prn.txt -", 0, "%PDF-", "kelvtool pdf: wrote 1 page to standard output\n"},
      {"-q pdf - - <prn.txt", 0, "%PDF-", ""},
      {"pdf prn.txt out.pdf", 0, "", "kelvtool pdf: wrote 1 page to out.pdf\n"},
      // A failed write to standard output, with the reason.
      {"export users d >/dev/full", 1, "",
       "kelvtool: cannot write standard output: No space left on device\n"},
      {"pdf prn.txt - >/dev/full", 1, "",
       "kelvtool: cannot write standard output: No space left on device\n"},
      {"import --dry-run --again - d <rows.csv >/dev/full", 1, "",
       "kelvtool: cannot write standard output: No space left on device\n"},
      // Each error line names the file and the reason; bad rows name their file.
      {"import nosuch.csv d", 1, "",
       "kelvtool import: cannot read nosuch.csv: No such file or directory\n"},
      {"import users nosuch.csv d", 1, "",
       "kelvtool import users: cannot read nosuch.csv: No such file or directory\n"},
      {"import nosuch.csv --as-stored d", 1, "",
       "kelvtool import: cannot read nosuch.csv: No such file or directory\n"},
      {"import empty d", 1, "", "kelvtool import: cannot read empty: Is a directory\n"},
      {"pdf nosuch.txt out.pdf", 1, "",
       "kelvtool pdf: cannot read nosuch.txt: No such file or directory\n"},
      {"export users empty", 1, "",
       "kelvtool export: cannot open empty/kelvmast.dat: No such file or directory\n"},
      {"chart --user 1 empty", 1, "",
       "kelvtool chart: cannot open empty/kelvmast.dat: No such file or directory\n"},
      {"import bad.csv d", 1, "",
       "kelvtool import: bad.csv: line 2, column 2: 1991-02-30 is not a calendar date\n"
       "kelvtool import: 1 bad line, nothing written\n"},
      {"-q import - d <bad.csv", 1, "",
       "kelvtool import: standard input: line 2, column 2: 1991-02-30 is not a calendar date\n"
       "kelvtool import: 1 bad line, nothing written\n"},
      {"import users - d <bad.csv", 1, "",
       "kelvtool import users: standard input: line 1, column "},
  };
  Fixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Ran r = kelvtool(f.dir, c.line);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.out == '\0') {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_THAT(r.out, StartsWith(c.out));
    }
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_THAT(r.err, HasSubstr(c.err));
    }
  }
}

}  // namespace
}  // namespace kelv::tools
