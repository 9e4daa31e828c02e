// kelvtool import activities: GPX, TCX and FIT files held against `kelvtool import` of the CSV
// rows the activities stand for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/activity.h"
#include "formats/fit.h"
#include "formats/gpx.h"
#include "formats/sports.h"
#include "scoring/catalogue.h"
#include "support/byte_sources.h"
#include "support/fit_writer.h"
#include "support/temp_folder.h"
#include "tools/run_tool.h"

namespace kelv::tools {
namespace {

using kelv::testing::BytesSource;
using kelv::testing::FitWriter;
using kelv::testing::folder_files;
using kelv::testing::kEnum;
using kelv::testing::kUint32;
using kelv::testing::kUint8;
using kelv::testing::read_bytes;
using kelv::testing::TempFolder;
using kelv::testing::write_bytes;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace kelv::tools::testing;

// The slash at the end lets tests append a bare file name. The tool prints paths as they were
// given, so expected output lines are built from this same string.
const std::string kFixtures = std::string(KELV_SOURCE_DIR) + "/tests/tools/fixtures/";

// The machine's time zone for the command, as TZ sets it; POSIX forms need no zone files.
void set_zone(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
}

// Activities without an offset of their own are dated in the machine's zone, so every test starts
// in UTC and expects the same dates on any machine. A test that needs another zone calls set_zone
// itself, after SetUp has run. TearDown unsets TZ, which leaves the system's own zone in force.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override { set_zone("UTC0"); }
  void TearDown() override {
    ::unsetenv("TZ");
    ::tzset();
  }
};

// A folder with users 1 (M, 180 lb) and 2 (F, 120 lb).
void make_folder(const std::string& dir) {
  // ASSERT macros need a function that returns void, and a failed one returns from this helper
  // only. The calling test carries on with a half-made folder, so when several checks fail the
  // earliest one is the one to read.
  ASSERT_EQ(run({"init", dir}, "secret\n").code, 0);
  write_bytes(dir + "/users.csv", [] {
    const std::string t = "name,sex,weight,age\r\nAl,M,180,40\r\nBea,F,120,35\r\n";
    return Bytes(t.begin(), t.end());
  }());
  ASSERT_EQ(run({"import", "users", dir + "/users.csv", dir}).code, 0);
  // Several tests compare all the files of a data folder, so the input file must not stay behind
  // in it.
  std::filesystem::remove(dir + "/users.csv");
}

// gzwrite returns the number of unpacked bytes it took, hence the comparison with the input size.
// The end of the stream, with its checksum and length, is written by gzclose, so the file at the
// target path is complete only when this returns.
void gzip_to(const std::string& from, const std::string& to) {
  const Bytes b = read_bytes(from);
  gzFile g = gzopen(to.c_str(), "wb");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(gzwrite(g, b.data(), static_cast<unsigned>(b.size())), static_cast<int>(b.size()));
  gzclose(g);
}

Bytes text_bytes(const std::string& t) {
  return Bytes(t.begin(), t.end());
}

// A track of two points 0.01 degrees (1.1 km) apart.
std::string gpx(const std::string& type, const std::string& first, const std::string& last) {
  // On the mean earth sphere 0.01 degrees of latitude is 1111.95 m, or 0.69 miles, the distance
  // expected wherever a test logs this track by miles. The time between the two points is the
  // whole moving time. An empty type still writes a type element, with nothing in it.
  return "<gpx><trk><type>" + type + "</type><trkseg><trkpt lat=\"1\" lon=\"1\"><time>" + first +
         "</time></trkpt><trkpt lat=\"1.01\" lon=\"1\"><time>" + last +
         "</time></trkpt></trkseg></trk></gpx>";
}

// A zip archive at `path` of the entries (name, bytes), deflated as the services pack them.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& entries) {
  // ZIP_TRUNCATE starts from an empty archive even when a file is already at the path, so entries
  // from an earlier call cannot linger.
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr) << error;
  for (const auto& [name, bytes] : entries) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only when the
    // archive is closed, so the bytes must outlive this loop; they do, because the loop binds
    // references into the caller's vector.
    zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_NE(s, nullptr);
    // Once the add succeeds the archive owns the source, so it must not be freed here.
    ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE), 0) << zip_strerror(z);
  }
  // Packing and writing happen in this call, so this is where a full disk or an unreadable source
  // would show.
  ASSERT_EQ(zip_close(z), 0);
}

// FIT marks a 32-bit unsigned field that has no value by setting all its bits. Read as a plain
// number it would be a distance of almost 43,000 km.
constexpr std::uint32_t kInvalid32 = 0xFFFFFFFF;
// 2026-03-08 06:00:00 UTC in FIT's seconds.
constexpr std::uint32_t kRideStart = 1772949600u - 631065600u;

// A ride written the way some devices write: big-endian definitions, records with compressed
// timestamps that roll over past 32 seconds, developer fields in every record, a record whose
// distance is the invalid marker; with or without its session message.
Bytes odd_ride(bool with_session) {
  // The two variants differ in their length on purpose. The session claims 2400 s of timer time
  // while the records span 100 * 25 + 20 = 2520 s, so 40.00 or 42.00 minutes in the result shows
  // which source the reader used. The distance is 25 km either way.
  FitWriter w;
  w.define(0, 0, {{0, 1, kEnum}, {4, 4, kUint32}}, false);  // file_id: type, time_created
  w.message(0, {{4, 1}, {kRideStart, 4}});
  // record with its timestamp, then without (the compressed header carries it): distance in
  // cm, heart rate, and two developer fields of 2 and 3 bytes.
  w.define(1, 20, {{253, 4, kUint32}, {5, 4, kUint32}, {3, 1, kUint8}}, true, {2, 3});
  // Field 253, the timestamp, is left out of this definition because the compressed header
  // supplies the time. The developer fields are declared again, since each definition describes
  // the full size of its own messages.
  w.define(2, 20, {{5, 4, kUint32}, {3, 1, kUint8}}, true, {2, 3});
  // The compressed records after this one carry only the low five bits of their time, so a reader
  // needs this full timestamp to count from. The AA and BB bytes fill the developer fields; a
  // reader that did not skip exactly 2 and 3 bytes would lose its place in the next record.
  w.message(1, {{kRideStart, 4}, {0, 4}, {120, 1}, {0xAAAA, 2}, {0xBBBBBB, 3}});
  std::uint32_t t = kRideStart;
  std::uint32_t cm = 0;
  for (int i = 0; i < 100; ++i) {  // 100 records 25 s apart: 2500 s, 25 km
    // The step must stay below 32 s, the range of five bits, or a roll-over could not be told from
    // a longer gap. The start is a multiple of 32, so the low bits run 0, 25, 18, 11, 4: 18 after
    // 25 means that 32 s went by, giving 50 s.
    t += 25;
    // The field is a running total in centimetres, not a step: 250 m more in each record,
    // 2,500,000 cm after the hundredth.
    cm += 25000;
    w.compressed(2, t, {{cm, 4}, {130, 1}, {0xAAAA, 2}, {0xBBBBBB, 3}});
  }
  t += 20;
  // This record counts for the time but not for the distance. The ride ends at 2520 s, while the
  // total has to come from the record before it.
  w.compressed(2, t, {{kInvalid32, 4}, {130, 1}, {0xAAAA, 2}, {0xBBBBBB, 3}});
  if (with_session) {
    // session: timestamp, start_time, sport cycling, sub_sport mountain, elapsed, timer
    // (ms), distance (cm), and an avg_heart_rate of 1 byte after them.
    w.define(3, 18,
             {{253, 4, kUint32},
              {2, 4, kUint32},
              {5, 1, kEnum},
              {6, 1, kEnum},
              {7, 4, kUint32},
              {8, 4, kUint32},
              {9, 4, kUint32},
              {16, 1, kUint8}},
             true);
    // Elapsed time is 2520 s and timer time 2400 s, so a reader that took the wrong one of the two
    // would log 42.00 minutes instead of 40.00. The distance of 2,500,000 cm is 25 km, or 15.53
    // miles.
    w.message(3, {{t, 4},
                  {kRideStart, 4},
                  {2, 1},
                  {8, 1},
                  {2520000, 4},
                  {2400000, 4},
                  {2500000, 4},
                  {128, 1}});
  } else {
    // Without a session, this message is where the reader can learn the sport. It comes after all
    // the records, so the sport cannot be settled until the file has been read to its end.
    w.define(3, 12, {{0, 1, kEnum}, {1, 1, kEnum}}, false);  // sport: cycling, mountain
    w.message(3, {{2, 1}, {8, 1}});
  }
  return w.file();
}

