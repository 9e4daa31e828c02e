// kelvtool import, held against logging the same rows one by one as the logging screen does.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/history_file.h"
#include "data/record_file.h"
#include "data/records.h"
#include "scoring/bookkeeping.h"
#include "support/temp_folder.h"
#include "tools/kelvtool.h"
#include "tools/run_tool.h"
#include "values/number_format.h"
#include "values/real6.h"

namespace kelv::tools {
namespace {

using data::HistoryRecord;
using data::MasterRecord;
using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using values::Real6;
using namespace kelv::tools::testing;

constexpr const char* kHeader = "user_id,date,code,time,amount,elevation\r\n";

// One CSV row as typed.
struct Workout {
  int user;
  std::string date;  // YYYY-MM-DD
  int code;
  std::string time;
  std::string amount = "";
  std::string elevation = "";
};

std::string csv(const std::vector<Workout>& rows) {
  std::string text = kHeader;
  for (const Workout& w : rows) {
    text += std::to_string(w.user) + "," + w.date + "," + std::to_string(w.code) + "," + w.time +
            "," + w.amount + "," + w.elevation + "\r\n";
  }
  return text;
}

HistoryRecord entry(const std::string& yymmdd, int code, double time) {
  HistoryRecord e;
  e.date = values::LStr<6>::from(yymmdd);
  e.code = static_cast<std::int16_t>(code);
  e.time = Real6::from_double(time);
  e.points = Real6::from_double(time / 10);
  e.calories = Real6::from_double(time * 7);
  return e;
}

// Five users: 1 with entries in date order, 2 with the header only, 3 with entries out of date
// order (a file the system would not write), 4 with an empty history file (no header), 5 deleted
// (no history file).
void make_folder(const TempFolder& dir) {
  data::RecordFile master =
      data::RecordFile::create(dir.file(std::string(data::kMasterFile)), MasterRecord::kSize);
  const struct {
    const char* sex;
    std::int16_t weight;
  } kUsers[] = {{"M", 180}, {"F", 120}, {"M", 200}, {"F", 140}};
  for (int u = 1; u <= 4; ++u) {
    MasterRecord m = data::new_master_record(u);
    m.name = values::LStr<20>::from("user " + std::to_string(u));
    m.sex = values::LStr<1>::from(kUsers[u - 1].sex);
    m.weight = kUsers[u - 1].weight;
    m.points[0] = Real6::from_double(12.5);
    m.calories[0] = Real6::from_double(900);
    data::write_master(master, u, m);
  }
  data::write_master(master, 5, data::deleted_master_record(5));

  for (int u = 1; u <= 3; ++u) data::create_history_file(u, dir.path());
  auto h1 = data::try_open_history(1, dir.path());
  for (const char* d : {"910105", "910110", "910110"}) data::insert_entry(*h1, entry(d, 4, 30));
  auto h3 = data::try_open_history(3, dir.path());
  long k = 1;
  for (const char* d : {"910120", "910101", "910115"}) {
    data::write_history(*h3, k++, entry(d, 7, 20));
  }
  write_bytes(dir.file(data::history_file_name(4)), {});
}

// The reference: each row logged on its own, as a confirmed screen entry writes it.
void log_one_by_one(const std::string& dir, const std::vector<Workout>& rows) {
  const auto value = [](const std::string& s) { return s.empty() ? 0.0 : std::stod(s); };
  for (const Workout& w : rows) {
    data::RecordFile master = data::open_master_file(dir);
    MasterRecord m = data::read_master(master, w.user);
    HistoryRecord e;
    e.date = values::LStr<6>::from(w.date.substr(2, 2) + w.date.substr(5, 2) + w.date.substr(8, 2));
    e.code = static_cast<std::int16_t>(w.code);
    e.time = Real6::from_double(value(w.time));
    e.amount = Real6::from_double(value(w.amount));
    e.elevation = Real6::from_double(value(w.elevation));
    const scoring::EntryScore s =
        scoring::score_entry(e.code, e.time, e.amount, e.elevation, m.weight);
    e.points = s.points;
    e.calories = s.calories;
    scoring::add_entry(m, e);
    data::write_master(master, w.user, m);
    auto history = data::try_open_history(w.user, dir);
    ASSERT_TRUE(history) << w.user;
    data::insert_entry(*history, e);
  }
}

// Every file of the folder with its bytes.
std::map<std::string, Bytes> snapshot(const TempFolder& dir) {
  return kelv::testing::folder_files(dir.path());
}

void write_csv(const TempFolder& dir, const std::string& text) {
  write_bytes(dir.file("in.csv"), Bytes(text.begin(), text.end()));
}

// again: rows equal to the fixture's entries or to earlier imports are meant to be logged.
Result import(const TempFolder& dir, const std::string& text, bool dry_run = false,
              bool again = false) {
  write_csv(dir, text);
  std::vector<std::string> args = {"import", dir.file("in.csv")};
  if (dry_run) args.push_back("--dry-run");
  if (again) args.push_back("--again");
  args.push_back(dir.path());
  Result r = run(args);
  r.err = without_prefix(r.err, "kelvtool import: " + dir.file("in.csv") + ": ");
  return r;
}

// ---- identity with one-by-one logging -----------------------------------------------------

TEST(KelvtoolImport, SameBytesAsLoggingEachRowInFileOrder) {
  // Two imports in a row, the second on top of the first: interleaved users, dates equal to
  // existing and to each other, dates before everything on file, and each kind of total.
  const std::vector<std::vector<Workout>> batches = {
      {
          {1, "1991-01-10", 1, "30", "3.1"},      // equal to two entries on file
          {2, "1991-03-02", 3, "25.5", "880.5"},  // whole amount total, rounded half up
          {1, "1991-01-01", 13, "9.75"},          // golf: holes truncated, before every entry
          {3, "1991-01-10", 28, "20", "4.5", "12.5"},
          {4, "1991-02-14", 10, "15", "3.5"},  // no header on file yet
          {1, "1991-01-10", 6, "45", "3"},     // equal date again: after the first
          {2, "1991-02-28", 2, "60.25", "18.7"},
          {3, "1991-01-12", 4, "33"},
          {2, "1991-03-02", 12, "10", "120"},
          {1, "2000-02-29", 8, "12", "150"},
          {4, "1999-12-31", 33, "20", "0"},
      },
      {
          {2, "1991-03-01", 1, "26.1", "2.6"},
          {1, "1991-01-10", 15, "90", "3"},
          {3, "1991-01-02", 40, "50"},
          {2, "1991-03-02", 3, "30", "1000"},
          {4, "1991-02-14", 13, "0"},
      },
  };
  TempFolder imported;
  TempFolder reference;
  make_folder(imported);
  make_folder(reference);
  for (const auto& rows : batches) {
    const Result r = import(imported, csv(rows), false, true);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    log_one_by_one(reference.path(), rows);
    write_csv(reference, csv(rows));  // the CSV file is in both folders
  }
  const auto got = snapshot(imported);
  const auto want = snapshot(reference);
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, bytes] : want) {
    ASSERT_TRUE(got.contains(name)) << name;
    EXPECT_EQ(got.at(name), bytes) << name;
  }
}

