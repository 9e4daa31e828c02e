/*
 * Runs kelvtool summary in-process and compares the file it writes, byte for byte, with one built
 * here from the same records. Sites gives a test two folders with a master file each and an OUT
 * path inside the first, so the command writes beside a file it reads. What OUT should hold comes
 * from records, joined in the order of the folders on the command line and passed through
 * without_passwords. The refusal tests also check that the files already there are as they were.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/change_harness.h"
#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "tools/run_tool.h"
#include "values/fatal.h"

namespace kelv::tools {
namespace {

using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using namespace kelv::tools::testing;

// Records whose every byte tells installation and position apart.
Bytes records(std::uint8_t site, int count) {
  Bytes b;
  for (int i = 0; i < count; ++i) {
    // records(100, 2) gives a record of bytes 100 and one of bytes 101, numbered 1 and 2 in their
    // first two bytes. The starts used here, 10, 100 and 200, lie far enough apart that no two
    // installations share a fill byte.
    Bytes r(kMaster, static_cast<std::uint8_t>(site + i));
    put_i16(r, 0, i + 1);
    b.insert(b.end(), r.begin(), r.end());
  }
  return b;
}

// The records as the summary writes them: each personal password (an LStr[9] at offset 2)
// blank, for the file travels between sites; every other byte as on file.
Bytes without_passwords(Bytes b) {
  for (std::size_t at = 0; at + kMaster <= b.size(); at += kMaster) {
    // Ten bytes are the length byte and nine characters, behind the two-byte number: offsets 2 to
    // 11 in the first record, 2041 to 2050 in the second.
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at + 2), 10, std::uint8_t{0});
  }
  return b;
}

// Each master file lies in a folder named site below the temporary one, so a.path() itself is an
// existing folder without a master file, which RefusalsWriteNothing needs.
struct Sites {
  Sites() {
    std::filesystem::create_directory(a.file("site"));
    std::filesystem::create_directory(b.file("site"));
    write_bytes(a_master(), records(10, 3));
    Bytes torn = records(100, 2);
    // The file is now 2 * 2039 + 500 = 4578 bytes, and the tests expect two records from it.
    torn.resize(torn.size() + 500, 0xee);  // a torn last record is not copied
    write_bytes(b_master(), torn);
  }
  std::string a_dir() const { return a.file("site"); }
  std::string b_dir() const { return b.file("site"); }
  std::string a_master() const { return a_dir() + "/kelvmast.dat"; }
  std::string b_master() const { return b_dir() + "/kelvmast.dat"; }
  std::string out() const { return a_dir() + "/kelvmast.sum"; }
  TempFolder a, b;
};

TEST(KelvtoolSummary, WritesTheFoldersInTheOrderGiven) {
  Sites s;
  const Result r = run({"summary", s.out(), s.b_dir(), s.a_dir()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(read_bytes(s.out()), without_passwords(join({records(100, 2), records(10, 3)})));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kelvtool summary: 2 records from " + s.b_dir() +
                       "\nkelvtool summary: 3 records from " + s.a_dir() +
                       "\nkelvtool summary: 5 records written to " + s.out() + "\n");
  // Nothing else is left in the folder but its lock file: the temporary file became OUT.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(s.a_dir())) {
    if (e.path().filename() != "kelv.lck") names.push_back(e.path().filename().string());
  }
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("kelvmast.dat", "kelvmast.sum"));
}

// Failed or killed at any file call, OUT is as it was and no temporary file is left beside it,
// whether OUT was new or replaced.
TEST(KelvtoolSummary, IsOneChangeOfOutsFolder) {
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing OUT" : "a new OUT");
    Sites s;
    // The old record is filled with 200, so an OUT left as it was cannot be taken for the new one.
    if (replacing) write_bytes(s.out(), records(200, 1));
    const kelv::testing::AllOrNothing summary{
        .change =
            [&] {
              values::set_error_stop_exit("kelvtool", kExitData);
              // --force lets the same command serve both rounds, for without it an OUT already
              // there is refused.
              const int code = run({"summary", s.out(), s.b_dir(), s.a_dir(), "--force"}).code;
              if (code != kExitOk) std::_Exit(code);
            },
        .dir = s.a_dir(),
        .fail_exit = kExitData};
    const kelv::testing::Folder after = summary.expect(kelv::testing::folder_files(s.a_dir()));
    EXPECT_EQ(after.at("kelvmast.sum"), without_passwords(join({records(100, 2), records(10, 3)})));
    EXPECT_EQ(after.size(), 2u);
  }
}

TEST(KelvtoolSummary, ReplacesOutOnlyWithForce) {
  Sites s;
  // OUT is guarded by being there, not by what it holds: three bytes that make no whole record are
  // refused just the same.
  write_bytes(s.out(), {1, 2, 3});
  const Result refused = run({"summary", s.out(), s.a_dir()});
  EXPECT_EQ(refused.code, kExitData);
  EXPECT_THAT(refused.err, HasSubstr("--force"));
  EXPECT_EQ(read_bytes(s.out()), (Bytes{1, 2, 3}));

  const Result forced = run({"summary", "--force", s.out(), s.a_dir()});
  ASSERT_EQ(forced.code, kExitOk) << forced.err;
  EXPECT_EQ(read_bytes(s.out()), without_passwords(records(10, 3)));

  // One record is said in the singular.
  write_bytes(s.a_master(), records(10, 1));
  const Result one = run({"summary", "--force", s.out(), s.a_dir()});
  ASSERT_EQ(one.code, kExitOk) << one.err;
  EXPECT_EQ(one.err, "kelvtool summary: 1 record from " + s.a_dir() +
                         "\nkelvtool summary: 1 record written to " + s.out() + "\n");
}

TEST(KelvtoolSummary, RefusalsWriteNothing) {
  Sites s;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {"no folder", {"summary", s.out()}, kExitUsage, "at least one DIR"},
      {"nothing", {"summary"}, kExitUsage, "usage"},
      {"unknown option", {"summary", "--fast", s.out(), s.a_dir()}, kExitUsage, "--fast"},
      {"missing folder",
       {"summary", s.out(), s.a_dir(), s.a.file("none")},
       kExitData,
       "is not a folder"},
      {"folder without master file",
       {"summary", s.out(), s.a_dir(), s.a.path()},
       kExitData,
       "holds no kelvmast.dat"},
      {"a master file as OUT",
       {"summary", "--force", s.a_master(), s.b_dir()},
       kExitData,
       "data file"},
      {"OUT in a missing folder",
       {"summary", s.a.file("none/kelvmast.sum"), s.a_dir()},
       kExitData,
       "none is not a folder"},
      {"OUT is a folder", {"summary", "--force", s.b_dir(), s.a_dir()}, kExitData, "is a folder"},
  };
  // The cases whose OUT exists pass --force, so it is not the plain refusal to replace a file that
  // stops them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // Checked after each case, since all share one Sites: an OUT left by one would also change
    // what the next one meets.
    EXPECT_FALSE(std::filesystem::exists(s.out()));
  }
  EXPECT_EQ(read_bytes(s.a_master()), records(10, 3));
  EXPECT_EQ(run({"summary", "--help"}).code, kExitOk);
  EXPECT_THAT(run({"summary", "--help"}).out, HasSubstr("usage: kelvtool summary OUT DIR..."));
  EXPECT_THAT(run({"--help"}).out, HasSubstr("summary"));
}

TEST(KelvtoolSummary, RefusesToReplaceAMasterItReadsThroughALink) {
  Sites s;
  // The name ends in .sum and the link lies outside both site folders, so only following it shows
  // that OUT is the master file being read.
  const std::string link = s.b.file("link.sum");
  std::filesystem::create_symlink(s.a_master(), link);
  const Result r = run({"summary", "--force", link, s.a_dir()});
  EXPECT_EQ(r.code, kExitData);
  EXPECT_THAT(r.err, HasSubstr("is the master file of"));
  EXPECT_EQ(read_bytes(s.a_master()), records(10, 3));
}

}  // namespace
}  // namespace kelv::tools