// ---- each format, byte for byte as the CSV import of its row --------------------------------

struct Expected {
  std::string file;               // in the fixtures folder, or one written by the test
  // The user id in front and the blank elevation at the end are added by the test. A file that
  // holds several activities has one row for each that is logged, in the order they are logged.
  std::vector<std::string> rows;  // date,code,time,amount as the CSV row holds them
};

class ImportActivities : public ZoneTest {};

// Each file is imported into one folder and its hand-computed CSV row into another, then the two
// folders are compared byte for byte. Units and rounding are therefore held to the CSV path:
// 4003.02 m / 1609.344 is 2.487, logged as 2.49 miles, and 1950.5 s / 60 is 32.508, logged as
// 32.51 minutes.
TEST_F(ImportActivities, EachFormatLogsWhatTheCsvImportOfItsRowLogs) {
  TempFolder files;
  write_bytes(files.file("odd_ride.fit"), odd_ride(true));
  write_bytes(files.file("odd_ride_records.fit"), odd_ride(false));
  const std::vector<Expected> cases = {
      // Two segments: 600 s + 630 s moving, the 10-minute pause left out; 4003.02 m.
      {kFixtures + "run.gpx", {"2026-03-05,1,20.50,2.49"}},
      // Two laps: 3300.5 s, 21500.25 m; the track points' running totals not added.
      {kFixtures + "ride.tcx", {"2026-03-06,2,55.01,13.36"}},
      // The session's timer time (1950.5 s, not the elapsed 2100 s) and distance.
      {kFixtures + "run.fit", {"2026-03-01,1,32.51,3.11"}},
      // 1500 m in whole yards.
      {kFixtures + "pool_swim.fit", {"2026-03-03,3,30.00,1640"}},
      // Swim, bike and run; the two transitions have no code.
      {kFixtures + "multisport.fit",
       {"2026-03-07,3,15.00,820", "2026-03-07,2,40.00,12.43", "2026-03-07,1,25.00,3.11"}},
      {files.file("odd_ride.fit"), {"2026-03-08,2,40.00,15.53"}},
      // No session: first to last record (2520 s), the last valid distance (25 km).
      {files.file("odd_ride_records.fit"), {"2026-03-08,2,42.00,15.53"}},
  };
  for (const Expected& c : cases) {
    for (const bool gz : {false, true}) {
      SCOPED_TRACE(c.file + (gz ? " gzipped" : ""));
      // Both folders are new for each pass. In a shared one the gzipped copy would be skipped as
      // the same workout as the plain file before it.
      TempFolder dir;
      TempFolder reference;
      make_folder(dir.path());
      make_folder(reference.path());
      std::string path = c.file;
      if (gz) {
        // Only the last part of the path is kept, so the copy of a fixture lands in the temporary
        // folder and not in the source tree. The original extension stays in front of .gz, as in
        // run.fit.gz.
        path = files.file(std::filesystem::path(c.file).filename().string() + ".gz");
        gzip_to(c.file, path);
      }
      const Result r = run({"import", "activities", "--user", "2", "--data", dir.path(), path});
      ASSERT_EQ(r.code, 0) << r.err;
      std::string csv = "user_id,date,code,time,amount,elevation\r\n";
      // A row becomes, for example, 2,2026-03-05,1,20.50,2.49, followed by a comma that leaves the
      // elevation blank.
      for (const std::string& row : c.rows) csv += "2," + row + ",\r\n";
      write_bytes(reference.file("in.csv"), Bytes(csv.begin(), csv.end()));
      const Result ref = run({"import", reference.file("in.csv"), reference.path()});
      ASSERT_EQ(ref.code, 0) << ref.err;
      // The CSV was written inside the folder about to be compared, and the other folder has no
      // such file.
      std::filesystem::remove(reference.file("in.csv"));
      EXPECT_EQ(folder_files(dir.path()), folder_files(reference.path()));
      const std::size_t lines =
          static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
      // At least, not exactly: the multisport file prints five lines for its three rows, because
      // the two transitions are reported as well.
      EXPECT_GE(lines, c.rows.size()) << r.out;
    }
  }
}