// Enough rows per user to fill several of the import's blocks and scans: a batch among the
// entries on file, one wholly after them (only appended), one before them all, with dates of
// both centuries (stored YYMMDD: 2001 sorts before 1991) and many equal dates.
TEST(KelvtoolImport, ManyRowsPerUserMatchLoggingWhereverTheyLand) {
  const auto batch = [](int rows, int first_year, int years, unsigned seed) {
    std::vector<Workout> out;
    unsigned r = seed;
    const auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < rows; ++i) {
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02d-%02d", first_year + int(next() % years),
                    1 + int(next() % 12), 1 + int(next() % 28));
      out.push_back({1 + int(next() % 4), date, 4, std::to_string(1 + next() % 90)});
    }
    return out;
  };
  const std::vector<std::vector<Workout>> batches = {batch(900, 1990, 2, 1), batch(700, 1993, 1, 2),
                                                     batch(500, 1980, 1, 3), batch(400, 2001, 2, 4),
                                                     batch(600, 1990, 4, 5)};
  TempFolder imported;
  TempFolder reference;
  make_folder(imported);
  make_folder(reference);
  for (const auto& rows : batches) {
    const Result r = import(imported, csv(rows), false, true);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    log_one_by_one(reference.path(), rows);
    write_csv(reference, csv(rows));
  }
  EXPECT_EQ(snapshot(imported), snapshot(reference));
}

// Files from the field hold whatever the writer's memory held in bytes no reader looks at: past
// a text's length and behind a real's zero exponent byte.
void scribble_unread_bytes(const TempFolder& dir, int user) {
  const std::string path = dir.file(data::history_file_name(user));
  Bytes b = read_bytes(path);
  for (std::size_t at = 0; at + kHistory <= b.size(); at += kHistory) {
    for (std::size_t i = 3 + b[at + 2]; i < 9; ++i) b[at + i] = 0xa5;  // date past its length
    for (std::size_t real = 11; real < kHistory; real += 6) {
      if (b[at + real] == 0) std::fill_n(b.begin() + long(at + real + 1), 5, 0x5a);
    }
  }
  write_bytes(path, b);
}

TEST(KelvtoolImport, RecordsThatLoggingWouldNotMoveKeepTheirStoredBytes) {
  // User 1's file is in date order, user 3's is not; in each some entries move and some stay.
  const std::vector<Workout> rows = {
      {1, "1991-01-07", 4, "30"},
      {3, "1991-01-16", 7, "20"},
      {1, "1991-01-20", 4, "15"},
      {3, "1991-01-05", 7, "25"},
  };
  TempFolder imported;
  TempFolder reference;
  for (const TempFolder* dir : {&imported, &reference}) {
    make_folder(*dir);
    scribble_unread_bytes(*dir, 1);
    scribble_unread_bytes(*dir, 3);
  }
  const Result r = import(imported, csv(rows));
  ASSERT_EQ(r.code, kExitOk) << r.err;
  log_one_by_one(reference.path(), rows);
  write_csv(reference, csv(rows));
  for (const char* name : {"hist001.dat", "hist003.dat", "kelvmast.dat"}) {
    EXPECT_EQ(read_bytes(imported.file(name)), read_bytes(reference.file(name))) << name;
  }
}

// ---- all or nothing --------------------------------------------------------------------------

TEST(KelvtoolImport, OneBadRowAmongGoodOnesWritesNothing) {
  TempFolder dir;
  make_folder(dir);
  write_csv(dir, "");
  const auto before = snapshot(dir);
  const std::string text = std::string(kHeader) +
                           "1,1991-01-10,1,30,3.1,\r\n"
                           "2,1991-01-11,4,20,,\r\n"
                           "3,1991-01-12,50,20,,\r\n"  // line 4: no code 50
                           "4,1991-01-13,4,20,,\r\n"
                           "1,1991-01-14,4,0,,\r\n";  // line 6: no time
  for (bool dry_run : {false, true}) {
    const Result r = import(dir, text, dry_run);
    EXPECT_EQ(r.code, kExitData);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "line 4, column 3: code must be 1 to 49\n"
              "line 6, column 4: time must be above 0\n"
              "kelvtool import: 2 bad lines, nothing written\n");
    write_csv(dir, "");
    EXPECT_EQ(snapshot(dir), before) << "dry run " << dry_run;
  }
}