// One file yields five lines, three logged and two skipped, and skipping alone still exits with 0.
// Points and calories are those of user 1, so a change to that user in make_folder may change the
// figures expected here.
TEST_F(ImportActivities, LinesSayWhatEachActivityBecameOrWhyItWasSkipped) {
  TempFolder dir;
  make_folder(dir.path());
  const Result r = run(
      {"import", "activities", "--user", "1", "--data", dir.path(), kFixtures + "multisport.fit"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string file = kFixtures + "multisport.fit: ";
  EXPECT_EQ(r.out,
            file +
                "2026-03-07 08:00:00 +0000 swimming/open_water: 2026-03-07 code 3 (swimming), "
                "15.00 minutes, 820 yards, 10.4 points, 86.4 calories\n" +
                file +
                "2026-03-07 08:16:00 +0000 transition: skipped: a transition between the "
                "parts of a multisport activity (--map transition=CODE logs it)\n" +
                file +
                "2026-03-07 08:18:00 +0000 cycling/road: 2026-03-07 code 2 (cycling- "
                "outdoors), 40.00 minutes, 12.43 miles, 21.7 points, 511.2 calories\n" +
                file +
                "2026-03-07 08:59:00 +0000 transition: skipped: a transition between the "
                "parts of a multisport activity (--map transition=CODE logs it)\n" +
                file +
                "2026-03-07 09:00:00 +0000 running: 2026-03-07 code 1 (walking/jogging/"
                "running), 25.00 minutes, 3.11 miles, 17.6 points, 414.0 calories\n");
  // The activity lines go to standard output and the summary to standard error, so the lines can
  // be compared whole without it.
  EXPECT_THAT(r.err, HasSubstr("logged 3 activities, skipped 2, damaged 0"));
  // With -q the summary goes too, and a run without errors leaves standard error empty. The dry
  // run keeps this second import from writing to the folder.
  EXPECT_EQ(run({"import", "activities", "-q", "--user", "1", "--dry-run", "--data", dir.path(),
                 kFixtures + "run.fit"})
                .err,
            "");
}

// POSIX zone strings count hours west of Greenwich, so the signs look reversed: XST-1 is UTC+1 and
// YST5 is UTC-5. In the first the run starts at 00:30 on the 2nd, in the second at 18:30 on the
// 1st.
TEST_F(ImportActivities, TheStartsLocalDateInTheMachinesTimeZone) {
  // run.fit starts at 23:30 UTC on 1 March: 2 March an hour east of Greenwich, still 1 March
  // five hours west.
  for (const auto& [tz, date] :
       {std::pair{"XST-1", "260302"}, std::pair{"YST5", "260301"}, std::pair{"UTC0", "260301"}}) {
    SCOPED_TRACE(tz);
    // This replaces the zone that SetUp chose, and has to come before the import, which works out
    // the date.
    set_zone(tz);
    TempFolder dir;
    make_folder(dir.path());
    const Result r =
        run({"import", "activities", "--user", "1", "--data", dir.path(), kFixtures + "run.fit"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Bytes h = read_bytes(dir.file("hist001.dat"));
    // The size is checked first because the next line reads at fixed offsets and would run past
    // the end of a shorter file. One logged activity leaves two records of kHistory bytes, and the
    // second holds the date as six characters, yymmdd, from its fourth byte on.
    ASSERT_EQ(h.size(), 2 * kHistory);
    EXPECT_EQ(std::string(h.begin() + kHistory + 3, h.begin() + kHistory + 9), date);
  }
}

TEST_F(ImportActivities, AFileThatSaysWhereItHappenedIsDatedThere) {
  // 23:30 UTC on 1 March, recorded five hours west (a FIT local_timestamp, a GPX offset); the
  // machine is nine hours east, where it is 2 March already.
  constexpr std::uint32_t kStart = 1772407800u - 631065600u;
  FitWriter w;
  // Message 18 is the session: start time, timer time in milliseconds, distance in centimetres,
  // and sport. The values below make a run of 30 minutes and 5 km.
  w.define(0, 18, {{2, 4, kUint32}, {8, 4, kUint32}, {9, 4, kUint32}, {5, 1, kEnum}}, false);
  w.message(0, {{kStart, 4}, {1800000, 4}, {500000, 4}, {1, 1}});
  w.define(1, 34, {{253, 4, kUint32}, {5, 4, kUint32}}, false);
  // Message 34 is the activity. Its two fields give the same moment in UTC and on the local clock,
  // and their difference, -18000 s, is the offset expected as -0500 in the output.
  w.message(1, {{kStart + 1800, 4}, {kStart + 1800 - 5 * 3600, 4}});
  TempFolder files;
  write_bytes(files.file("west.fit"), w.file());
  // The first time writes its offset without a colon and the second with one, so both forms must
  // be understood to get the start and the 30 minutes.
  write_bytes(files.file("west.gpx"),
              text_bytes(gpx("Ride", "2026-03-01T18:30:00-0500", "2026-03-01T19:00:00-05:00")));
  set_zone("XST-9");
  TempFolder dir;
  make_folder(dir.path());
  // Both files start at the same moment, yet neither is dropped as a copy of the other, because
  // one is a run and the other a ride.
  const Result r = run({"import", "activities", "--user", "1", "--data", dir.path(),
                        files.file("west.fit"), files.file("west.gpx")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("west.fit: 2026-03-01 18:30:00 -0500 running: 2026-03-01 code 1"));
  EXPECT_THAT(r.out, HasSubstr("west.gpx: 2026-03-01 18:30:00 -0500 Ride: 2026-03-01 code 2"));
}

TEST_F(ImportActivities, AFolderInNameOrderAndASecondRunAddsNothing) {
  TempFolder exports;
  // The files lie two levels down, so the import has to descend into subfolders.
  std::filesystem::create_directories(exports.file("2026/03"));
  for (const char* f : {"run.gpx", "ride.tcx", "run.fit", "pool_swim.fit", "multisport.fit"}) {
    std::filesystem::copy_file(kFixtures + f, exports.file(std::string("2026/03/") + f));
  }
  // The same run again, gzipped with zeros padding the file.
  gzip_to(kFixtures + "run.gpx", exports.file("2026/run-copy.gpx.gz"));
  Bytes padded = read_bytes(exports.file("2026/run-copy.gpx.gz"));
  // Zeros after the end of a gzip stream are accepted as padding. Any other byte after them makes
  // the file damaged, which the test of bad files checks.
  padded.resize(padded.size() + 512, 0);
  write_bytes(exports.file("2026/run-copy.gpx.gz"), padded);
  // Met while walking a folder, such a file is passed over without a line or a count. The same
  // name given on the command line is an error, unknown file type.
  write_bytes(exports.file("2026/03/notes.txt"), {'x'});  // not an activity file
  TempFolder dir;
  make_folder(dir.path());
  const Result first =
      run({"import", "activities", "--user", "1", "--data", dir.path(), exports.path()});
  ASSERT_EQ(first.code, 0) << first.err;
  // The seven are run.gpx, ride.tcx, run.fit, pool_swim.fit and the three parts of multisport.fit.
  // The three skipped are its two transitions and the gzipped copy.
  EXPECT_THAT(first.err, HasSubstr("logged 7 activities, skipped 3"));
  // Name order: 2026/03/... before 2026/run-copy.gpx.gz, which is the same run.
  EXPECT_THAT(first.out, HasSubstr("run-copy.gpx.gz: 2026-03-05 07:00:00 +0000 Running: skipped: "
                                   "same workout as " +
                                   exports.file("2026/03/run.gpx") + "\n"));
  EXPECT_LT(first.out.find("multisport.fit"), first.out.find("pool_swim.fit"));
  const auto before = folder_files(dir.path());
  const Result second =
      run({"import", "activities", "--user", "1", "--data", dir.path(), exports.path()});
  ASSERT_EQ(second.code, 0) << second.err;
  // All ten activities of the first run are skipped now: the seven logged then are recognised in
  // the data folder, and the other three are skipped as before.
  EXPECT_THAT(second.err, HasSubstr("logged 0 activities, skipped 10"));
  // Logged lines contain the word in lower case followed by a number. The transition lines say
  // CODE in capitals, which does not match.
  EXPECT_THAT(second.out, Not(HasSubstr("code ")));
  EXPECT_EQ(folder_files(dir.path()), before);
}

// ---- exports as the services hand them out -------------------------------------------------

// A Strava export's files: activities.csv (its columns in the export's order, a name with a
// comma), a gzipped GPX with a number as its type and blanks before the declaration, a GPX
// whose number only the CSV names, one that nothing names, a TCX of Sport="Other".
std::vector<std::pair<std::string, Bytes>> strava_export(const TempFolder& scratch) {
  // The quoted dates and the first name contain commas, and Elapsed Time heads two columns, so
  // columns cannot be found by splitting at commas or by assuming unique headings. Row 13 has no
  // type, which leaves its GPX type to decide. Row 15 names no file and so produces neither a line
  // nor a count. The distances here differ from the tracks on purpose: 11 is logged with 0.69
  // miles, from its points.
  const std::string csv =
      "Activity ID,Activity Date,Activity Name,Activity Type,Activity Description,Elapsed Time,"
      "Distance,Filename,Elapsed Time\n"
      "11,\"Jan 2, 2026, 7:00:00 AM\",\"Easy, then fast\",Run,,1800,5.0,activities/11.gpx.gz,1800\n"
      "12,\"Jan 3, 2026, 7:00:00 AM\",Up the hill,Hike,,3600,4.0,activities/12.gpx,3600\n"
      "13,\"Jan 4, 2026, 7:00:00 AM\",Mystery,,,3600,4.0,activities/13.gpx,3600\n"
      "14,\"Jan 5, 2026, 7:00:00 AM\",Trainer,VirtualRide,,3600,4.0,activities/14.tcx,3600\n"
      "15,\"Jan 6, 2026, 7:00:00 AM\",No file,Run,,3600,4.0,,3600\n";
  // XML allows nothing in front of the declaration, so the reader has to drop these blanks before
  // parsing. The type 9 is overruled by Run from activities.csv.
  write_bytes(scratch.file("11.gpx"),
              text_bytes("          \n<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                         gpx("9", "2026-01-02T07:00:00Z", "2026-01-02T07:30:00Z")));
  gzip_to(scratch.file("11.gpx"), scratch.file("11.gpx.gz"));
  // 32186.88 m is exactly 20 miles, and over 3600 s that gives the 20.00 MPH expected for the
  // stationary ride. Other as the sport leads to no code by itself; VirtualRide comes from the
  // CSV.
  const std::string tcx =
      "<?xml version=\"1.0\"?><TrainingCenterDatabase><Activities><Activity Sport=\"Other\">"
      "<Id>2026-01-05T07:00:00Z</Id><Lap StartTime=\"2026-01-05T07:00:00Z\"><TotalTimeSeconds>"
      "3600</TotalTimeSeconds><DistanceMeters>32186.88</DistanceMeters></Lap></Activity>"
      "</Activities></TrainingCenterDatabase>";
  // The names are paths inside the export and match the Filename column, which is how a file finds
  // its row. profile.csv is there to be ignored.
  return {
      {"activities.csv", text_bytes(csv)},
      {"activities/11.gpx.gz", read_bytes(scratch.file("11.gpx.gz"))},
      {"activities/12.gpx", text_bytes(gpx("4", "2026-01-03T07:00:00Z", "2026-01-03T08:00:00Z"))},
      {"activities/13.gpx", text_bytes(gpx("4", "2026-01-04T07:00:00Z", "2026-01-04T08:00:00Z"))},
      {"activities/14.tcx", text_bytes(tcx)},
      {"profile.csv", text_bytes("x\n")}};
}

TEST_F(ImportActivities, StravaAndGarminConnectExportsGoInAsTheServicesHandThemOut) {
  TempFolder scratch;
  const auto strava = strava_export(scratch);
  write_zip(scratch.file("export_1234.zip"), strava);
  // Garmin Connect: FIT files in zips inside the export's zip.
  write_zip(scratch.file("part1.zip"),
            {{"run.fit", read_bytes(kFixtures + "run.fit")},
             {"pool/swim.fit", read_bytes(kFixtures + "pool_swim.fit")}});
  // The inner archive's name holds slashes of its own, and reported paths simply run on through
  // it: outer zip, inner zip, then the entry.
  const std::string part = "DI_CONNECT/DI-Connect-Uploaded-Files/UploadedFiles_0-_Part1.zip";
  write_zip(scratch.file("garmin.zip"), {{"DI_CONNECT/readme.txt", text_bytes("x")},
                                         {part, read_bytes(scratch.file("part1.zip"))}});
  TempFolder dir;
  make_folder(dir.path());
  const std::string s = scratch.file("export_1234.zip") + "/activities/";
  const std::string g = scratch.file("garmin.zip") + "/" + part + "/";
  const Result r = run({"import", "activities", "--user", "1", "--data", dir.path(),
                        scratch.file("export_1234.zip"), scratch.file("garmin.zip")});
  EXPECT_EQ(r.code, 0) << r.err;
  // Archives are taken in the order given and entries by name, so pool/swim.fit comes before
  // run.fit although it was packed after it. Files 12 and 13 both have GPX type 4: the first is
  // logged as a hike because the CSV says so, while the second has only its number and is skipped.
  EXPECT_EQ(r.out,
            s +
                "11.gpx.gz: 2026-01-02 07:00:00 +0000 Run \"Easy, then fast\": 2026-01-02 code 1 "
                "(walking/jogging/running), 30.00 minutes, 0.69 miles, 0.0 points, 156.6 "
                "calories\n" +
                s +
                "12.gpx: 2026-01-03 07:00:00 +0000 Hike \"Up the hill\": 2026-01-03 code 1 "
                "(walking/jogging/running), 60.00 minutes, 0.69 miles, 0.0 points, 313.2 "
                "calories\n" +
                s +
                "13.gpx: 2026-01-04 07:00:00 +0000 4 \"Mystery\": skipped: GPX type 4 names no "
                "sport (--map 4=CODE logs it)\n" +
                s +
                "14.tcx: 2026-01-05 07:00:00 +0000 VirtualRide \"Trainer\": 2026-01-05 code 9 "
                "(stat cycling- screw down), 60.00 minutes, 20.00 MPH, 16.0 points, 984.6 "
                "calories\n" +
                g +
                "pool/swim.fit: 2026-03-03 07:00:00 +0000 swimming/lap_swimming: 2026-03-03 code 3 "
                "(swimming), 30.00 minutes, 1640 yards, 23.9 points, 172.8 calories\n" +
                g +
                "run.fit: 2026-03-01 23:30:00 +0000 running/street: 2026-03-01 code 1 "
                "(walking/jogging/running), 32.51 minutes, 3.11 miles, 13.7 points, 351.1 "
                "calories\n");
  EXPECT_THAT(r.err, HasSubstr("logged 5 activities, skipped 1, damaged 0"));
  const auto once = folder_files(dir.path());
  const Result again = run({"import", "activities", "--user", "1", "--data", dir.path(),
                            scratch.file("export_1234.zip"), scratch.file("garmin.zip")});
  EXPECT_EQ(again.code, 0) << again.err;
  // The five logged before and the unnamed one make six, so workouts that came out of archives are
  // recognised again too.
  EXPECT_THAT(again.err, HasSubstr("logged 0 activities, skipped 6, damaged 0"));
  EXPECT_EQ(folder_files(dir.path()), once);

  // The export unpacked: the same activities by the same activities.csv, --map for the one
  // it does not name.
  TempFolder unpacked;
  // write_bytes is given names such as activities/12.gpx below, so the subfolder has to be there
  // first.
  std::filesystem::create_directories(unpacked.file("activities"));
  for (const auto& [name, bytes] : strava) write_bytes(unpacked.file(name), bytes);
  // A new data folder is needed; in the first one these workouts would be skipped as already
  // logged.
  TempFolder other;
  make_folder(other.path());
  // The mapping applies to the sport as finally determined. File 12 also has GPX type 4 but stays
  // a hike with code 1, because the CSV's type goes first, and only 13 becomes code 27. That makes
  // four logged and none skipped.
  const Result folder = run({"import", "activities", "--user", "1", "--map", "4=27", "--data",
                             other.path(), unpacked.path()});
  EXPECT_EQ(folder.code, 0) << folder.err;
  EXPECT_THAT(folder.out, HasSubstr("/activities/12.gpx: 2026-01-03 07:00:00 +0000 Hike \"Up the "
                                    "hill\": 2026-01-03 code 1"));
  EXPECT_THAT(folder.out, HasSubstr("13.gpx: 2026-01-04 07:00:00 +0000 4 \"Mystery\": 2026-01-04 "
                                    "code 27 (calisthenics)"));
  EXPECT_THAT(folder.err, HasSubstr("logged 4 activities, skipped 0, damaged 0"));
}

// The archive `zip` of one entry, its central directory entry repeated `copies` times under
// other names: every copy points at the one packed stream, as zip bombs of overlapping entries
// do. The archive has no comment, so its end record is its last 22 bytes.
Bytes overlapping(const Bytes& zip, int copies) {
  // Numbers in a zip archive are stored with the low byte first, whatever the machine, so they are
  // put together byte by byte.
  const auto u16 = [&](std::size_t at) { return zip[at] | zip[at + 1] << 8; };
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16);
  };
  // The end record has a fixed part of 22 bytes. At offset 12 it holds the size of the central
  // directory and at offset 16 the place where that directory starts.
  const std::size_t end = zip.size() - 22;
  const std::uint32_t cd_size = u32(end + 12);
  const std::uint32_t cd_at = u32(end + 16);
  // Everything before the directory is kept as it is: one local header and one packed stream. The
  // directory still starts at the same offset, so that field of the end record needs no change.
  Bytes out(zip.begin(), zip.begin() + cd_at);
  for (int i = 0; i < copies; ++i) {
    Bytes entry(zip.begin() + cd_at, zip.begin() + cd_at + cd_size);
    // The fixed part of a directory entry is 46 bytes long and the name follows it. The offset of
    // the local header, inside the fixed part, is left alone, which is what makes all the copies
    // share one stream.
    entry[46] = static_cast<std::uint8_t>('a' + i % 26);  // the name's first letter
    out.insert(out.end(), entry.begin(), entry.end());
  }
  Bytes record(zip.begin() + static_cast<long>(end), zip.end());
  const std::uint32_t size = cd_size * static_cast<std::uint32_t>(copies);
  // The end record counts the entries twice, for this disk and for the whole archive, in two bytes
  // each. Both must agree with the copies: 40 is stored as 0x28, 0x00.
  for (const std::size_t at : {8u, 10u}) {
    record[at] = static_cast<std::uint8_t>(copies);
    record[at + 1] = static_cast<std::uint8_t>(copies >> 8);
  }
  // The directory has grown to the size of one entry times the number of copies, and a reader that
  // checks the end record would reject the archive if the old size stayed.
  for (int i = 0; i < 4; ++i) record[12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

TEST_F(ImportActivities, ArchivesThatWouldUnpackPastTheLimitsAreRefused) {
  TempFolder scratch;
  // Packed zeros: a zip inside that unpacks two thousand times its size, and one nested five
  // deep.
  write_zip(scratch.file("bomb.zip"),
            {{"inner.zip", Bytes(20 << 20, 0)},
             {"good.gpx", text_bytes(gpx("Run", "2026-01-02T07:00:00Z", "2026-01-02T07:30:00Z"))}});
  write_zip(scratch.file("n1.zip"), {{"a.gpx", text_bytes("<gpx/>")}});
  // Each round wraps the archive before it, so n5.zip holds four more inside one another. The
  // innermost, n1.zip, is the fifth level and the first past the limit of 4, which is why the
  // message names a path with four n.zip parts.
  for (int i = 2; i <= 5; ++i) {
    write_zip(scratch.file("n" + std::to_string(i) + ".zip"),
              {{"n.zip", read_bytes(scratch.file("n" + std::to_string(i - 1) + ".zip"))}});
  }
  // The text starts with the two letters that open a zip archive, so looking at those alone would
  // not be enough to tell.
  write_bytes(scratch.file("not.zip"), text_bytes("PK but no archive"));
  write_zip(scratch.file("one.zip"), {{"a.gpx", Bytes(1 << 20, ' ')}});
  // The stream unpacks to 1 MiB of blanks, so 40 entries claim 40 MiB from a file that holds the
  // packed data once.
  write_bytes(scratch.file("overlap.zip"), overlapping(read_bytes(scratch.file("one.zip")), 40));
  TempFolder dir;
  make_folder(dir.path());
  const auto before = folder_files(dir.path());
  const Result r =
      run({"import", "activities", "--user", "1", "--data", dir.path(), scratch.file("bomb.zip"),
           scratch.file("n5.zip"), scratch.file("not.zip"), scratch.file("overlap.zip")});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("bomb.zip/inner.zip: a zip archive inside that unpacks from "));
  EXPECT_THAT(r.err, HasSubstr("(a zip bomb)"));
  EXPECT_THAT(r.err, HasSubstr("n5.zip/n.zip/n.zip/n.zip/n.zip: zip archives nested more than 4 "
                               "deep"));
  EXPECT_THAT(r.err, HasSubstr("not.zip: not a zip archive"));
  EXPECT_THAT(r.err, HasSubstr("overlap.zip: its entries claim "));
  EXPECT_THAT(r.err, HasSubstr("(entries that overlap: a zip bomb)"));
  // bomb.zip also contains a good GPX file. It is not logged either, because without --skip-bad
  // one error stops all writing.
  EXPECT_EQ(folder_files(dir.path()), before);
}

// ---- a year's folder is never stopped by one file ---------------------------------------------

TEST_F(ImportActivities, SkipBadLogsEveryGoodActivityAndCountsEveryLine) {
  // The letters in front fix the order in which the files are met, and so the order of the
  // expected lines. Of the nine, a, g and i count as damaged, b to f as skipped, and h is logged.
  TempFolder year;
  const Bytes run_fit = read_bytes(kFixtures + "run.fit");
  write_bytes(year.file("a-cut.fit"), Bytes(run_fit.begin(), run_fit.begin() + 200));
  write_bytes(year.file("b-empty.fit"), {});
  write_bytes(year.file("c-empty.gpx.gz"), {});
  write_bytes(year.file("d-accident.gpx"),
              text_bytes(gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T10:00:00Z")));
  write_bytes(year.file("e-waypoints.gpx"),
              text_bytes("<gpx><wpt lat=\"1\" lon=\"1\"/><trk><trkseg><trkpt lat=\"1\" "
                         "lon=\"1\"/></trkseg></trk></gpx>"));
  write_bytes(year.file("f-routes.gpx"), text_bytes("<gpx><rte/></gpx>"));
  write_bytes(year.file("g-future.gpx"),
              text_bytes(gpx("running", "2080-01-01T10:00:00Z", "2080-01-01T10:30:00Z")));
  std::filesystem::copy_file(kFixtures + "run.gpx", year.file("h-run.gpx"));
  // Opening a FIFO for reading waits until something writes to it, and nothing does here. The tool
  // has to look at the kind of file before opening it, or this test would hang instead of failing.
  ASSERT_EQ(::mkfifo(year.file("i-fifo.gpx").c_str(), 0600), 0);
  TempFolder dir;
  make_folder(dir.path());
  const auto before = folder_files(dir.path());
  const Result stop =
      run({"import", "activities", "--user", "1", "--data", dir.path(), year.path()});
  EXPECT_EQ(stop.code, 1);
  EXPECT_EQ(stop.out, "");
  // Two here against three damaged below: g-future.gpx is a well-formed file whose activity cannot
  // be logged, while the cut FIT file and the FIFO cannot be read at all.
  EXPECT_THAT(stop.err, HasSubstr("2 files with errors, nothing written (--skip-bad logs the "
                                  "others)"));
  EXPECT_EQ(folder_files(dir.path()), before);

  const Result r =
      run({"import", "activities", "--skip-bad", "--user", "1", "--data", dir.path(), year.path()});
  // The exit code stays 1 with --skip-bad, so a script can still tell that some files were damaged
  // although the good one was logged.
  EXPECT_EQ(r.code, 1);
  const std::string p = year.path() + "/";
  // Standard output has the logged and skipped files only; the three damaged ones are reported on
  // standard error, each with its reason.
  EXPECT_EQ(r.out, p + "b-empty.fit: skipped: the file is empty\n" + p +
                       "c-empty.gpx.gz: skipped: the file is empty\n" + p +
                       "d-accident.gpx: 2026-01-01 10:00:00 +0000 running: skipped: 0 minutes of "
                       "moving time\n" +
                       p +
                       "e-waypoints.gpx: (no start time) (no sport): skipped: the file names no "
                       "sport (--code C logs it)\n" +
                       p + "f-routes.gpx: skipped: no activity in the file\n" + p +
                       "h-run.gpx: 2026-03-05 07:00:00 +0000 Running: 2026-03-05 code 1 "
                       "(walking/jogging/running), 20.50 minutes, 2.49 miles, 13.6 points, 339.5 "
                       "calories\n");
  EXPECT_THAT(r.err, HasSubstr(p + "a-cut.fit: truncated"));
  EXPECT_THAT(r.err, HasSubstr(p + "i-fifo.gpx: not a regular file (a FIFO)"));
  EXPECT_THAT(r.err, HasSubstr(p + "g-future.gpx: 2080-01-01 10:00:00 +0000 running: cannot be "
                                   "logged: the year must be 1978 to 2077"));
  EXPECT_THAT(r.err, HasSubstr("logged 1 activity, skipped 5, damaged 3"));
  const Result again =
      run({"import", "activities", "--skip-bad", "--user", "1", "--data", dir.path(), year.path()});
  // The run logged the first time joins the five skipped ones. The damaged files are reported
  // again, as they are on every run.
  EXPECT_THAT(again.err, HasSubstr("logged 0 activities, skipped 6, damaged 3"));
}

TEST_F(ImportActivities, TheSameWorkoutFromTwoFilesIsLoggedOnceFromItsFit) {
  // run.fit starts at 2026-03-01 23:30:00 UTC and runs 32.51 minutes.
  TempFolder files;
  // This copy starts 40 s after the FIT file and lasts 32.50 minutes against 32.51, near enough to
  // be the same run. Its name sorts first, so the FIT file is preferred for its format and not for
  // its place in the order.
  write_bytes(files.file("a-twin.gpx"),
              text_bytes(gpx("Run", "2026-03-01T23:30:40Z", "2026-03-02T00:03:10Z")));
  write_bytes(files.file("b-ride.gpx"),
              text_bytes(gpx("Ride", "2026-03-01T23:30:00Z", "2026-03-02T00:00:00Z")));
  // Starting 70 s after the FIT file and lasting 28 minutes 50 seconds, this run counts as a
  // workout of its own. The ride above starts at the same second as the FIT file and is kept apart
  // by its sport.
  write_bytes(files.file("c-later.gpx"),
              text_bytes(gpx("Run", "2026-03-01T23:31:10Z", "2026-03-02T00:00:00Z")));
  std::filesystem::copy_file(kFixtures + "run.fit", files.file("d-watch.fit"));
  TempFolder dir;
  make_folder(dir.path());
  const Result r = run({"import", "activities", "--user", "1", "--data", dir.path(), files.path()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("a-twin.gpx: 2026-03-01 23:30:40 +0000 Run: skipped: same workout "
                               "as " +
                               files.file("d-watch.fit") + "\n"));
  EXPECT_THAT(r.out, HasSubstr("b-ride.gpx: 2026-03-01 23:30:00 +0000 Ride: 2026-03-01 code 2"));
  EXPECT_THAT(r.out, HasSubstr("c-later.gpx: 2026-03-01 23:31:10 +0000 Run: 2026-03-01 code 1"));
  EXPECT_THAT(r.out, HasSubstr("d-watch.fit: 2026-03-01 23:30:00 +0000 running/street: 2026-03-01 "
                               "code 1"));
  EXPECT_THAT(r.err, HasSubstr("logged 3 activities, skipped 1, damaged 0"));
}

// ---- what is refused --------------------------------------------------------------------------

TEST_F(ImportActivities, EveryBadFileIsNamedAndNothingIsWritten) {
  TempFolder files;
  const Bytes run_fit = read_bytes(kFixtures + "run.fit");
  Bytes header_crc = run_fit;
  // Bytes 12 and 13 of a FIT header hold the CRC of the twelve bytes before them. Flipping one bit
  // there leaves the rest of the file intact, so only the header check can fail.
  header_crc[12] ^= 0x01;
  Bytes data_crc = run_fit;
  // Byte 40 lies in the data behind the header, so the header's CRC still holds and the reader
  // gets as far as the data before it finds the error.
  data_crc[40] ^= 0x10;
  Bytes not_fit = run_fit;
  // Bytes 8 to 11 of the header spell .FIT, and this spoils the F.
  not_fit[9] = 'X';
  const Bytes short_fit(run_fit.begin(), run_fit.begin() + 200);
  gzip_to(kFixtures + "run.gpx", files.file("whole.gpx.gz"));
  // The good archive is the raw material for two of the cases below. It lies in the same folder
  // but does no harm there, because the files are passed by name and not as a folder.
  const Bytes gz = read_bytes(files.file("whole.gpx.gz"));
  // Each case is otherwise a good file spoiled in one way, or a good one under the wrong name:
  // run.fit called .fit.gz without being packed, and ride.tcx called .gpx. The reason is the start
  // of the message that must follow the path.
  const struct {
    std::string name;
    Bytes bytes;
    std::string reason;
  } kBad[] = {
      {"header.fit", header_crc, "the file header's CRC does not hold"},
      {"data.fit", data_crc, "the data CRC does not hold"},
      {"signature.fit", not_fit, "not a FIT file"},
      {"short.fit", short_fit, "truncated"},
      {"cut.gpx.gz", Bytes(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2)),
       "the gzip stream is truncated"},
      {"plain.fit.gz", run_fit, "damaged gzip data"},
      {"after_padding.gpx.gz",
       [&] {
         Bytes b = gz;
         b.insert(b.end(), {0, 0, 0, 'x'});
         return b;
       }(),
       "damaged gzip data (bytes after the padding at its end)"},
      {"bad.gpx", {'<', 'g', 'p', 'x', '>', '<', 't', 'r', 'k', '>'}, "bad XML at line 1"},
      {"wrong_root.gpx", read_bytes(kFixtures + "ride.tcx"), "not a GPX file"},
      {"bad_time.tcx",
       [] {
         const std::string t =
             "<TrainingCenterDatabase><Activities><Activity Sport=\"Running\"><Id>yesterday</Id>"
             "</Activity></Activities></TrainingCenterDatabase>";
         return Bytes(t.begin(), t.end());
       }(),
       "an activity's Id is not a date and time"},
      {"notes.txt", {'x'}, "unknown file type"},
  };
  std::vector<std::string> args = {"import", "activities", "--user", "1"};
  for (const auto& b : kBad) {
    write_bytes(files.file(b.name), b.bytes);
    args.push_back(files.file(b.name));
  }
  // Eleven bad files and one that does not exist make the 12 errors expected below. This good file
  // must not add to them, and must not be logged either.
  args.push_back(kFixtures + "run.gpx");  // a good one among them
  args.push_back(files.file("missing.fit"));
  TempFolder dir;
  make_folder(dir.path());
  // The data folder is made after the list was begun, so its option is put in behind the two
  // command words.
  args.insert(args.begin() + 2, {"--data", dir.path()});
  const auto before = folder_files(dir.path());
  const Result r = run(args);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  for (const auto& b : kBad) {
    EXPECT_THAT(r.err, HasSubstr(files.file(b.name) + ": " + b.reason)) << b.name;
  }
  EXPECT_THAT(r.err, HasSubstr(files.file("missing.fit") + ": cannot read: No such file"));
  EXPECT_THAT(r.err, HasSubstr("12 files with errors, nothing written"));
  EXPECT_EQ(folder_files(dir.path()), before);
}

TEST_F(ImportActivities, ActivitiesThatCannotBeLoggedAndOnesWithoutACode) {
  // Each case runs on a new folder. Exit code 0 covers logged and skipped activities, 1 an
  // activity that cannot be logged, and 2 options that are refused. The refused options fail
  // whatever the file holds: yoga=10 is rejected although the file is a run.
  const struct {
    std::string gpx_text;
    std::vector<std::string> options;
    int exit;
    // Part of the expected output, from either stream. The word skipped in it also tells the loop
    // below that the folder must be unchanged.
    std::string says;
  } kCases[] = {
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T10:00:00.2Z"),
       {},
       0,
       "running: skipped: 0 minutes of moving time"},
      {gpx("running", "2080-01-01T10:00:00Z", "2080-01-01T10:30:00Z"),
       {},
       1,
       "cannot be logged: the year must be 1978 to 2077"},
      {"<gpx><trk><type>running</type><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>",
       {},
       0,
       "(no start time) running: skipped: no timed track"},
      {gpx("Yoga", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {},
       0,
       "Yoga: skipped: no code for yoga (--map Yoga=CODE logs it)"},
      {gpx("kiteboarding", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {},
       0,
       "kiteboarding: skipped: no code for kiteboarding (--map kiteboarding=CODE logs it)"},
      // --map names a sport as the line prints it; it goes before --code.
      {gpx("Yoga", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--map", "yoga=32", "--code", "27"},
       0,
       "Yoga: 2026-01-01 code 32 (aerobic classes/dancing), 60.00 minutes"},
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--map", "yoga=32", "--code", "27"},
       0,
       "running: 2026-01-01 code 27 (calisthenics)"},
      // A count that does not change the points is left blank; a speed is the average.
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--code", "15"},
       0,
       "2026-01-01 code 15 (tennis- singles), 60.00 minutes, 4.0 points"},
      {gpx("VirtualRide", "2026-01-01T10:00:00Z", "2026-01-01T10:06:00Z"),
       {},
       0,
       "VirtualRide: 2026-01-01 code 9 (stat cycling- screw down), 6.00 minutes, 6.91 MPH"},
      {gpx("", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {},
       0,
       "(no sport): skipped: the file names no sport (--code C logs it)"},
      // --code sets the code, whatever the sport; with a distance, or minutes only.
      {gpx("Yoga", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--code", "21"},
       0,
       "2026-01-01 code 21 (cross country skiing), 60.00 minutes, 0.69 miles"},
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--code", "27"},
       0,
       "2026-01-01 code 27 (calisthenics), 60.00 minutes, 1.5 points"},
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--code", "13"},
       2,
       "--code 13 (golf) is logged by holes"},
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--code", "28"},
       2,
       "--code 28 (treadmill) asks MPH and ELEV FACTOR"},
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--code", "50"},
       2,
       "--code 50: codes are 1 to 49"},
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--map", "yoga=10"},
       2,
       "--map yoga=10 (stat cycling- calibrated) asks LOAD"},
      {gpx("running", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z"),
       {"--map", "=10"},
       2,
       "--map takes SPORT=CODE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    TempFolder dir;
    make_folder(dir.path());
    // The activity file is put into the data folder itself. The snapshot is taken after this, so
    // the file is on both sides of the comparison.
    write_bytes(dir.file("a.gpx"), Bytes(c.gpx_text.begin(), c.gpx_text.end()));
    std::vector<std::string> args = {"import", "activities", "--user", "1", "--data", dir.path()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir.file("a.gpx"));
    const auto before = folder_files(dir.path());
    const Result r = run(args);
    EXPECT_EQ(r.code, c.exit) << r.err;
    // Lines about activities go to standard output and errors to standard error, so the two are
    // joined and a case need not say which it expects.
    EXPECT_THAT(r.out + r.err, HasSubstr(c.says));
    if (c.exit != 0 || c.says.find("skipped") != std::string::npos) {
      EXPECT_EQ(folder_files(dir.path()), before);
    }
  }
}

TEST_F(ImportActivities, TheUserMustExist) {
  TempFolder dir;
  make_folder(dir.path());
  const Result r =
      run({"import", "activities", "--user", "3", "--data", dir.path(), kFixtures + "run.gpx"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("no user 3: users are 1 to 2"));
  // Leaving out an option that is required is a usage error and exits with 2, unlike the unknown
  // user above, which exits with 1.
  EXPECT_EQ(run({"import", "activities", kFixtures + "run.gpx"}).code, 2);  // no --user
}

TEST_F(ImportActivities, DryRunPrintsTheLinesAndWritesNothing) {
  TempFolder dir;
  make_folder(dir.path());
  const auto before = folder_files(dir.path());
  const Result dry = run({"import", "activities", "--dry-run", "--user", "1", "--data", dir.path(),
                          kFixtures + "ride.tcx"});
  ASSERT_EQ(dry.code, 0) << dry.err;
  EXPECT_EQ(folder_files(dir.path()), before);
  // The order matters. Had the dry run written anything, this run would skip the ride as the same
  // workout and the two outputs would differ.
  const Result real =
      run({"import", "activities", "--user", "1", "--data", dir.path(), kFixtures + "ride.tcx"});
  EXPECT_EQ(dry.out, real.out);
  EXPECT_THAT(real.out, HasSubstr("Biking: 2026-03-06 code 2"));
}

// ---- the sport table ---------------------------------------------------------------------------

TEST(SportTable, NamesBecomeCodes) {
  // Names match whatever their case and whether words are joined by blanks or underscores, and the
  // joined names of exports, such as TrailRun, are known too. A sub-sport can change the code:
  // cycling is 2, but with indoor_cycling it is 9.
  const struct {
    const char* sport;
    const char* sub_sport;
    // A code of 0 means the sport is known but is not logged by itself. Golf is one of these
    // although the catalogue has a code 13 for it, because that code is logged by holes, which an
    // activity file does not supply.
    int code;  // -1: no row at all
  } kCases[] = {
      {"running", "", 1},
      {"Running", "", 1},
      {"trail_running", "", 1},
      {"Trail Running", "", 1},
      {"running", "treadmill", 1},
      {"walking", "", 1},
      {"hiking", "", 1},
      {"cycling", "road", 2},
      {"Biking", "", 2},
      {"mountain_biking", "", 2},
      {"cycling", "indoor_cycling", 9},
      {"fitness_equipment", "indoor_cycling", 9},
      {"VirtualRide", "", 9},
      {"cycling", "e_bike_mountain", 0},
      {"e_biking", "", 0},
      {"TrailRun", "", 1},
      {"MountainBikeRide", "", 2},
      {"GravelRide", "", 2},
      {"WeightTraining", "", 0},
      {"racket", "squash", 6},
      {"racket", "badminton", 17},
      {"racket", "pickleball", 16},
      {"racket", "padel", 16},
      {"generic", "", 0},
      {"fitness_equipment", "indoor_rowing", 14},
      {"swimming", "lap_swimming", 3},
      {"swimming", "open_water", 3},
      {"open_water_swimming", "", 3},
      {"rowing", "", 14},
      {"cross_country_skiing", "", 21},
      {"alpine_skiing", "", 19},
      {"snowboarding", "", 19},
      {"inline_skating", "", 22},
      {"ice_skating", "", 22},
      {"soccer", "", 5},
      {"basketball", "", 7},
      {"tennis", "", 15},
      {"racket", "table_tennis", 49},
      {"training", "yoga", 0},
      {"training", "strength_training", 0},
      {"golf", "", 0},
      {"Other", "", 0},
      {"kiteboarding", "", -1},
      {"", "", -1},
  };
  for (const auto& c : kCases) {
    const formats::SportRule* r = formats::find_sport_rule(c.sport, c.sub_sport);
    // find_sport_rule returns null when there is no row, and this turns it into -1 to keep it
    // apart from a row with code 0.
    EXPECT_EQ(r ? r->code : -1, c.code) << c.sport << "/" << c.sub_sport;
  }
}

TEST(SportTable, EveryRowHasAReasonAndEveryFitSportARow) {
  for (const formats::SportRule& r : formats::sport_rules()) {
    // A rule has to carry its explanation, and this check keeps a new row from being added without
    // one.
    EXPECT_FALSE(r.why.empty()) << r.sport << "/" << r.sub_sport;
  }
  // 255 is FIT's marker for an enum without a value, so the loop stops before it.
  for (int sport = 0; sport < 255; ++sport) {
    const std::string name = formats::fit_sport_name(sport);
    // A number that has no name comes back as the word sport and the number, as in sport 200.
    // Those need no row; a sport that is given a name does, or this test fails.
    if (name.starts_with("sport ")) continue;
    EXPECT_NE(formats::find_sport_rule(name), nullptr) << name;
  }
}

// This ties the sport table to the rules for --code. A row with a code that needs more than time
// and distance, such as golf's 13, would be refused with exit code 2 here.
TEST_F(ImportActivities, EveryCodeOfTheTableIsOneActivitiesCanBeLoggedAs) {
  std::set<int> codes;
  for (const formats::SportRule& r : formats::sport_rules()) {
    if (r.code != 0) codes.insert(r.code);
  }
  TempFolder dir;
  make_folder(dir.path());
  const std::string g = gpx("x", "2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z");
  write_bytes(dir.file("a.gpx"), Bytes(g.begin(), g.end()));
  for (const int code : codes) {
    // The dry run lets one file serve for all the codes. If it were logged, each later code would
    // find the workout already in the folder and skip it.
    const Result r = run({"import", "activities", "--dry-run", "--user", "1", "--code",
                          std::to_string(code), "--data", dir.path(), dir.file("a.gpx")});
    EXPECT_EQ(r.code, 0) << code << ": " << r.err;
    // The blank in front and the bracket behind keep code 1 from matching 14 or 21.
    EXPECT_THAT(r.out, HasSubstr(" code " + std::to_string(code) + " (")) << r.out;
  }
}

// ---- decoding --------------------------------------------------------------------------------

TEST(FitDecoder, SessionsRecordsAndChainedFiles) {
  // Two FIT files one after the other are read as one.
  Bytes two = odd_ride(true);
  // The second file follows with its own header, definitions and CRC, so a reader must start
  // afresh at the end of the first and not treat the rest as stray bytes.
  const Bytes swim = read_bytes(kFixtures + "pool_swim.fit");
  two.insert(two.end(), swim.begin(), swim.end());
  BytesSource in(two);
  const std::vector<formats::Activity> a = formats::read_fit(in);
  // The checks below index the vector, so the test has to stop here if the count is wrong.
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].sport, "cycling");
  EXPECT_EQ(a[0].sub_sport, "mountain");
  // The start is given in Unix seconds: FIT's own count plus the 631065600 s between the two
  // epochs.
  EXPECT_DOUBLE_EQ(*a[0].start, 1772949600);
  EXPECT_DOUBLE_EQ(a[0].moving_seconds, 2400);
  EXPECT_DOUBLE_EQ(a[0].meters, 25000);
  EXPECT_EQ(a[1].sport, "swimming");
  EXPECT_EQ(a[1].sub_sport, "lap_swimming");
  EXPECT_DOUBLE_EQ(a[1].meters, 1500);

  BytesSource records(odd_ride(false));
  const std::vector<formats::Activity> r = formats::read_fit(records);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].moving_seconds, 2520);  // compressed timestamps rolled over 32 s
  EXPECT_DOUBLE_EQ(r[0].meters, 25000);         // the invalid last distance left out
  EXPECT_EQ(formats::fit_sport_name(200), "sport 200");
}

TEST(GpxDistance, GreatCircleOnTheMeanEarthSphere) {
  // A quarter of the equator, and one degree of a meridian.
  EXPECT_NEAR(formats::great_circle_meters(0, 0, 0, 90), 6371008.8 * 3.14159265358979 / 2, 1e-3);
  // One degree of a meridian is 6371008.8 * pi / 180 = 111195.08 m, the same at any latitude on a
  // sphere. Other usual values of the earth's radius would miss this by more than the centimetre
  // allowed.
  EXPECT_NEAR(formats::great_circle_meters(52, 4, 53, 4), 111195.08, 0.01);
  EXPECT_DOUBLE_EQ(formats::great_circle_meters(52, 4, 52, 4), 0);
}

TEST(XmlTime, FormsOfTheDateTime) {
  EXPECT_EQ(formats::parse_xml_time("1970-01-01T00:00:00Z"), 0.0);
  EXPECT_EQ(formats::parse_xml_time("2026-03-01T23:30:00Z"), 1772407800.0);
  EXPECT_EQ(formats::parse_xml_time("2026-03-02T00:30:00+01:00"), 1772407800.0);
  // Without a zone the time is read as UTC. Blanks around it are dropped and the fraction of a
  // second is kept.
  EXPECT_EQ(formats::parse_xml_time(" 2026-03-01T23:30:00.5 "), 1772407800.5);
  EXPECT_EQ(formats::parse_xml_time("2026-03-01T18:30:00-05:00"), 1772407800.0);
  // Offsets without a colon and a lower-case z, as some devices write them.
  EXPECT_EQ(formats::parse_xml_time("2026-03-02T01:30:00+0200"), 1772407800.0);
  EXPECT_EQ(formats::parse_xml_time("2026-03-01T23:30:00z"), 1772407800.0);
  EXPECT_EQ(formats::xml_time_offset("2026-03-02T01:30:00+0200"), 7200);
  // The sign covers the minutes as well as the hours: -(5 * 3600 + 30 * 60) = -19800.
  EXPECT_EQ(formats::xml_time_offset("2026-03-01T18:00:00-05:30"), -19800);
  // Z fixes the moment but says nothing about where it was recorded, so it gives no offset instead
  // of an offset of 0.
  EXPECT_EQ(formats::xml_time_offset("2026-03-01T23:30:00Z"), std::nullopt);
  // The whole text has to fit: a date alone, a month 13, an offset cut short after one or three
  // digits and letters after the Z each give no value, not a guess from the part that could be
  // read.
  for (const char* bad : {"", "2026-03-01", "2026-13-01T00:00:00Z", "2026-03-01T00:00:00+1",
                          "2026-03-01T00:00:00+020", "2026-03-01T00:00:00Zulu", "yesterday"}) {
    EXPECT_EQ(formats::parse_xml_time(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kelv::tools