TEST(KelvtoolImport, EachBadRowNamesItsColumnAndReason) {
  struct Case {
    const char* row;
    const char* message;  // after "line 2, "
  };
  constexpr Case kCases[] = {
      {"x,1991-01-05,4,30,,", "column 1: user_id must be a whole number"},
      {"0,1991-01-05,4,30,,", "column 1: no user 0: users are 1 to 5"},
      {"6,1991-01-05,4,30,,", "column 1: no user 6: users are 1 to 5"},
      {"5,1991-01-05,4,30,,", "column 1: the history file hist005.dat cannot be opened"},
      {"1,01/05/1991,4,30,,", "column 2: date must be YYYY-MM-DD"},
      {"1,1991-1-5,4,30,,", "column 2: date must be YYYY-MM-DD"},
      {"1,1977-12-31,4,30,,", "column 2: the year must be 1978 to 2077"},
      {"1,2078-01-01,4,30,,", "column 2: the year must be 1978 to 2077"},
      {"1,1978-02-29,4,30,,", "column 2: 1978-02-29 is not a calendar date"},
      {"1,1991-13-01,4,30,,", "column 2: 1991-13-01 is not a calendar date"},
      {"1,1991-04-31,4,30,,", "column 2: 1991-04-31 is not a calendar date"},
      {"1,1991-01-05,0,30,,", "column 3: code must be 1 to 49"},
      {"1,1991-01-05,4.0,30,,", "column 3: code must be a whole number"},
      {"1,1991-01-05,4,,,", "column 4: time is missing"},
      {"1,1991-01-05,4,-5,,", "column 4: time (TIME) must be in the range 0 to 99999999"},
      {"1,1991-01-05,4,1e3,,", "column 4: time must be a number"},
      {"1,1991-01-05,4,abc,,", "column 4: time must be a number"},
      {"1,1991-01-05,13,,,", "column 4: time (the holes) is missing"},
      {"1,1991-01-05,13,-1,,",
       "column 4: time (the holes) (NO. OF HOLES) must be in the range 0 to 99999999"},
      {"1,1991-01-05,13,18,2,", "column 5: code 13 (golf) takes no amount"},
      {"1,1991-01-05,4,30,3,", "column 5: code 4 (hockey/lacrosse) takes no amount"},
      {"1,1991-01-05,10,30,10.5,", "column 5: amount (LOAD) must be in the range 0 to 10"},
      {"1,1991-01-05,1,30,-0.5,", "column 5: amount (DISTANCE) must be in the range 0 to 99999999"},
      {"1,1991-01-05,1,30,100000000,",
       "column 5: amount (DISTANCE) must be in the range 0 to 99999999"},
      {"1,1991-01-05,1,30,3,1", "column 6: code 1 (walking/jogging/running) takes no elevation"},
      {"1,1991-01-05,28,30,4,30.5",
       "column 6: elevation (ELEV FACTOR) must be in the range 0 to 30"},
  };
  TempFolder dir;
  make_folder(dir);
  for (const Case& c : kCases) {
    const Result r = import(dir, std::string(kHeader) + c.row + "\r\n", true);
    EXPECT_EQ(r.code, kExitData) << c.row;
    EXPECT_THAT(r.err, HasSubstr(std::string("line 2, ") + c.message + "\n")) << c.row;
  }
}

TEST(KelvtoolImport, RowsAtTheEdgesOfTheFieldsAreAccepted) {
  constexpr const char* kRows[] = {
      "1,1978-01-01,4,0.01,,",  "1,2077-12-31,4,30,,",    "1,2000-02-29,4,30,,",
      "1,1991-01-05,13,0,,",    "1,1991-01-05,4,30,0,0",  "1,1991-01-05,10,30,0,",
      "1,1991-01-05,10,30,10,", "1,1991-01-05,28,30,4,0", "1,1991-01-05,28,30,4,30",
      " 1 ,1991-01-05,+4,30,,", "1,1991-01-05,1,30,.5,",  "1,1991-01-05,1,99999999,99999999,",
  };
  TempFolder dir;
  make_folder(dir);
  for (const char* row : kRows) {
    const Result r = import(dir, std::string(kHeader) + row + "\r\n", true, true);
    EXPECT_EQ(r.code, kExitOk) << row << "\n" << r.err;
  }
}

// ---- CSV -------------------------------------------------------------------------------------

TEST(KelvtoolImport, MalformedCsvIsADataErrorWithItsLine) {
  struct Case {
    const char* name;
    std::string text;
    std::string errors;  // the lines before the summary
  };
  const std::string good = "1,1991-01-05,4,30,,\r\n";
  const std::vector<Case> cases = {
      {"empty file", "",
       "line 1: the first line must be the header user_id,date,code,time,amount,elevation\n"},
      {"no header", good,
       "line 1: the first line must be the header user_id,date,code,time,amount,elevation\n"},
      {"header short of a column", "user_id,date,code,time,amount\r\n" + good,
       "line 1: the first line must be the header user_id,date,code,time,amount,elevation\n"},
      {"five columns", kHeader + good + "1,1991-01-05,4,30,\r\n",
       "line 3: 5 columns where the header has 6\n"},
      {"seven columns", kHeader + std::string("1,1991-01-05,4,30,,,\r\n"),
       "line 2: 7 columns where the header has 6\n"},
      {"unterminated quote", kHeader + good + "1,\"1991-01-05,4,30,,\r\n" + good,
       "line 3, column 2: the quoted field is never closed\n"},
      {"quote inside a field", kHeader + std::string("1,19\"91-01-05,4,30,,\r\n") + good,
       "line 2, column 2: a quote inside an unquoted field\n"},
      {"text after a closing quote", kHeader + std::string("1,\"1991-01-05\"x,4,30,,\r\n"),
       "line 2, column 2: text after the closing quote\n"},
      // A quoted line break: the record starts on line 2, the next one on line 4.
      {"lines counted through a quoted line break",
       kHeader + std::string("\"1\r\n\",1991-01-05,4,30,,\r\n") + good + "1,1991-01-05,4,30,,,\r\n",
       "line 2, column 1: user_id must be a whole number\n"
       "line 5: 7 columns where the header has 6\n"},
  };
  TempFolder dir;
  make_folder(dir);
  for (const Case& c : cases) {
    const Result r = import(dir, c.text);
    EXPECT_EQ(r.code, kExitData) << c.name;
    EXPECT_THAT(r.err, ::testing::StartsWith(c.errors)) << c.name;
    EXPECT_THAT(r.err, HasSubstr("nothing written")) << c.name;
  }
}

// ---- dry run ---------------------------------------------------------------------------------

TEST(KelvtoolImport, DryRunPrintsTheScoredRowsAndWritesNothing) {
  TempFolder dir;
  make_folder(dir);
  // A byte order mark, quoted fields, LF and CR LF line ends and a blank line.
  const std::string text =
      "\xEF\xBB\xBFuser_id,date,code,time,amount,elevation\n"
      "\"2\",\"1991-03-01\",1,26.1,2.6,\r\n"
      "\n"
      "1,1999-12-31,13,9.75,,\n";
  write_csv(dir, "");
  const auto before = snapshot(dir);
  const Result dry = import(dir, text, true);
  ASSERT_EQ(dry.code, kExitOk) << dry.err;
  write_csv(dir, "");
  EXPECT_EQ(snapshot(dir), before);

  // The stored values (26.1 as the 6-byte real holds it), and the points and calories that
  // the import then writes.
  ASSERT_EQ(import(dir, text).code, kExitOk);
  auto h2 = data::try_open_history(2, dir.path());
  auto h1 = data::try_open_history(1, dir.path());
  const HistoryRecord e2 = data::read_history(*h2, 1);
  const HistoryRecord e1 = data::read_history(*h1, 4);
  ASSERT_EQ(e1.date, "991231");
  const auto real = [](Real6 r) { return values::stored_real_text(r); };
  EXPECT_EQ(dry.out,
            "line,user_id,date,code,time,amount,elevation,points,calories\r\n"
            "2,2,1991-03-01,1,26.1,2.6,0," +
                real(e2.points) + "," + real(e2.calories) +
                "\r\n"
                "4,1,1999-12-31,13,9.75,0,0," +
                real(e1.points) + "," + real(e1.calories) + "\r\n");
  EXPECT_GT(e2.points.value(), 0);
  EXPECT_GT(e1.calories.value(), 0);
}

// ---- input ---------------------------------------------------------------------------------

// Copied aside first: the folder stays unlocked while the other end writes.
TEST(KelvtoolImport, ReadsAPipeAsAFile) {
  TempFolder from_pipe;
  TempFolder from_file;
  make_folder(from_pipe);
  make_folder(from_file);
  std::vector<Workout> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back({1 + i % 3, "1991-02-10", 1, "30", "3.1"});
  const std::string text = csv(rows);  // several blocks of the reader
  const std::string fifo = from_pipe.file("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  bool lock_free_meanwhile = false;
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    for (std::size_t at = 0; at < text.size(); at += 1000) {
      out << text.substr(at, 1000) << std::flush;
    }
    // The import is still reading: the folder is not locked yet.
    const int lock = ::open(from_pipe.path().c_str(), O_RDONLY | O_DIRECTORY);
    lock_free_meanwhile = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    ::close(lock);
  });
  const Result piped = run({"import", fifo, from_pipe.path()});
  writer.join();
  ASSERT_EQ(piped.code, kExitOk) << piped.err;
  EXPECT_EQ(piped.out, "");
  EXPECT_THAT(piped.err, EndsWith("\nkelvtool import: imported 5000 entries for 3 users\n"));
  EXPECT_TRUE(lock_free_meanwhile);
  ASSERT_EQ(import(from_file, text).code, kExitOk);
  for (const char* name : {"hist001.dat", "hist002.dat", "hist003.dat", "kelvmast.dat"}) {
    EXPECT_EQ(read_bytes(from_pipe.file(name)), read_bytes(from_file.file(name))) << name;
  }
}

// The dry run and a pipe need a temporary file: without a usable TMPDIR they say so and stop.
TEST(KelvtoolImport, WithoutATemporaryFolderTheDryRunAndAPipeAreRefused) {
  TempFolder dir;
  make_folder(dir);
  write_csv(dir, csv({{1, "1991-02-10", 1, "30", "3.1"}}));
  const std::string fifo = dir.file("rows.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer only opens its end (the import's open waits for that) and writes nothing, since
  // the import stops before it reads.
  std::thread writer([&] { std::ofstream out(fifo, std::ios::binary); });
  const char* const saved = std::getenv("TMPDIR");
  const std::string before = saved ? saved : "";
  ::setenv("TMPDIR", dir.file("no-such-folder").c_str(), 1);
  const Result dry = run({"import", "--dry-run", dir.file("in.csv"), dir.path()});
  const Result piped = run({"import", fifo, dir.path()});
  saved ? ::setenv("TMPDIR", before.c_str(), 1) : ::unsetenv("TMPDIR");
  writer.join();
  for (const Result* r : {&dry, &piped}) {
    EXPECT_EQ(r->code, kExitData);
    EXPECT_EQ(r->err, "kelvtool import: cannot make a temporary file (in TMPDIR, else /tmp)\n");
    EXPECT_EQ(r->out, "");
  }
}

// ---- command line ----------------------------------------------------------------------------

TEST(KelvtoolImport, CommandLine) {
  TempFolder dir;
  make_folder(dir);
  write_csv(dir, kHeader);
  const Result help = run({"import", "--help"});
  EXPECT_EQ(help.code, kExitOk);
  EXPECT_THAT(help.out,
              HasSubstr("usage: kelvtool import FILE.csv [--dry-run] [--skip-logged | --again]"));
  EXPECT_THAT(run({"--help"}).out, HasSubstr("import"));

  EXPECT_EQ(run({"import"}).code, kExitUsage);
  EXPECT_EQ(run({"import", "--force", dir.file("in.csv")}).code, kExitUsage);
  EXPECT_EQ(run({"import", dir.file("in.csv"), dir.path(), "extra"}).code, kExitUsage);

  const Result missing = run({"import", dir.file("none.csv"), dir.path()});
  EXPECT_EQ(missing.code, kExitData);
  EXPECT_THAT(missing.err, HasSubstr("cannot read"));
  EXPECT_EQ(run({"import", dir.path(), dir.path()}).code, kExitData);  // a folder as the file
  EXPECT_EQ(run({"import", dir.file("in.csv"), dir.file("nowhere")}).code, kExitData);
  TempFolder empty;
  const Result no_master = run({"import", dir.file("in.csv"), empty.path()});
  EXPECT_EQ(no_master.code, kExitData);
  EXPECT_THAT(no_master.err, HasSubstr("kelvmast.dat"));

  const Result header_only = run({"import", dir.file("in.csv"), dir.path()});
  EXPECT_EQ(header_only.code, kExitOk) << header_only.err;
  EXPECT_EQ(header_only.err, "kelvtool import: imported 0 entries for 0 users\n");
}

}  // namespace
}  // namespace kelv::tools
